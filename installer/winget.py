"""The release's manifest for the Windows Package Manager (winget), in its
multi-file form: a version file, an installer file and a default-locale
file. Made from what the MSI was made from and from the MSI itself: its
ProductCode, UpgradeCode, ProductVersion, Manufacturer and ProductName (its
Property table, read with msiinfo), its SHA-256, the texts of src/product.h,
the msiexec exit codes the users' README documents, and where the release is
downloaded from.

    winget.py <package.msi> <out folder> <owner/repository>

The package is downloaded from the release of the tag v<version> of
https://github.com/<owner/repository>, as the workflow publishes it.
"""
import datetime
import hashlib
import json
import os
import re
import subprocess
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
IDENTIFIER = "Tessivar.TessivarCommand"
LOCALE = "en-US"
# The manifest schema. The community repository accepts 1.7.0, 1.9.0, 1.10.0
# and 1.12.0 and calls older ones deprecated (microsoft/winget-pkgs,
# doc/manifest/schema/README.md, at 6ee6db186ea48367a1fa747dd82243a6227eec86).
# From 1.10 on, a client compares a manifest's schema header with the newest
# schema it knows and warns on a newer one, and `winget validate` then fails;
# older clients validate it against their own schema
# (tests/release/winget_client.py). 1.10.0 is the newest a 1.10 or 1.11
# client knows: 1.12.0 would fail there.
MANIFEST_VERSION = "1.10.0"
ACCEPTED_MANIFEST_VERSIONS = ("1.7.0", "1.9.0", "1.10.0", "1.12.0")
# How winget reads each msiexec exit code of an install that the users'
# README documents. None needs a line of the manifest:
# - the client already knows these for every MSI package, and says the same;
CLIENT_KNOWS = {1618: "installInProgress", 1638: "alreadyInstalled", 3010: "rebootRequiredToFinish"}
# - 1603 is any fatal error (a full disk, a policy, a later version
#   installed): no one response is true of it, so the client's own "the
#   installer failed", with the code, stands;
ANY_FATAL_ERROR = {1603}
# - and these are no install's failure.
NOT_AN_INSTALL_FAILURE = {0: "success", 1605: "only an uninstall gives it"}
# What the manifest maps itself: nothing, so far.
RESPONSES = {}

def product(key):
    """A text of src/product.h, as scripts/lib/product reads it."""
    return subprocess.run([str(ROOT / "scripts/lib/product"), key], check=True,
                          capture_output=True, text=True).stdout.strip()


def properties(msi):
    """The package's Property table."""
    out = subprocess.run(["msiinfo", "export", str(msi), "Property"], check=True,
                         capture_output=True, text=True).stdout
    return dict(line.rstrip("\r").split("\t", 1) for line in out.splitlines()[3:] if "\t" in line)


def msiinfo(*words):
    return subprocess.run(["msiinfo", *map(str, words)], check=True, capture_output=True, text=True).stdout


def is_wix(tables, table, creating_app):
    """Whether the community repository's tools read an MSI as WiX's: a
    table's name, a property's name or value, or the summary's Creating
    Application has "wix" in it, or that application is "Windows Installer
    XML" (microsoft/winget-create, src/WingetCreateCore/Common/PackageParser.cs,
    IsWix, at 29d92385d89c322c0a23d566acf6ae0db9a4a4be). Its validation flags
    a declared type that differs from the one it detects."""
    app = creating_app.lower()
    return (any("wix" in name.lower() for name in tables)
            or any("wix" in key.lower() or "wix" in value.lower() for key, value in table.items())
            or "wix" in app or "windows installer xml" in app)


def installer_type(msi):
    """The package's installer type as that rule detects it. wixl writes
    WIX_UPGRADE_DETECTED and WIX_DOWNGRADE_DETECTED into the Property table,
    so this package is "wix"; the client installs both with msiexec alike."""
    tables = msiinfo("tables", msi).split()
    app = next((line.split(":", 1)[1].strip() for line in msiinfo("suminfo", msi).splitlines()
                if line.startswith("Application:")), "")
    return "wix" if is_wix(tables, properties(msi), app) else "msi"


def documented_codes():
    """The exit codes in the users' README's table of msiexec's."""
    lines = (ROOT / "docs/README-user.md").read_text(encoding="utf-8").splitlines()
    start = next(i for i, line in enumerate(lines) if line.startswith("| msiexec exit code |"))
    codes = []
    for line in lines[start + 2:]:
        if not line.startswith("|"):
            break
        codes.append(int(line.split("|")[1]))
    return codes


