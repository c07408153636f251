#!/usr/bin/env python3
"""The two READMEs (developers' and users') say the same of the commands and
the exit codes, and the command table is the program's own signal table.

usage: check_docs.py <source folder>
"""
import re
import sys
import uuid
from pathlib import Path

root = Path(sys.argv[1])
readmes = {name: (root / name).read_text(encoding="utf-8")
           for name in ("README.md", "docs/README-user.md")}
failures = 0


def check(ok, message):
    global failures
    print(("ok      " if ok else "FAILED  ") + message)
    failures += not ok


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


for header in ("| Command ", "| Code "):
    tables = {name: table(text, header) for name, text in readmes.items()}
    first, second = tables.values()
    check(first and first == second,
          f"the table starting '{header.strip()}' is the same in {' and '.join(tables)}")

signal_h = (root / "src/signal/signal.h").read_text(encoding="utf-8")
program = re.findall(r'\{"(\w+)", "(\w+)", "([^"]*)"\}', signal_h)
documented = [tuple(cell.strip().strip("`") for cell in row.strip("|").split("|"))
              for row in table(readmes["README.md"], "| Command ")[2:]]
check(program and documented == program,
      f"the command table is the signal table: {documented} vs {program}")
# The users' README names the installer's codes: the upgrade code of the
# package source, and this version's product code as scripts/msi makes it.
wxs = (root / "installer/TessivarCommand.wxs").read_text(encoding="utf-8")
upgrade = re.search(r'UpgradeCode="([^"]+)"', wxs).group(1)
version = re.search(r'#define TESSIVAR_VERSION_TEXT "([^"]+)"',
                    (root / "src/product.h").read_text(encoding="utf-8")).group(1)
product = str(uuid.uuid5(uuid.UUID(upgrade), "product " + version)).upper()
user = readmes["docs/README-user.md"]
named = set(re.findall(r"\{([0-9A-F-]{36})\}", user))
check(named == {upgrade, product},
      f"the users' README names the upgrade code {upgrade} and the product code of "
      f"{version}, {product} (it names {sorted(named)})")
sys.exit(1 if failures else 0)
