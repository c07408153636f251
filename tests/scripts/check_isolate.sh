#!/usr/bin/env bash
# scripts/lib/isolate: what runs in it, a daemon that left its session included,
# ends when it is killed hard (SIGKILL, as a time limit or the OOM killer
# does) or when the process that started it is, and its mounts were never
# this machine's to see.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
isolate=
# A check that failed may leave its namespace running: it ends with its isolate.
trap 'kill -KILL $isolate 2>/dev/null; rm -rf --one-file-system "$work"' EXIT
# shellcheck source=tests/check.sh
source "$root/tests/check.sh"
mkdir -p "$work/mnt"

# namespace_processes <pid namespace>: the processes in it that still run,
# as numbered here. One that has exited and waits to be reaped (a zombie:
# on a busy host its new parent may take seconds) has ended.
namespace_processes() {
  local p state
  for p in /proc/[0-9]*; do
    [ "$(readlink "$p/ns/pid" 2>/dev/null)" = "$1" ] || continue
    state=$(cut -d' ' -f3 "$p/stat" 2>/dev/null) || continue
    [ "$state" != Z ] && echo "${p#/proc/}"
  done
}

# ready_namespace <isolate's pid>: once the job inside says it is ready, the
# PID namespace of isolate's first process.
ready_namespace() {
  local first
  wait_until 60 test -f "$work/ready"
  read -r first _ <"/proc/$1/task/$1/children"
  readlink "/proc/$first/ns/pid"
}

# none_left <namespace>: true once no process of it runs.
none_left() { [ -z "$(namespace_processes "$1")" ]; }

# killed_ends <pid> <namespace> <what>: SIGKILL to the pid; the check that
# every process of the namespace ends (left alone they would run for 300 s),
# naming what is left.
killed_ends() {
  local ended p left=
  kill -KILL "$1"
  wait "$1" 2>/dev/null
  wait_until 60 none_left "$2"
  ended=$?
  for p in $(namespace_processes "$2"); do left+="$(tr '\0' ' ' <"/proc/$p/cmdline"); "; done
  check "$ended" "$3${left:+ (left running: $left)}"
}

# Inside: a mount, and a daemon in a session of its own (as wineserver and
# Xvfb are), which a signal to the process group would not reach.
# shellcheck disable=SC2016  # expanded by the inner shell
"$root/scripts/lib/isolate" bash -c '
  mount -t tmpfs tmpfs "$1/mnt"
  setsid sleep 300 &
  sleep 0.2
  : >"$1/ready"
  sleep 300' - "$work" &
isolate=$!
namespace=$(ready_namespace "$isolate")
mapfile -t inside < <(namespace_processes "$namespace")
sessions=$(for p in "${inside[@]}"; do cut -d' ' -f6 "/proc/$p/stat"; done | sort -u | wc -l)
[ "${#inside[@]}" -ge 2 ] && [ "$sessions" -ge 2 ]
check $? "inside: ${#inside[@]} processes in $sessions sessions"
! awk -v m="$work/mnt" '$5 == m { found = 1 } END { exit !found }' /proc/self/mountinfo
check $? "its mount is not seen here"

killed_ends "$isolate" "$namespace" "SIGKILL to scripts/lib/isolate ends every process inside, the daemon too"

# Its starter killed hard (as scripts/test is, at the top of a run): the
# namespace ends with it.
rm -f "$work/ready"
bash -c '"$1/scripts/lib/isolate" bash -c "setsid sleep 300 & sleep 0.2; : >\"\$1/ready\"; sleep 300" - "$2" & wait' \
  - "$root" "$work" &
starter=$!
wait_until 60 test -f "$work/ready"
read -r isolate _ <"/proc/$starter/task/$starter/children"
namespace=$(ready_namespace "$isolate")
[ -n "$(namespace_processes "$namespace")" ]
check $? "a second namespace runs, started by a shell"
killed_ends "$starter" "$namespace" "SIGKILL to the shell that started scripts/lib/isolate ends every process inside"
checks_done
