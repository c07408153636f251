# shellcheck shell=bash
# Sourced by the shell tests: one verdict line per check, in the marks the
# harness's verdicts use, and the count of failures for the exit code.
#
#   check <status> <what>...   "ok      what" when status is 0, else
#                              "FAILED  what" (and check_failed, when the test
#                              defines it, says more)
#   checks_done                exits 1 when a check failed, else 0
#   wait_until <s> <command>...  runs the command every 0.1 s until it
#                              succeeds (0) or <s> seconds have passed (1).
#                              A wait for what a right script does at once,
#                              but a loaded host may delay by seconds: give
#                              it a minute, far from the wrong script's never.
failures=0
check() {
  local status=$1
  shift
  if [ "$status" -eq 0 ]; then
    echo "ok      $*"
  else
    echo "FAILED  $*"
    failures=$((failures + 1))
    if declare -F check_failed >/dev/null; then check_failed; fi
  fi
  return 0
}
checks_done() { exit $((failures > 0)); }
wait_until() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}
