#!/usr/bin/env bash
# at_timed_priority (scripts/wine-env): a timed case in a tier that runs at
# the lowest priority comes back to the test command's own, it and all it
# starts; where it cannot, it fails rather than run its timings at 19.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=tests/check.sh
source "$root/tests/check.sh"
# As root, which the test command runs as: the tier it runs in may itself be at 19.
want=0
[ "$(id -u)" = 0 ] || { echo "FAILED  this check raises a priority, which needs root"; exit 1; }

# As a case runs: in a subshell of the tier's script, then its programs.
# shellcheck disable=SC2016  # expanded by the inner shell
got=$(nice -n 19 env TESSIVAR_TIMED_NICE="$want" bash -c '
  source "$1/scripts/wine-env" >/dev/null || exit 1
  (at_timed_priority && bash -c nice)' - "$root" 2>&1)
[ "$got" = "$want" ]
check $? "started at nice 19, a timed case's programs run at nice $want (they ran at: $got)"

# Without the right to raise its priority (not root), the case fails.
# shellcheck disable=SC2016
got=$(setpriv --reuid 65534 --regid 65534 --clear-groups nice -n 19 \
  env TESSIVAR_TIMED_NICE="$want" bash -c '
  source "$1/scripts/wine-env" >/dev/null 2>&1 || exit 3
  at_timed_priority; echo "exit $?"' - "$root" 2>/dev/null)
[[ $got == *"FAILED  the timed cases cannot run at nice $want"*"exit 1" ]]
check $? "where it cannot rise to nice $want, the case fails (it said: ${got//$'\n'/ | })"
checks_done
