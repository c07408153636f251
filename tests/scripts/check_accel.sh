#!/usr/bin/env bash
# choose_accel (scripts/machinery/guest): boots side by side on a machine not yet
# probed for KVM wait for one probe, and every boot gets its answer. Run in
# a mount namespace of its own, where /dev/kvm is a file that opens and
# qemu a stand-in, so the machine's own KVM is never touched.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
if [ "${1:-}" != --inside ]; then
  exec "$root/scripts/lib/isolate" bash "$0" --inside
fi
work=$(mktemp -d)
trap 'umount -l /dev 2>/dev/null; umount -R -l "$work/dev" 2>/dev/null; rm -rf "$work"' EXIT
# shellcheck source=tests/check.sh
source "$root/tests/check.sh"

# /dev/kvm: a file that opens, in this namespace only.
mkdir -p "$work/dev"
mount -t tmpfs tmpfs "$work/dev" || { check 1 "a /dev of this namespace's own"; checks_done; }
for node in null zero urandom; do
  touch "$work/dev/$node" && mount --bind "/dev/$node" "$work/dev/$node"
done
ln -s /proc/self/fd "$work/dev/fd"
: >"$work/dev/kvm"
mount --rbind "$work/dev" /dev || { check 1 "a /dev of this namespace's own"; checks_done; }

# A stand-in qemu: says the job has started, as the guest's init would, two
# seconds late for a probe (so that the boots' probes would overlap), and
# writes the job's exit code. Each start is a line in $work/starts.
mkdir -p "$work/bin"
cat >"$work/bin/qemu-system-x86_64" <<'FAKE'
#!/usr/bin/env bash
work=$(dirname "$(dirname "$0")")
accel= log= job=
while [ $# -gt 0 ]; do
  case $1 in
    -accel) accel=$2; shift ;;
    -serial) [ -n "$log" ] || log=${2#file:}; shift ;;
    -virtfs) case $2 in *mount_tag=job,*) job=${2#local,path=}; job=${job%%,*} ;; esac; shift ;;
  esac
  shift
done
echo "$accel $(basename "$job")" >>"$work/starts"
case $(basename "$job") in probe-*) sleep 2 ;; esac
cat "$job/started" >>"$log"
echo 0 >"$job/exit-code"
FAKE
chmod +x "$work/bin/qemu-system-x86_64"

# A ready image entry of the recipe, in a cache of this check's own.
recipe=$("$root/scripts/machinery/guest" recipe)
mkdir -p "$work/cache/guest/$recipe" "$work/build"
: >"$work/cache/guest/$recipe/.ready"

: >"$work/starts"
codes=()
pids=()
for k in 1 2 3 4 5; do
  PATH=$work/bin:$PATH TESSIVAR_CACHE=$work/cache TESSIVAR_BUILD=$work/build \
    "$root/scripts/machinery/guest" run true </dev/null >"$work/boot$k.log" 2>&1 &
  pids+=($!)
done
for pid in "${pids[@]}"; do wait "$pid"; codes+=($?); done
probes=$(grep -c ' probe-' "$work/starts")
kept=$(cat "$work/cache/guest/$recipe.accel" 2>/dev/null)
[ "${codes[*]}" = "0 0 0 0 0" ]
check $? "five boots side by side on a machine not yet probed all run their jobs (exit codes ${codes[*]})"
[ "$probes" = 1 ] && [ "$kept" = kvm ] && [ "$(grep -v ' probe-' "$work/starts" | grep -c '^kvm ')" = 5 ]
check $? "one of them probes KVM, and all five boot under its answer ($probes probes, kept: ${kept:-nothing}; starts: $(tr '\n' ' ' <"$work/starts"))"
checks_done
