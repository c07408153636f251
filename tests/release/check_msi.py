#!/usr/bin/env python3
"""What the installer package holds, read from its tables: the three files,
its version and names the program's own (version record and product.h), and
nothing that acts outside its folder: no custom action, service, registry
value, shortcut or file removal.

usage: check_msi.py <package.msi> <the TessivarCommand.exe it should hold>
"""
import subprocess
import sys
from pathlib import Path

import pefile

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "exe"))
from product import product_text  # noqa: E402

package, exe = sys.argv[1], sys.argv[2]
failures = 0


def check(ok, message):
    global failures
    print(("ok      " if ok else "FAILED  ") + message)
    failures += not ok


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
pe = pefile.PE(exe)
fixed = pe.VS_FIXEDFILEINFO[0]
record = "%d.%d.%d.%d" % (fixed.FileVersionMS >> 16, fixed.FileVersionMS & 0xFFFF,
                          fixed.FileVersionLS >> 16, fixed.FileVersionLS & 0xFFFF)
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
sys.exit(1 if failures else 0)
