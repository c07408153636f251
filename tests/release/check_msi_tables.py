#!/usr/bin/env python3
"""What the installer package holds, read from its tables: the three files,
its version and names the program's own (version record and product.h), what
Windows Installer's file versioning rules need for an upgrade to leave every
file in place, its folder on the system PATH through the Environment table,
and nothing else that acts outside its folder: no custom action, service,
registry value, shortcut or file removal.

usage: check_msi.py <package.msi> <folder with the files it should hold>
"""
import re
import subprocess
import sys
from pathlib import Path

import pefile

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "exe"))
sys.path.insert(0, str(Path(__file__).resolve().parents[1]))
from checks import check, checks_done  # noqa: E402
from product import product_text  # noqa: E402

package, folder = sys.argv[1], Path(sys.argv[2])
exe = folder / "TessivarCommand.exe"
WXS = Path(__file__).resolve().parents[2] / "installer" / "TessivarCommand.wxs"

def rows(table):
    """A table's rows as lists of cells; msiinfo export gives three header lines."""
    text = subprocess.run(["msiinfo", "export", package, table], capture_output=True,
                          text=True, check=True).stdout
    return [line.split("\t") for line in text.splitlines()[3:]]


tables = subprocess.run(["msiinfo", "tables", package], capture_output=True, text=True,
                        check=True).stdout.split()
print("        tables: " + " ".join(sorted(tables)))
for table in ("CustomAction", "ServiceInstall", "ServiceControl", "Registry", "Shortcut",
              "RemoveFile", "Binary"):
    found = rows(table) if table in tables else []
    check(not found, f"no {table} rows ({len(found)})")

files = sorted(row[2].split("|")[-1] for row in rows("File"))
check(files == ["README.txt", "TessivarCommand.exe", "TessivarWatch.exe"],
      f"it installs README.txt, TessivarCommand.exe, TessivarWatch.exe ({files})")
folders = {row[0]: (row[1], row[2].split("|")[-1]) for row in rows("Directory")}
check(folders.get("INSTALLDIR") == ("ProgramFilesFolder", "Tessivar Command"),
      f"into [ProgramFilesFolder]Tessivar Command ({folders.get('INSTALLDIR')})")

properties = {row[0]: row[1] for row in rows("Property") if len(row) > 1}


def version_record(path):
    pe = pefile.PE(str(path))
    if not hasattr(pe, "VS_FIXEDFILEINFO"):
        return None
    fixed = pe.VS_FIXEDFILEINFO[0]
    return "%d.%d.%d.%d" % (fixed.FileVersionMS >> 16, fixed.FileVersionMS & 0xFFFF,
                            fixed.FileVersionLS >> 16, fixed.FileVersionLS & 0xFFFF)


record = version_record(exe)
check(properties.get("ProductVersion") == record,
      f"its version is the program's version record ({properties.get('ProductVersion')} vs {record})")
check(properties.get("ProductName") == product_text("TESSIVAR_PRODUCT_NAME") and
      properties.get("Manufacturer") == product_text("TESSIVAR_COMPANY"),
      f"its name and manufacturer are product.h's ({properties.get('ProductName')}, "
      f"{properties.get('Manufacturer')})")
check(properties.get("ALLUSERS") == "1", "per machine (ALLUSERS=1)")
check(properties.get("ARPNOMODIFY") == "1" and properties.get("ARPNOREPAIR") == "1" and
      properties.get("ARPPRODUCTICON"), "Add/Remove Programs: an icon, no Modify, no Repair")
check(properties.get("REBOOT") == "ReallySuppress", "it never restarts Windows")
upgrades = rows("Upgrade")
check(any(row[6] == "WIX_DOWNGRADE_DETECTED" for row in upgrades) and
      any(row[0] == "NOT WIX_DOWNGRADE_DETECTED" for row in rows("LaunchCondition")),
      "an earlier version is refused with a message")

# Windows Installer decides at costing, while the installed files are still
# there, which files to copy; the old version is then removed (early, between
# InstallValidate and InstallInitialize) before the new files are copied. A
# file that costing kept is lost. So each program's File row carries its
# version record's version (an upgrade always brings a higher one, and the
# higher version wins), hashes are for unversioned files only, and README.txt
# is the program's companion: it is copied whenever the program is. A
# companion must not be its component's key path.
hashed = {row[0] for row in rows("MsiFileHash")} if "MsiFileHash" in tables else set()
key_paths = {row[5] for row in rows("Component")}
for row in rows("File"):
    key, name, version, language = row[0], row[2].split("|")[-1], row[4], row[5]
    if name.endswith(".exe"):
        packed = version_record(folder / name)
        check(packed is not None and version == packed and language == "1033" and key not in hashed,
              f"{name}: File.Version {version or '(none)'} is its version record's ({packed}), "
              f"language {language or '(none)'}, no hash row")
    else:
        check(version == "TessivarCommand.exe" and key not in hashed and key not in key_paths,
              f"{name}: a companion of TessivarCommand.exe ({version or 'unversioned'}), no hash "
              f"row, not a key path")
sequence = {row[0]: int(row[2]) for row in rows("InstallExecuteSequence")}
check(sequence.get("InstallValidate", 0) < sequence.get("RemoveExistingProducts", 0) <
      sequence.get("InstallInitialize", 0),
      "the old version is removed between InstallValidate and InstallInitialize "
      f"({sequence.get('RemoveExistingProducts')})")
# The folder on the system PATH: set at install, appended to what is there,
# and removed with the program's component ("-"). Wine's msiexec removes the
# entry without "-" too; Windows does not, so the row is read here.
sys.path.insert(0, str(WXS.parent))
from environment import ACTIONS  # noqa: E402
environment = [tuple(row) for row in rows("Environment")] if "Environment" in tables else []
check(environment == [("PATH", "=-*PATH", "[~];[INSTALLDIR]", "TessivarCommand.exe")],
      f"the folder on the system PATH, removed with the program: {environment}")
check(all(sequence.get("InstallInitialize", 0) < sequence.get(action, 0) < sequence.get("InstallFinalize", 0)
          for action, _ in ACTIONS),
      "its actions run between InstallInitialize and InstallFinalize "
      f"({', '.join(f'{a} {sequence.get(a)}' for a, _ in ACTIONS)})")
fixed_codes = dict(re.findall(r'<Component Id="([^"]+)" Guid="([^"]+)"', WXS.read_text()))
codes = {row[0]: row[1].strip("{}") for row in rows("Component")}
check(codes == fixed_codes, f"the components' codes are the fixed ones of the source ({len(codes)})")
checks_done()
