#!/usr/bin/env python3
"""Every TESSIVAR_* variable the code reads from the environment or passes
in it is a row of the settings table in scripts/README.md, and every row is
one the code still uses: a knob nobody can find, or a row for a knob gone,
is a fault of the docs.

The code's names: every TESSIVAR_* word in the scripts, the shell and Python
checks and the workflow; in CMake only those in $ENV{} or a test's
ENVIRONMENT; in C++ only those read with Environment() or getenv(). A word
that is a C macro (#define) or a CMake variable (set, option, -D) is not a
setting, unless CMake also reads it from $ENV{}."""
import re
import sys
from pathlib import Path

root = Path(sys.argv[1] if len(sys.argv) > 1 else ".").resolve()
NAME = r"TESSIVAR_[A-Z0-9_]+"


def files(*patterns):
    for pattern in patterns:
        for path in sorted(root.glob(pattern)):
            if path.is_file() and ".git" not in path.parts and "build" not in path.relative_to(root).parts[:1]:
                yield path


def text(path):
    return path.read_text(errors="replace")


scripts = [p for p in files("scripts/*", "scripts/lib/*", "scripts/machinery/*", "scripts/machinery/stand-ins/*") if not p.suffix or p.suffix == ".sh"]
code = set()
for path in [*scripts, *files("scripts/**/*.py", "tests/**/*.sh", "tests/**/*.py", "tests/**/*.ps1", ".github/workflows/*.yml", ".ci/*")]:
    if path.name == Path(__file__).name:
        continue
    code |= set(re.findall(NAME, text(path)))
cmake = [*files("CMakeLists.txt", "cmake/*.cmake", "cmake/tests/*.cmake")]
from_env = set()
for path in cmake:
    body = text(path)
    from_env |= set(re.findall(r"\$ENV\{(" + NAME + r")\}", body))
    for environment in re.findall(r"ENVIRONMENT\s+(\"[^\"]*\"|\S+)", body):
        from_env |= set(re.findall(r"(" + NAME + r")=", environment))
    from_env |= set(re.findall(r"set\(env\s+(" + NAME + r")=", body))
for path in files("tests/**/*.cpp", "tools/*.cpp", "bench/*.cpp"):
    from_env |= set(re.findall(r"(?:Environment|getenv)\(\"(" + NAME + r")\"\)", text(path)))

not_settings = set()
for path in files("src/**/*.h", "src/**/*.cpp", "resources/*", "tests/**/*.h", "tests/**/*.cpp", "tests/**/*.def"):
    not_settings |= set(re.findall(r"#\s*define\s+(" + NAME + r")", text(path)))
    not_settings |= set(re.findall(r"^(" + NAME + r")\(", text(path), re.M))  # a table's macro
for path in cmake:
    body = text(path)
    not_settings |= set(re.findall(r"(?:set|option|function)\((" + NAME + r")\b", body))
    not_settings |= set(re.findall(r"-D(" + NAME + r")=", body))
    not_settings |= set(re.findall(r"compile_definitions\([^)]*?(" + NAME + r")=", body))
for path in scripts:
    not_settings |= set(re.findall(r"-D(" + NAME + r")=", text(path)))
used = (code - not_settings) | from_env

readme = text(root / "scripts/README.md")
section = readme.split("\n## Settings\n", 1)
table = set()
if len(section) == 2:
    for line in section[1].split("\n## ", 1)[0].splitlines():
        if line.startswith("| `"):
            table |= set(re.findall(r"`(" + NAME + r")`", line.split("|")[1]))

failures = 0


def check(ok, what):
    global failures
    print(("ok      " if ok else "FAILED  ") + what)
    failures += not ok


check(bool(table), f"scripts/README.md has a settings table ({len(table)} variables)")
missing, stale = sorted(used - table), sorted(table - used)
check(not missing, "every TESSIVAR_* setting the code uses is in the table" +
      (f": not there: {' '.join(missing)}" if missing else ""))
check(not stale, "every variable in the table is one the code uses" +
      (f": not used: {' '.join(stale)}" if stale else ""))
sys.exit(1 if failures else 0)
