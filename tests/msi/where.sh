#!/usr/bin/env bash
# Where the 32-bit package puts its files and its Uninstall entries: on
# 64-bit Windows (every runner, and a 64-bit Wine prefix) and on 32-bit
# Windows (a 32-bit Wine prefix). The Windows jobs and the MSI test here both
# read it from this file, so what the test proves in Wine is what the jobs
# look at.
#
#   tests/msi/where.sh win64|win32   prints INSTALLED=<folder> and UNINSTALL=<key>,
#                                 the lines $GITHUB_ENV takes
set -euo pipefail
case ${1:-} in
  win64)
    echo 'INSTALLED=C:\Program Files (x86)\Tessivar Command'
    echo 'UNINSTALL=HKEY_LOCAL_MACHINE\SOFTWARE\WOW6432Node\Microsoft\Windows\CurrentVersion\Uninstall' ;;
  win32)
    echo 'INSTALLED=C:\Program Files\Tessivar Command'
    echo 'UNINSTALL=HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall' ;;
  *) echo "usage: tests/msi/where.sh win64|win32" >&2; exit 2 ;;
esac
