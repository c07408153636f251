#!/usr/bin/env bash
# The build job's container, as GitHub's runner gives it (Docker's default
# capabilities and seccomp profile, and the job's own options: read from the
# workflow by scripts/machinery/gh-job), lets the test command make what it needs:
# scripts/lib/isolate's mount and PID namespace, a mount in it, and a timed
# case's priority raised from nice 19. The same container without the
# options must refuse them, or this check could not tell.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=tests/check.sh
source "$root/tests/check.sh"
check_failed() { sed 's/^/  /' "$log"; }
log=$(mktemp)
trap 'rm -f "$log"' EXIT

# Where the machine's container runtime refuses even the bare container,
# nothing can be said of the job's: decided once, and said. Any other
# failure to start it is this project's, and fails.
if ! "$root/scripts/machinery/gh-job" --probe --bare build true >"$log" 2>&1; then
  if grep -q "OCI runtime" "$log"; then
    echo "skipped: this machine's container runtime refuses the job's container; podman said:"
    sed 's/^/  /' "$log"
    exit 0
  fi
  check 1 "the job's container starts without its options"
  checks_done
fi

isolate='bash /repo/scripts/lib/isolate sh -c "mount -t tmpfs probe /mnt && echo isolated"'
priority='nice -n 19 sh -c "renice -n 0 -p \$\$ >/dev/null && echo raised"'
while IFS='|' read -r what bare command words; do
  code=0
  "$root/scripts/machinery/gh-job" --probe ${bare:+--bare} build "$command" >"$log" 2>&1 || code=$?
  if [ -z "$bare" ]; then
    [ "$code" = 0 ] && grep -q "^$words$" "$log"
  else
    [ "$code" != 0 ] && grep -q "$words" "$log"
  fi
  check $? "$what (exit $code: $(grep -v '^gh-job' "$log" | tail -n 1))"
done <<CASES
with the job's options, scripts/lib/isolate makes its namespaces and a mount in them||$isolate|isolated
with the job's options, a timed case rises from nice 19 to nice 0||$priority|raised
without them, unshare is refused|bare|$isolate|Operation not permitted
without them, the priority cannot rise|bare|$priority|Permission denied
CASES
checks_done
