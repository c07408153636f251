#!/usr/bin/python3
"""Code and data size and the import list of the shipped program and the bare
one, read with pefile. usage: sizes.py <windows-i686 build folder>"""
import os
import sys

import pefile


def describe(path):
    pe = pefile.PE(path)
    sections = {s.Name.rstrip(b"\0").decode(): s.Misc_VirtualSize for s in pe.sections}
    code = sections.get(".text", 0)
    data = sum(v for k, v in sections.items() if k in (".data", ".rdata", ".bss", ".idata"))
    imports = [f"{e.dll.decode()}!{i.name.decode()}" for e in pe.DIRECTORY_ENTRY_IMPORT
               for i in e.imports]
    return os.path.getsize(path), code, data, sections.get(".rsrc", 0), imports


folder = sys.argv[1]
print("\n| 32-bit file | bytes | code | data | resources | imports |\n|---|---|---|---|---|---|")
for name in ("unsigned/TessivarCommand.exe", "TessivarCommand.exe", "BareExit.exe"):
    size, code, data, rsrc, imports = describe(os.path.join(folder, name))
    dlls = sorted({i.split("!")[0] for i in imports})
    print(f"| {name} | {size} | {code} | {data} | {rsrc} | {len(imports)} from {', '.join(dlls)} |")
size, code, data, rsrc, imports = describe(os.path.join(folder, "TessivarCommand.exe"))
print("\nImports of TessivarCommand.exe: " + " ".join(i.split("!")[1] for i in imports))
