#!/usr/bin/env python3
"""The settings tables in scripts/README.md against the code: every
TESSIVAR_* variable read from the environment is a row of one of them;
every row is read; and every row of the second table, the values the
scripts pass to each other, is set by the code too.

Only real reads and sets count, never a word in a comment or a message:
  read  shell $NAME or ${NAME...}; Python os.environ / getenv; C++
        Environment() / getenv(); CMake $ENV{}; PowerShell $env:NAME; the
        workflow's vars. and secrets.
  set   shell NAME=... (an assignment, export or a command's prefix, but
        never in a line that prints a message);
        Python "NAME": or ["NAME"] =; CMake ENVIRONMENT NAME=; a workflow
        env: key
    check_settings.py <repository>
"""
import re
import sys
from pathlib import Path

ROOT = Path(sys.argv[1] if len(sys.argv) > 1 else ".").resolve()
sys.path.insert(0, str(ROOT / "tests"))
from checks import check, checks_done  # noqa: E402

NAME = r"TESSIVAR_[A-Z0-9_]+"


def files(*patterns):
    for pattern in patterns:
        for path in sorted(ROOT.glob(pattern)):
            parts = path.relative_to(ROOT).parts
            if path.is_file() and ".git" not in parts and parts[0] != "build" and path.suffix != ".patch":
                yield path


def code_lines(path):
    """The lines of a file without its comments (#, // and ::, whole lines)."""
    for line in path.read_text(errors="replace").splitlines():
        if not re.match(r"\s*(#|//)", line):
            yield line


def is_shell(path):
    if path.suffix in (".sh", ".bash"):
        return True
    if path.suffix:
        return False
    head = path.read_text(errors="replace")[:200]
    return bool(re.match(r"#!.*\b(ba)?sh\b", head) or "# shellcheck shell=" in head)


reads, sets = set(), set()
shell = [p for p in files("scripts/**/*", "tests/**/*", ".ci/*") if is_shell(p)]
for path in shell:
    for line in code_lines(path):
        reads |= set(re.findall(r"\$\{?(" + NAME + r")", line))
        if not re.match(r"\s*(echo|printf|say|fail|check)\b", line):  # a message sets nothing
            sets |= set(re.findall(r"(?:^|[\s;(&|])(?:export\s+|local\s+)?(" + NAME + r")=", line))
for path in files("scripts/**/*.py", "tests/**/*.py", "installer/*.py"):
    for line in code_lines(path):
        reads |= set(re.findall(r"(?:environ(?:\.get)?|getenv)\s*[\[(]\s*[\"'](" + NAME + r")", line))
        sets |= set(re.findall(r"[\"'](" + NAME + r")[\"']\s*(?::|\]\s*=[^=])", line))
for path in files("tests/**/*.cpp", "tools/*.cpp", "bench/*.cpp"):
    reads |= set(re.findall(r"(?:Environment|getenv)\(\"(" + NAME + r")\"\)", path.read_text()))
for path in files("CMakeLists.txt", "cmake/**/*.cmake"):
    body = "\n".join(code_lines(path))
    reads |= set(re.findall(r"\$ENV\{(" + NAME + r")\}", body))
    for environment in re.findall(r"ENVIRONMENT\s+(\"[^\"]*\"|\S+)", body):
        sets |= set(re.findall(r"(" + NAME + r")=", environment))
    sets |= set(re.findall(r"set\(env\s+(" + NAME + r")=", body))
for path in files("tests/**/*.ps1", ".github/workflows/*.yml"):
    body = "\n".join(code_lines(path))
    reads |= set(re.findall(r"\$env:(" + NAME + r")", body, re.I))
    reads |= set(re.findall(r"\b(?:vars|secrets)\.(" + NAME + r")", body))
    reads |= set(re.findall(r"\$\{?(" + NAME + r")", body))
    sets |= set(re.findall(r"^\s+(" + NAME + r"):", body, re.M))


def table(readme, heading):
    """The names in the first column of the table after the line that starts so."""
    names, inside = set(), False
    for line in readme.splitlines():
        if line.startswith(heading):
            inside = True
        elif inside and line.startswith("| `"):
            names |= set(re.findall(r"`(" + NAME + r")`", line.split("|")[1]))
        elif inside and names and not line.startswith("|"):
            break
    return names


readme = (ROOT / "scripts/README.md").read_text()
person = table(readme, "What you set, for its effect")
passed = table(readme, "What the scripts, CTest and the workflow pass")
check(bool(person) and bool(passed), f"scripts/README.md has both tables ({len(person)} and {len(passed)} variables)")
both = sorted(person & passed)
check(not both, "no variable is in both tables" + (f": {' '.join(both)}" if both else ""))
missing = sorted(reads - person - passed)
check(not missing, "every variable the code reads from the environment is in a table" +
      (f": not there: {' '.join(missing)}" if missing else ""))
unread = sorted((person | passed) - reads)
check(not unread, "every variable in the tables is read" + (f": never read: {' '.join(unread)}" if unread else ""))
unset = sorted(passed - sets)
check(not unset, "every value the scripts pass is set by the code" + (f": never set: {' '.join(unset)}" if unset else ""))
checks_done()
