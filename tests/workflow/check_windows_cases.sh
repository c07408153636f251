#!/usr/bin/env bash
# The script the workflow runs the cases with on Windows, against stand-ins
# for the harness: a list that fails or is empty fails it, a case that fails
# fails it, and the cases listed are the ones run.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=tests/check.sh
source "$root/tests/check.sh"
fake=$(mktemp -d)
trap 'rm -rf "$fake"' EXIT
# The stand-ins do what files beside them say: the harness prints list (and
# exits with list-code) for --list, and exits with code for a case.
cat >"$fake/cygpath" <<'FAKE'
#!/bin/sh
echo "$2"
FAKE
cat >"$fake/TessivarE2E.exe" <<'FAKE'
#!/bin/sh
here=$(dirname "$0")
if [ "$1" = --list ]; then cat "$here/list"; exit "$(cat "$here/list-code")"; fi
echo "ran $*" >>"$here/ran"
exit "$(cat "$here/code")"
FAKE
chmod +x "$fake/TessivarE2E.exe" "$fake/cygpath"
touch "$fake/TessivarCommand.exe"
harness() {  # harness <what --list prints, with \r and \n> <its exit code> <a case's exit code>
  printf '%b' "$1" >"$fake/list"
  echo "$2" >"$fake/list-code"
  echo "$3" >"$fake/code"
  rm -f "$fake/ran"
}
cases_script() { (cd "$fake" && PATH=$fake:$PATH bash "$root/tests/harness/windows-cases.sh" "$@" >"$fake/out" 2>&1); }
# A failure must be for the reason given: its words are in the output.
while IFS='|' read -r list listed code expected words what; do
  harness "$list" "$listed" "$code"
  cases_script; got=$?
  check "$([ "$got" = "$expected" ] && grep -q -- "$words" "$fake/out"; echo $?)" \
    "$what (exit $got, want $expected and \"$words\")$([ "$got" = "$expected" ] || printf ':\n%s' "$(sed 's/^/        /' "$fake/out")")"
done <<'CASES'
|1|0|1|FAILED  the harness could not list its cases|a case list that cannot be had fails
|0|0|1|FAILED  the harness listed no cases|an empty case list fails
one x y\r\ntwo\r\n|0|1|1|== two|a failing case fails, after every case has run
one x y\r\ntwo\r\n|0|0|0|== two|cases that pass pass
CASES
harness 'one must-catch\r\ntwo\r\n' 0 0
cases_script --emulated
ran=$(tr '\n' ';' <"$fake/ran" 2>/dev/null)
check "$([ "$ran" = "ran --emulated $fake/TessivarCommand.exe one;ran --emulated $fake/TessivarCommand.exe two;" ]; echo $?)" \
  "each listed case runs with the flags given: [$ran]"
checks_done
