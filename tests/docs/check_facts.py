#!/usr/bin/env python3
"""The developers' pages say what the sources say: every path and link they
name exists (with its heading, for a link to one), every product version they
show is src/product.h's, no page counts the planted faults (the folder is the
list), and each constant a page names (judge::Limits's among them) is in the
code, so that a page names a limit instead of restating its number.

usage: check_facts.py <source folder>
"""
import re
import subprocess
import sys
from pathlib import Path

root = Path(sys.argv[1]).resolve()
sys.path.insert(0, str(root / "tests"))
from checks import check, checks_done  # noqa: E402

pages = [root / p for p in subprocess.run(["git", "-C", str(root), "ls-files", "*.md"], check=True,
                                          capture_output=True, text=True).stdout.split()]
read = {page: page.read_text(encoding="utf-8") for page in pages}


def shown(page):
    return str(page.relative_to(root))


def source_text(path):
    return (root / path).read_text(encoding="utf-8")


def source(path, pattern):
    """The first group of `pattern` in a source file: a value as the code has it."""
    found = re.search(pattern, (root / path).read_text(encoding="utf-8"), re.M)
    if found is None:
        check(False, f"{path} no longer has {pattern!r}")
    return found.group(1) if found else None


def anchors(page):
    """The headings' anchors, as GitHub makes them."""
    heads = re.findall(r"^#+ +(.*)$", read.get(page, page.read_text(encoding="utf-8")), re.M)
    return {re.sub(r"[^\w\- ]", "", h.strip().lower()).replace(" ", "-") for h in heads}


# Paths in backticks and links. A path names the repository's files when its
# first part is a file or folder beside the page or at the top; others (a
# GitHub repository, a folder under build/ or the cache) are not ours to check.
missing, dead = [], []
for page, text in read.items():
    for token in set(re.findall(r"`(\.{0,2}/?[\w.-]+(?:/[\w.*-]+)+/?)`", text)):
        if token.startswith("/") or token.startswith("build/"):
            continue
        for base in (page.parent, root):
            if token.startswith("../") or (base / token.split("/")[0]).exists():
                if not list(base.glob(token.rstrip("/"))):
                    missing.append(f"{shown(page)}: `{token}`")
                break
    for link in set(re.findall(r"\]\(([^)\s]+)\)", text)):
        if re.match(r"[a-z]+:", link):
            continue
        path, _, anchor = link.partition("#")
        target = (page.parent / path).resolve() if path else page
        if not target.exists():
            dead.append(f"{shown(page)}: ({link})")
        elif anchor and target.suffix == ".md" and anchor not in anchors(target):
            dead.append(f"{shown(page)}: ({link}): no such heading")
check(not missing, "every path the pages name exists" + "".join(f"\n        {m}" for m in missing))
check(not dead, "every link the pages give leads to a file and heading" + "".join(f"\n        {d}" for d in dead))

# The product version, as src/product.h has it.
version = source("src/product.h", r'#define TESSIVAR_VERSION_TEXT "([^"]+)"')
others = sorted({f"{shown(page)}: {v}" for page, text in read.items()
                 for v in re.findall(r"\b\d+\.\d+\.\d+\.\d+\b", text) if v != version})
check(not others, f"every product version the pages show is {version}" + "".join(f"\n        {o}" for o in others))

# No count of the planted faults: a count is stale the day one is added.
words = r"\d+|two|three|four|five|six|seven|eight|nine|ten|eleven|twelve|thirteen|fourteen|fifteen|" \
        r"sixteen|seventeen|eighteen|nineteen|twenty"
counted = [f"{shown(page)}: {m.group(0)}" for page, text in read.items()
           for m in re.finditer(rf"\b(?:{words})\s+(?:planted\s+|known\s+)?faults\b", text, re.I)]
check(not counted, "no page counts the planted faults" + "".join(f"\n        {c}" for c in counted))

# The limits the pages name are named, not quoted: each constant a page
# names exists in the code that the name points at.
limits = source_text("tests/harness/judge/judge.h")
limits = limits[limits.index("struct Limits {"):]
limits = limits[:limits.index("\n};")]
code = "".join(source_text(str(p.relative_to(root))) for p in sorted((root / "tests/harness").rglob("*.[ch]*"))
               if p.suffix in (".cpp", ".h"))
signals = source_text("tools/signals.h")
named = []
for page, text in read.items():
    for name in re.findall(r"Limits::(\w+)", text):
        named.append((page, f"Limits::{name}", re.search(rf"\b{name}\b\s*(=|\()", limits)))
    for name in re.findall(r"signals::(\w+)", text):
        named.append((page, f"signals::{name}", re.search(rf"\b{name}\b\s*=", signals)))
    for name in re.findall(r"`(k[A-Z]\w*)`", text):
        named.append((page, name, re.search(rf"\b{name}\b(\[\])?\s*[=({{]", code)))
check(bool(named) and all(found for _, _, found in named),
      f"every constant the pages name is in the code ({len(named)} named)" +
      "".join(f"\n        {shown(page)}: {name} is not" for page, name, found in named if not found))
checks_done()
