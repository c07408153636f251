#!/usr/bin/env python3
"""The users' README (README.txt in the release) tells the commands as the
program's own signal table has them, has its exit-code table, and names the
installer's codes and the folders it installs to; the developers' README links to it
rather than repeating it.

usage: check_docs.py <source folder>
"""
import re
import subprocess
import sys
import uuid
from pathlib import Path

root = Path(sys.argv[1])
sys.path.insert(0, str(root / "tests"))
sys.path.insert(0, str(root / "installer"))
from checks import check, checks_done  # noqa: E402
from winget import IDENTIFIER, LOCALE  # noqa: E402

user = (root / "docs/README-user.md").read_text(encoding="utf-8")
developers = (root / "README.md").read_text(encoding="utf-8")


def where(windows):
    """Where the package installs on that Windows, as tests/msi/where.sh says."""
    out = subprocess.run(["bash", str(root / "tests/msi/where.sh"), windows], check=True,
                         capture_output=True, text=True).stdout
    return dict(line.split("=", 1) for line in out.splitlines())


def table(text, header):
    """The Markdown table whose first row starts with `header`, as its lines."""
    lines = text.splitlines()
    for i, line in enumerate(lines):
        if line.startswith(header):
            rows = []
            for row in lines[i:]:
                if not row.startswith("|"):
                    break
                rows.append(row)
            return rows
    return []


check(len(table(user, "| Code ")) > 2, "the users' README has its table of exit codes")
signal_h = (root / "src/signal/signal.h").read_text(encoding="utf-8")
program = re.findall(r'\{"(\w+)", "(\w+)", "([^"]*)"\}', signal_h)
documented = [tuple(cell.strip().strip("`") for cell in row.strip("|").split("|"))
              for row in table(user, "| Command ")[2:]]
check(program and documented == program,
      f"the users' command table is the signal table: {documented} vs {program}")
# One place for them: the developers' README points there.
check(not table(developers, "| Command ") and not table(developers, "| Code ")
      and "docs/README-user.md" in developers,
      "the developers' README links to the users' README instead of repeating its tables")
# The users' README names the installer's codes: the upgrade code of the
# package source, and this version's product code as scripts/lib/msi makes it.
wxs = (root / "installer/TessivarCommand.wxs").read_text(encoding="utf-8")
upgrade = re.search(r'UpgradeCode="([^"]+)"', wxs).group(1)
version = re.search(r'#define TESSIVAR_VERSION_TEXT "([^"]+)"',
                    (root / "src/product.h").read_text(encoding="utf-8")).group(1)
product = str(uuid.uuid5(uuid.UUID(upgrade), "product " + version)).upper()
named = set(re.findall(r"\{([0-9A-F-]{36})\}", user))
check(named == {upgrade, product},
      f"the users' README names the upgrade code {upgrade} and the product code of "
      f"{version}, {product} (it names {sorted(named)})")
# The folders it tells administrators are where the package lands, as
# tests/msi/where.sh has them (which the MSI test proves in Wine).
for windows, bits in (("win64", "64-bit"), ("win32", "32-bit")):
    folder = where(windows)["INSTALLED"]
    line = re.search(r"^ +(.*?)\\ +\(" + bits + r" Windows\)$", user, re.M)
    check(line is not None and line.group(1) == folder,
          f"the users' README names {folder} for {bits} Windows "
          f"({line.group(1) if line else 'no such line'})")
# The Uninstall key it names for 64-bit Windows, the same file's.
key = where("win64")["UNINSTALL"].removeprefix("HKEY_LOCAL_MACHINE")
named_key = re.search(r"^ +HKLM(\\\S+)\n +on 64-bit Windows", user, re.M)
check(named_key is not None and named_key.group(1) == key,
      f"the users' README names HKLM{key} for 64-bit Windows "
      f"({'HKLM' + named_key.group(1) if named_key else 'no such line'})")
# The manifest's files, as installer/winget.py names them.
manifest = [f"{IDENTIFIER}.yaml", f"{IDENTIFIER}.installer.yaml", f"{IDENTIFIER}.locale.{LOCALE}.yaml"]
check(all(re.search(rf"^ +{re.escape(name)}$", user, re.M) for name in manifest),
      f"the users' README names the manifest's files: {', '.join(manifest)}")
checks_done()
