#!/usr/bin/env bash
# The installed TessivarCommand.exe, run from where the package put it and
# judged as every run of the harness is, against twins started beside it:
# the harness's case commands (each name held for 4000 ms, and the exit
# codes). The Windows jobs run it after each install and upgrade, the MSI
# test here after its install.
#
#   tests/msi/installed-holds.sh <the harness's command>...
#
# INSTALLED: the folder the package installs to (tests/msi/where.sh).
set -euo pipefail
[ $# -gt 0 ] && [ -n "${INSTALLED:-}" ] ||
  { echo "usage: INSTALLED=<folder> tests/msi/installed-holds.sh <the harness's command>..." >&2; exit 2; }
echo "the installed program: $INSTALLED\\TessivarCommand.exe"
exec "$@" "$INSTALLED\\TessivarCommand.exe" commands
