#!/usr/bin/env bash
# The prompt as a person meets it: a real console window under Xvfb. The
# program is started without arguments; we wait for its window, take a
# screenshot, type "start" and Return, and check that the window is gone while
# Tessivar_Now is held. Then Ctrl+C at the prompt, with "start" already
# typed: the program must end and no signal may follow.
#
# No window manager runs: one that grabs the X server hangs every client.
set -uo pipefail
# shellcheck source=scripts/lib/wine-env
source "$(dirname "$0")/../../scripts/lib/wine-env"
ensure_wine_prefix
# A run stopped while it took the picture (below) may have left the virtual
# desktop switched on for the whole prefix.
explorer='HKCU\Software\Wine\Explorer'
# (Before Xvfb: this prefix's wineserver and desktop process end with it.)
"$WINE" reg delete "$explorer" /v Desktop /f >/dev/null 2>&1
"$WINESERVER" -k 2>/dev/null

title="Tessivar - Command Line Interface"
work=$TESSIVAR_BUILD/gui-test-$TESSIVAR_ARCH
screenshot=$TESSIVAR_BUILD/console-window-$TESSIVAR_ARCH.png
mkdir -p "$work"
# shellcheck source=tests/check.sh
source "$(dirname "$0")/../check.sh"
# In the emulated machine of scripts/machinery/guest everything takes several times
# longer, and how much longer depends on the machine: the waits below end as
# soon as what they wait for has happened, so there they may be long.
slow=1
[ -n "${TESSIVAR_GUEST:-}" ] && slow=20
# The shortest and the longest right hold, as the judge has them.
read -r shortest longest_right < <("$WINE" "$windows_dir/TessivarE2E.exe" --hold-limits | tr -d '\r')
[ -n "${longest_right:-}" ] || { echo "FAILED  the harness did not say its hold limits"; exit 1; }
"$WINESERVER" -k 2>/dev/null || true  # as it was: no server of this prefix running
# What Wine wrote when it started the program and the watcher: empty, unless
# the platform could not start one of them (its error messages are on even
# with WINEDEBUG=-all). Shown beside a failed check, so that none is silent.
check_failed() {
  local f
  for f in "$work/program.err" "$work/watch.err"; do
    [ -s "$f" ] && tail -n 5 "$f" | sed "s|^|        $(basename "$f" .err) said: |"
  done
  return 0
}

start_display "$work/xvfb.log" || exit 1
cleanup() {
  "$WINESERVER" -k 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
}
trap cleanup EXIT

# Starts the watcher and the program in the background; sets $window.
start_prompt() {
  "$WINE" "$windows_dir/TessivarWatch.exe" $((15 * slow)) >"$work/watch.log" \
    2>"$work/watch.err" </dev/null &
  watcher=$!
  ( "$WINE" "$windows_dir/TessivarCommand.exe" </dev/null >/dev/null 2>"$work/program.err"
    echo $? >"$work/exit-code" ) &
  program=$!
  rm -f "$work/exit-code"
  window=$(find_window "$title")
}

# The first window with this title. xdotool's search fails with BadWindow when
# a window goes away while it looks (Wine's console makes and drops helper
# windows): look again, for up to a minute a try.
find_window() {
  local found="" _
  for _ in $(seq 1 $((2 * slow))); do
    found=$(timeout 60 xdotool search --sync --name "$1" 2>/dev/null | head -n 1) && [ -n "$found" ] && break
  done
  echo "$found"
}

now_ms() { date +%s%3N; }

# window_gone_within <tenths of a second>: sets seen_ms (the last look that
# found the window) and gone_ms (the first that did not).
window_gone_within() {
  seen_ms=$(now_ms) gone_ms=0
  for _ in $(seq 1 "$1"); do
    if ! xdotool search --name "$title" >/dev/null 2>&1; then gone_ms=$(now_ms); return 0; fi
    seen_ms=$(now_ms)
    sleep 0.1
  done
  return 1
}

echo "== typing start and Return"
start_prompt
[ -n "$window" ]; check $? "the console window titled \"$title\" appears"
sleep 0.5
xdotool type --window "$window" --delay 40 start 2>/dev/null
xdotool key --window "$window" Return 2>/dev/null
window_gone_within $((20 * slow)); check $? "the window is gone after Return"
ended_before=1
grep -q 'gone' "$work/watch.log" || ended_before=0
for _ in $(seq 1 $((20 * slow))); do grep -q 'Tessivar_Now *appeared' "$work/watch.log" && break; sleep 0.1; done
# The window went away between the last look that saw it and the first that
# did not. If the hold had ended by then, the window can only have been gone
# throughout the hold when those two looks were more than a hold apart (a
# machine too slow to tell); else it stayed while the signal was held.
if [ "$gone_ms" -gt 0 ]; then
  look=$((gone_ms - seen_ms))
  saw="looks $look ms apart$([ "$ended_before" = 1 ] && echo ", the hold over by then")"
else
  look=0 saw="the window never went"
