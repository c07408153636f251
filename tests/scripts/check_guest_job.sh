#!/usr/bin/env bash
# A job of scripts/machinery/guest reaches the guest whole: its command's words and its
# environment as given, its exit code back, and scripts/machinery/guest spread's share
# of the work appended to each boot's command. A stand-in qemu plays the
# guest: it runs the job's own runner, with the shared job folder where the
# guest mounts it, as the guest's init would.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# shellcheck source=tests/check.sh
source "$root/tests/check.sh"

mkdir -p "$work/bin"
cat >"$work/bin/qemu-system-x86_64" <<'FAKE'
#!/usr/bin/env bash
log= job=
while [ $# -gt 0 ]; do
  case $1 in
    -serial) [ -n "$log" ] || log=${2#file:}; shift ;;
    -virtfs) case $2 in *mount_tag=job,*) job=${2#local,path=}; job=${job%%,*} ;; esac; shift ;;
  esac
  shift
done
# The runner as the guest's init runs it, its /job and serial port here, in
# an environment as bare as the init's.
sed -e "s#/job/#$job/#g" -e "s#/dev/ttyS0#$log#g" "$job/run" >"$job/run.here"
(cd "$(cat "$job/cwd")" && exec env -i PATH=/usr/bin:/bin HOME=/root bash "$job/run.here") </dev/null
echo $? >"$job/exit-code"
FAKE
chmod +x "$work/bin/qemu-system-x86_64"
recipe=$("$root/scripts/machinery/guest" recipe)
mkdir -p "$work/cache/guest/$recipe" "$work/build"
: >"$work/cache/guest/$recipe/.ready"
guest() {
  PATH=$work/bin:$PATH TESSIVAR_CACHE=$work/cache TESSIVAR_BUILD=$work/build TESSIVAR_GUEST_ACCEL=tcg \
    "$root/scripts/machinery/guest" "$@" 2>"$work/said" | grep -v '^guest: '
}

# What a command given to run prints there, and its exit code back here.
out=$(guest run bash -c 'printf "[%s]" "$@"; exit 5' - 'a b' '$HOME' "it's" '' '"q"' '*')
got=$?
[ "$out" = "[a b][\$HOME][it's][][\"q\"][*]" ] && [ "$got" = 5 ]
check $? "each word arrives whole: spaces, quotes, \$, * and an empty one; its exit code comes back (printed $out, exit $got)"
out=$(TESSIVAR_E2E_RECORDS='C:\rec ords' guest run bash -c 'echo "$TESSIVAR_GUEST|$TESSIVAR_BUILD|$TESSIVAR_E2E_RECORDS"')
[ "$out" = "1|$work/build|C:\\rec ords" ]
check $? "the job's environment arrives as set ($out)"

# spread: the heaviest first, each to the lighter boot, the names after the
# command's own words; a boot that fails fails it.
out=$(printf '%s\n' '5 big' '3 mid' '3 small' | TESSIVAR_GUEST_BOOTS=2 guest spread label bash -c 'echo "got $*"' -)
got=$?
grep -qx '\[boot 1\] got big' <<<"$out" && grep -qx '\[boot 2\] got mid small' <<<"$out" && [ "$got" = 0 ]
check $? "spread gives each boot its share, appended (exit $got): $(tr '\n' ';' <<<"$out")"
printf '%s\n' '1 pass' '1 fail' | TESSIVAR_GUEST_BOOTS=2 guest spread label bash -c '[ "$1" = pass ]' - >/dev/null
check $(($? == 0)) "spread fails when one of its boots fails"
checks_done
