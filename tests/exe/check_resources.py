#!/usr/bin/python3
"""Reads the resources of the built programs back with pefile and icoutils:
TessivarCommand.exe's eight-image icon, and both programs' version record and
manifest.

usage: check_resources.py TessivarCommand.exe TessivarWatch.exe
"""
import struct
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET
from pathlib import Path

import pefile

sys.path.insert(0, __file__.rsplit("/", 1)[0])
sys.path.insert(0, str(Path(__file__).resolve().parents[1]))
from checks import check, checks_done  # noqa: E402
from product import product_text  # noqa: E402

RT_ICON, RT_GROUP_ICON, RT_MANIFEST = 3, 14, 24
ICON_SIZES = [256, 128, 96, 64, 48, 32, 24, 16]

def resources(pe, type_id):
    """(name, bytes) of every resource of one type."""
    for entry in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        if entry.id == type_id:
            for name in entry.directory.entries:
                for lang in name.directory.entries:
                    rva, size = lang.data.struct.OffsetToData, lang.data.struct.Size
                    yield name.id, pe.get_data(rva, size)


def check_icon(path, pe):
    # icotool lists the icon group as Windows would pick from it.
    with tempfile.TemporaryDirectory() as work:
        subprocess.run(["wrestool", "-x", "--type=14", "-o", work + "/icon.ico", path], check=True)
        listing = subprocess.run(["icotool", "-l", work + "/icon.ico"], check=True,
                                 capture_output=True, text=True).stdout.split("\n")
    images = [dict(field.lstrip("-").split("=") for field in line.split() if "=" in field)
              for line in listing if line.startswith("--icon")]
    sizes = [int(i["width"]) for i in images]
    check(sorted(sizes, reverse=True) == ICON_SIZES, f"icon images {sizes}")
    check(all(i["width"] == i["height"] for i in images), "every icon image is square")
    check(all(i["bit-depth"] == "32" for i in images), "every icon image is 32-bit colour")

    pngs, bitmaps = [], []
    for _, data in resources(pe, RT_ICON):
        if data.startswith(b"\x89PNG\r\n\x1a\n"):
            pngs.append(struct.unpack(">I", data[16:20])[0])
        else:
            width, _, _, bit_count = struct.unpack("<iiHH", data[4:16])
            bitmaps.append((width, bit_count))
    check(pngs == [256], f"only the 256 px image is PNG-compressed ({pngs})")
    check(all(bits == 32 for _, bits in bitmaps), f"the other images carry alpha ({bitmaps})")


# What each program's version record says of it.
DESCRIPTIONS = {"TessivarCommand": "TESSIVAR_DESCRIPTION", "TessivarWatch": "TESSIVAR_WATCH_DESCRIPTION"}


def check_version(pe, program):
    version = product_text("TESSIVAR_VERSION_TEXT")
    a, b, c, d = (int(part) for part in version.split("."))
    fixed = pe.VS_FIXEDFILEINFO[0]
    check((fixed.FileVersionMS, fixed.FileVersionLS) == (a << 16 | b, c << 16 | d) and
          (fixed.ProductVersionMS, fixed.ProductVersionLS) == (a << 16 | b, c << 16 | d),
          f"{program}: file and product version {version}")
    strings = {}
    for info in pe.FileInfo[0]:
        for table in getattr(info, "StringTable", []):
            strings.update({k.decode(): v.decode() for k, v in table.entries.items()})
    expected = {
        "ProductName": product_text("TESSIVAR_PRODUCT_NAME"),
        "FileDescription": product_text(DESCRIPTIONS[program]),
        "InternalName": program,
        "OriginalFilename": program + ".exe",
        "FileVersion": version,
        "ProductVersion": version,
        "CompanyName": product_text("TESSIVAR_COMPANY"),
        "LegalCopyright": product_text("TESSIVAR_COPYRIGHT"),
        "Contact": product_text("TESSIVAR_CONTACT"),
    }
    for key, value in expected.items():
        check(strings.get(key) == value, f"{program}: version string {key} = {strings.get(key)!r}")


def check_manifest(pe, program):
    manifests = list(resources(pe, RT_MANIFEST))
    check([name for name, _ in manifests] == [1], f"{program}: one manifest, resource 1")
    if not manifests:
        return
    root = ET.fromstring(manifests[0][1])
    ns = {"a": "urn:schemas-microsoft-com:asm.v1"}
    # The manifest is written by hand: its version must be src/product.h's.
    identity = root.find("a:assemblyIdentity", ns)
    version = identity.get("version") if identity is not None else None
    check(version == product_text("TESSIVAR_VERSION_TEXT"),
          f"{program}: the manifest's version {version} is src/product.h's {product_text('TESSIVAR_VERSION_TEXT')}")
    if program == "TessivarCommand":  # the console window it opens is drawn with them
        deps = [d.attrib for d in root.findall("a:dependency/a:dependentAssembly/a:assemblyIdentity", ns)]
        check(any(d.get("name") == "Microsoft.Windows.Common-Controls" and d.get("version") == "6.0.0.0"
                  for d in deps), "the manifest depends on Common Controls 6.0.0.0")
    everything = ET.tostring(root).decode()
    check("trustInfo" not in everything and "requestedExecutionLevel" not in everything,
          f"{program}: the manifest requests no execution level")


def main(paths):
    for path in paths:
        program = Path(path).stem
        pe = pefile.PE(path)
        if program == "TessivarCommand":
            check_icon(path, pe)
        check_version(pe, program)
        check_manifest(pe, program)
    checks_done()


if __name__ == "__main__":
    main(sys.argv[1:])
