#!/usr/bin/env bash
# start_display (scripts/lib/wine-env): an X server not ready in time is stopped
# and started again, a bounded number of times, and none is left running.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'pkill -KILL -f "$work/bin/Xvfb" 2>/dev/null; rm -rf "$work"' EXIT
# shellcheck source=tests/check.sh
source "$root/tests/check.sh"
mkdir -p "$work/bin"
# A stand-in Xvfb: tells display 7 on its fd from the try in $work/ready_at
# on (never, if that is 0), each start counted in $work/starts. Few forks,
# but on a loaded host even it may take longer than a try's 2 s to answer.
cat >"$work/bin/Xvfb" <<'FAKE'
#!/usr/bin/env bash
work=${0%/bin/Xvfb}
echo start >>"$work/starts"
starts=$(wc -l <"$work/starts")
read -r ready_at <"$work/ready_at"
if [ "$ready_at" != 0 ] && [ "$starts" -ge "$ready_at" ]; then echo 7 >&"$2"; fi
exec -a "$0" sleep 60  # seen as this stand-in until it is stopped
FAKE
chmod +x "$work/bin/Xvfb"

# try <ready at>: start_display with the stand-in, 2 s a try; prints
# its output, then "exit <code> <DISPLAY> <starts> <left running>".
try() {
  : >"$work/starts"
  echo "$1" >"$work/ready_at"
  # shellcheck disable=SC2016  # expanded by the inner shell
  PATH=$work/bin:$PATH TESSIVAR_DISPLAY_WAIT=2 bash -c '
    source "$1/scripts/lib/wine-env" >/dev/null || exit 1
    start_display "$2/xvfb.log"; code=$?
    kill "$xvfb" 2>/dev/null
    sleep 0.2
    echo "exit $code ${DISPLAY:-none} $(wc -l <"$2/starts") $(pgrep -fc "$2/bin/Xvfb")"' - "$root" "$work"
}

# The first try is never ready. A later one that answered late is not
# ready either, and is started again: one start more than the tries that
# timed out, no fewer (it gave up on the display) and no more (it did not
# keep the first that answered).
out=$(try 2)
late=$(grep -c "not ready after 2 s" <<<"$out")
[[ $out == *"try 1 of 3"* && $out == *"exit 0 :7 $((late + 1)) 0" ]]
check $? "not ready in time, it is started again and its display used (${out//$'\n'/ | })"
out=$(try 0)
[[ $out == *"try 3 of 3"*"FAILED  Xvfb did not start in 3 tries of 2 s"*"exit 1 none 3 0" ]]
check $? "never ready, three tries and the start fails, none left running (${out//$'\n'/ | })"
checks_done