fi
grep -q 'Tessivar_Now *appeared' "$work/watch.log" || saw="$saw; Tessivar_Now never appeared"
[ "$gone_ms" -gt 0 ] && grep -q 'Tessivar_Now *appeared' "$work/watch.log" &&
  { [ "$ended_before" = 0 ] || [ "$look" -gt "$shortest" ]; }
check $? "Tessivar_Now is held while the window is gone ($saw)"
wait "$program"
[ "$(cat "$work/exit-code")" = 0 ]; check $? "the program exits with 0"
for _ in $(seq 1 $((20 * slow))); do grep -q 'gone' "$work/watch.log" && break; sleep 0.1; done
kill "$watcher" 2>/dev/null; wait "$watcher" 2>/dev/null
# "held 4000.2 ms", or under emulation "held 3704.0 ms (up to 4102.5 ms: ...)"
# when the watcher's polls were late: the true hold lies between the two.
held=$(sed -n 's/.*Tessivar_Now *gone, held \([0-9.]*\) ms.*/\1/p' "$work/watch.log")
longest=$(sed -n 's/.*Tessivar_Now *gone, held .*(up to \([0-9.]*\) ms.*/\1/p' "$work/watch.log")
# The emulated machine may wake the program late, never early; how late is
# judged by the end-to-end cases, against twins.
awk -v h="${held:-0}" -v l="${longest:-${held:-0}}" -v emulated=$((slow > 1)) \
  -v shortest="$shortest" -v longest_right="$longest_right" \
  'BEGIN { exit !(l > shortest && (emulated || h < longest_right)) }'
check $? "Tessivar_Now held ${held:-never} ms${longest:+, at most $longest} (a right hold: $shortest to $longest_right)"
grep -v '^watching' "$work/watch.log" | sed 's/^/        /'

echo "== Ctrl+C at the prompt"
start_prompt
[ -n "$window" ]; check $? "the console window appears again"
sleep 0.5
xdotool type --window "$window" --delay 40 start 2>/dev/null
xdotool key --window "$window" ctrl+c 2>/dev/null
window_gone_within $((30 * slow)); check $? "Ctrl+C closes the window"
for _ in $(seq 1 $((30 * slow))); do [ -f "$work/exit-code" ] && break; sleep 0.1; done
[ -f "$work/exit-code" ]; check $? "the program has ended (exit code $(cat "$work/exit-code" 2>/dev/null || echo none))"
sleep $((slow > 1 ? 5 : 1))  # the watcher's last polls
kill "$watcher" 2>/dev/null; wait "$watcher" 2>/dev/null
# Only a watcher that was watching can say that nothing appeared.
grep -q '^watching' "$work/watch.log" && ! grep -q 'appeared' "$work/watch.log"
check $? "no signal follows Ctrl+C (the watcher was watching)"

# The picture for the README: the window with its frame and title bar. With
# no window manager, Wine draws frames only inside its own virtual desktop,
# so the prefix opens one for this run only. (The emulated machine has no
# ImageMagick: the picture is taken on the host.)
if command -v import >/dev/null; then
  echo "== the picture, in Wine's virtual desktop"
  "$WINE" reg add "$explorer" /v Desktop /d Tessivar /f >/dev/null 2>&1
  "$WINE" reg add "$explorer\Desktops" /v Tessivar /d 800x480 /f >/dev/null 2>&1
  ( "$WINE" "$windows_dir/TessivarCommand.exe" </dev/null >/dev/null 2>"$work/program.err"
    echo $? >"$work/exit-code" ) &
  program=$!
  rm -f "$work/exit-code"
  desktop=$(find_window "Tessivar - Wine desktop")
  [ -n "$desktop" ]; check $? "the virtual desktop appears"
  sleep 2  # the console draws its text
  import -window "$desktop" "$work/desktop.png"
  # Cut the window out of the desktop's plain background.
  background=$(convert "$work/desktop.png" -format '%[pixel:p{799,479}]' info:)
  convert "$work/desktop.png" -bordercolor "$background" -border 1 -trim +repage "$screenshot"
  size=$(identify -format '%wx%h' "$screenshot")
  [ "${size%x*}" -gt 400 ] && [ "${size%x*}" -lt 800 ]
  check $? "the window is cut out of the desktop ($size)"
  # Keys reach the virtual desktop only as real input, to the window under
  # the pointer once it is clicked.
  xdotool mousemove --window "$desktop" 300 200 click 1 sleep 0.5 key Return 2>/dev/null
  for _ in $(seq 1 $((50 * slow))); do [ -f "$work/exit-code" ] && break; sleep 0.1; done
  [ "$(cat "$work/exit-code" 2>/dev/null)" = 0 ]; check $? "Return alone ends the program there with 0"
  "$WINE" reg delete "$explorer" /v Desktop /f >/dev/null 2>&1
fi

[ -f "$screenshot" ] && echo "screenshot: $screenshot"
[ "$failures" -eq 0 ] && echo "gui: passed" || echo "gui: FAILED"
checks_done
