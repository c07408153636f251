#!/usr/bin/env bash
# Priorities: at_timed_priority (scripts/lib/wine-env) brings a timed case in a
# tier that runs at the lowest priority back to the test command's own, it
# and all it starts, and where it cannot, it fails rather than run its
# timings at 19; scripts/lib/busy's loops are at the lowest priority indeed.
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
  source "$1/scripts/lib/wine-env" >/dev/null || exit 1
  (at_timed_priority && bash -c nice)' - "$root" 2>&1)
[ "$got" = "$want" ]
check $? "started at nice 19, a timed case's programs run at nice $want (they ran at: $got)"

# Without the right to raise its priority (not root), the case fails.
# shellcheck disable=SC2016
got=$(setpriv --reuid 65534 --regid 65534 --clear-groups nice -n 19 \
  env TESSIVAR_TIMED_NICE="$want" bash -c '
  source "$1/scripts/lib/wine-env" >/dev/null 2>&1 || exit 3
  at_timed_priority; echo "exit $?"' - "$root" 2>/dev/null)
[[ $got == *"FAILED  the timed cases cannot run at nice $want"*"exit 1" ]]
check $? "where it cannot rise to nice $want, the case fails (it said: ${got//$'\n'/ | })"
# scripts/lib/busy: its loops at nice 19 in the command's own session (autogroup),
# where nice counts, and none left once the command ends.
# shellcheck disable=SC2016  # expanded by the inner shell
mapfile -t seen < <("$root/scripts/lib/busy" 2 bash -c '
  sleep 0.2
  echo "session $(ps -o sid= -p $$ | tr -d " ")"
  for p in $(cat "/proc/$PPID/task/$PPID/children"); do
    [ "$p" = $$ ] || echo "$p $(ps -o ni=,sid= -p "$p" | tr -s " " | sed "s/^ //")"
  done' 2>/dev/null)
session=${seen[0]#session }
loops=("${seen[@]:1}")
left=0
for loop in "${loops[@]}"; do
  [ "${loop#* }" = "19 $session" ] || left=-1
  ((left < 0)) || ! kill -0 "${loop%% *}" 2>/dev/null || left=$((left + 1))
done
[ "${#loops[@]}" = 2 ] && [ "$left" = 0 ]
check $? "scripts/lib/busy runs its loops at nice 19 in the command's session, and stops them (${seen[*]}; left running: $left)"
checks_done
