#!/usr/bin/env bash
# On Windows (the workflow, Git Bash): every end-to-end case of the harness
# against the signed 32-bit TessivarCommand.exe beside it. A case list that
# cannot be had, or is empty, fails: no case run is no pass.
#
#   windows-cases.sh [--emulated]    (in the folder that holds the programs)
set -uo pipefail
sha256sum TessivarCommand.exe
# Each line of the list: a case, then the faults it must catch.
if ! list=$(./TessivarE2E.exe --list | tr -d '\r'); then
  echo "FAILED  the harness could not list its cases"
  exit 1
fi
cases=$(echo "$list" | cut -d' ' -f1)
if [ -z "$cases" ]; then
  echo "FAILED  the harness listed no cases"
  exit 1
fi
program=$(cygpath -w "$PWD/TessivarCommand.exe")
failed=0
for c in $cases; do
  echo "== $c"
  ./TessivarE2E.exe "$@" "$program" "$c" || failed=1
done
exit "$failed"
