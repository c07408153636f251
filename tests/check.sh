# shellcheck shell=bash
# Sourced by the shell tests: one verdict line per check, in the marks the
# harness's verdicts use, and the count of failures for the exit code.
#
#   check <status> <what>...   "ok      what" when status is 0, else
#                              "FAILED  what" (and check_failed, when the test
#                              defines it, says more)
#   checks_done                exits 1 when a check failed, else 0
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
