#!/usr/bin/env python3
"""Every shipped executable imports only KnownDLLs: Windows maps those from
its own copies whatever lies beside the program, so a DLL dropped next to it
(a Downloads folder) cannot be loaded in their place. Anything else must be
loaded at run time by full path from the system directory.

usage: check_imports.py <exe>...
"""
import sys

import pefile

# HKLM\SYSTEM\CurrentControlSet\Control\Session Manager\KnownDLLs on Windows
# 10 and 11 (ntdll.dll is always mapped first and is known as well).
KNOWN_DLLS = {
    "advapi32.dll", "clbcatq.dll", "combase.dll", "comdlg32.dll", "coml2.dll", "difxapi.dll",
    "gdi32.dll", "gdiplus.dll", "imagehlp.dll", "imm32.dll", "kernel32.dll", "msctf.dll",
    "msvcrt.dll", "normaliz.dll", "nsi.dll", "ntdll.dll", "ole32.dll", "oleaut32.dll",
    "psapi.dll", "rpcrt4.dll", "sechost.dll", "setupapi.dll", "shcore.dll", "shell32.dll",
    "shlwapi.dll", "user32.dll", "wldap32.dll", "wow64.dll", "wow64win.dll", "ws2_32.dll",
}

failures = 0
for path in sys.argv[1:]:
    pe = pefile.PE(path)
    imports = [entry.dll.decode().lower() for entry in getattr(pe, "DIRECTORY_ENTRY_IMPORT", [])]
    delayed = [entry.dll.decode().lower()
               for entry in getattr(pe, "DIRECTORY_ENTRY_DELAY_IMPORT", [])]
    unknown = sorted(set(imports + delayed) - KNOWN_DLLS)
    name = path.rsplit("/", 1)[-1]
    if unknown or not imports:
        print(f"FAILED  {name} imports {', '.join(unknown) or 'nothing'}, not only KnownDLLs")
        failures += 1
    else:
        print(f"ok      {name} imports only KnownDLLs: {', '.join(imports)}")
sys.exit(1 if failures else 0)
