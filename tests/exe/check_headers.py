#!/usr/bin/python3
"""Reads the built TessivarCommand.exe back: a 32-bit GUI program that imports
from KERNEL32.dll alone, with no TLS callbacks and no static constructors.

usage: check_headers.py TessivarCommand.exe
"""
import sys

import pefile

IMAGE_FILE_MACHINE_I386 = 0x14C
IMAGE_SUBSYSTEM_WINDOWS_GUI = 2


def main(path):
    pe = pefile.PE(path)
    failures = []

    def check(ok, what):
        print(("ok      " if ok else "FAILED  ") + what)
        if not ok:
            failures.append(what)

    check(pe.FILE_HEADER.Machine == IMAGE_FILE_MACHINE_I386,
          f"machine is i386 (0x{pe.FILE_HEADER.Machine:x})")
    check(pe.OPTIONAL_HEADER.Subsystem == IMAGE_SUBSYSTEM_WINDOWS_GUI,
          f"subsystem is Windows GUI ({pe.OPTIONAL_HEADER.Subsystem})")
    imports = {e.dll.decode() for e in getattr(pe, "DIRECTORY_ENTRY_IMPORT", [])}
    check(imports == {"KERNEL32.dll"}, f"imports only KERNEL32.dll ({sorted(imports)})")
    functions = sorted(i.name.decode() for e in getattr(pe, "DIRECTORY_ENTRY_IMPORT", [])
                       for i in e.imports)
    print("        imports: " + " ".join(functions))
    check(not hasattr(pe, "DIRECTORY_ENTRY_TLS"), "no TLS directory")
    sections = [s.Name.rstrip(b"\0").decode() for s in pe.sections]
    check(not any(s in (".CRT", ".ctors", ".tls") for s in sections),
          f"no constructor or TLS sections ({' '.join(sections)})")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