def expected_return_codes():
    codes = []
    for code in documented_codes():
        if code in RESPONSES:
            codes.append({"InstallerReturnCode": code, "ReturnResponse": RESPONSES[code]})
        elif code not in {**CLIENT_KNOWS, **NOT_AN_INSTALL_FAILURE} and code not in ANY_FATAL_ERROR:
            sys.exit(f"winget: the users' README documents msiexec exit code {code}, "
                     "which installer/winget.py does not map")
    return codes

def scalar(value):
    # A JSON string is a YAML double-quoted scalar: nothing in it is read as
    # anything else.
    return json.dumps(value) if isinstance(value, str) else str(value)


def emit(value, indent=""):
    """Block-style YAML of dicts, lists and scalars, in the order given."""
    lines = []
    for key, item in value.items():
        if isinstance(item, list):
            lines.append(f"{indent}{key}:")
            for element in item:
                if isinstance(element, dict):
                    first, *rest = emit(element, indent + "  ")
                    lines.append(f"{indent}- {first[len(indent) + 2:]}")
                    lines.extend(rest)
                else:
                    lines.append(f"{indent}- {scalar(element)}")
        else:
            lines.append(f"{indent}{key}: {scalar(item)}")
    return lines


def write(folder, name, kind, fields):
    header = [f"# Made by installer/winget.py for this release: change its sources, not this file.",
              f"# yaml-language-server: $schema=https://aka.ms/winget-manifest.{kind}.{MANIFEST_VERSION}.schema.json"]
    fields = {**fields, "ManifestType": kind, "ManifestVersion": MANIFEST_VERSION}
    (folder / name).write_text("\n".join(header + [""] + emit(fields)) + "\n", encoding="utf-8")


def main(msi, folder, repository):
    msi, folder = Path(msi), Path(folder)
    table = properties(msi)
    version = product("VERSION_TEXT")
    if table["ProductVersion"] != version:
        sys.exit(f"winget: the package is version {table['ProductVersion']}, src/product.h says {version}")
    site = f"https://github.com/{repository}"
    tag = f"v{version}"
    epoch = int(os.environ.get("SOURCE_DATE_EPOCH") or subprocess.run(
        ["git", "-C", str(ROOT), "log", "-1", "--format=%ct"], check=True,
        capture_output=True, text=True).stdout)
    ids = {"PackageIdentifier": IDENTIFIER, "PackageVersion": version}
    folder.mkdir(parents=True, exist_ok=True)
    write(folder, f"{IDENTIFIER}.yaml", "version", {**ids, "DefaultLocale": LOCALE})
    write(folder, f"{IDENTIFIER}.installer.yaml", "installer", {
        **ids,
        "InstallerType": installer_type(msi),
        "Scope": "machine",
        "InstallModes": ["interactive", "silent", "silentWithProgress"],
        "UpgradeBehavior": "install",
        "Commands": [product("PROGRAM")],
        "ReleaseDate": datetime.datetime.fromtimestamp(epoch, datetime.timezone.utc).date().isoformat(),
        "ProductCode": table["ProductCode"],
        # No DisplayVersion: the package's version is the entry's too.
        "AppsAndFeaturesEntries": [{
            "DisplayName": table["ProductName"],
            "Publisher": table["Manufacturer"],
            "ProductCode": table["ProductCode"],
            "UpgradeCode": table["UpgradeCode"],
        }],
        **({"ExpectedReturnCodes": codes} if (codes := expected_return_codes()) else {}),
        "Installers": [{
            "Architecture": "x86",
            "InstallerUrl": f"{site}/releases/download/{tag}/{msi.name}",
            "InstallerSha256": hashlib.sha256(msi.read_bytes()).hexdigest().upper(),
        }],
    })
    write(folder, f"{IDENTIFIER}.locale.{LOCALE}.yaml", "defaultLocale", {
        **ids,
        "PackageLocale": LOCALE,
        "Publisher": table["Manufacturer"],
        "PublisherUrl": f"https://github.com/{repository.split('/')[0]}",
        "PublisherSupportUrl": f"{site}/issues",
        "PackageName": table["ProductName"],
        "PackageUrl": site,
        "License": "Proprietary",
        "Copyright": product("COPYRIGHT"),
        "ShortDescription": product("SUMMARY"),
        "Moniker": product("PROGRAM").lower(),
        "ReleaseNotesUrl": f"{site}/releases/tag/{tag}",
    })
    print(f"winget: {folder}: the manifest of {IDENTIFIER} {version}, for {site}")


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit("usage: winget.py <package.msi> <out folder> <owner/repository>")
    main(*sys.argv[1:])
