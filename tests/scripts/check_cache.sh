#!/usr/bin/env bash
# scripts/machinery/cache: an entry is ready only when its maker succeeded whole; a
# maker stops at its first failed step; an old entry is removed only when
# nobody uses it; a killed run's tree is never followed through a mount.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf --one-file-system "$work"' EXIT
# shellcheck source=tests/check.sh
source "$root/tests/check.sh"
export TESSIVAR_CACHE=$work/cache
# shellcheck source=scripts/machinery/cache
source "$root/scripts/machinery/cache"

# Makers are commands of their own; each writes a step's file, then fails or not.
cat >"$work/failing" <<'MAKER'
#!/usr/bin/env bash
set -euo pipefail
echo one >"$1/one"
false  # a step that fails: nothing after it may run
echo two >"$1/two"
MAKER
cat >"$work/working" <<'MAKER'
#!/usr/bin/env bash
set -euo pipefail
echo one >"$1/one"
MAKER
chmod +x "$work/failing" "$work/working"

out=$(cache_use kind r1 "$work/failing" 2>&1)
[ $? -ne 0 ] && grep -q 'FAILED: making kind/r1' <<<"$out"
check $? "a failing maker fails the use, and says which entry"
! cache_ready kind r1 && [ ! -e "$TESSIVAR_CACHE/kind/r1" ] && [ ! -e "$TESSIVAR_CACHE/kind/r1.new" ] &&
  [ -f "$TESSIVAR_CACHE/kind/r1.failed/one" ] && [ ! -e "$TESSIVAR_CACHE/kind/r1.failed/two" ]
check $? "it leaves no entry, only what it made for a look, and stopped at its failed step"

(cache_use kind r1 "$work/working" 2>/dev/null && [ "$cache_entry" = "$TESSIVAR_CACHE/kind/r1" ] && [ -f "$cache_entry/one" ])
check $? "a working maker makes the entry that the use then names"
cache_ready kind r1
check $? "and the entry is ready"
(cache_use kind r1 2>/dev/null && cache_use kind absent 2>/dev/null)
[ $? -ne 0 ]
check $? "without a maker, a ready entry is used and a missing one fails"

# Two old entries of another recipe: one in use (a shared lock held by a
# process of its own), one not. Making r2 cleans up.
for old in busy idle; do
  mkdir -p "$TESSIVAR_CACHE/kind/$old" && touch -d '2 days ago' "$TESSIVAR_CACHE/kind/$old"
done
flock -s "$TESSIVAR_CACHE/kind/busy.use" sleep 30 &
holder=$!
held() { ! flock -n -x "$TESSIVAR_CACHE/kind/busy.use" true; }
wait_until 60 held
(cache_use kind r2 "$work/working" 2>/dev/null)
[ -d "$TESSIVAR_CACHE/kind/busy" ]
check $? "an old entry in use is kept"
[ ! -e "$TESSIVAR_CACHE/kind/idle" ] && [ -d "$TESSIVAR_CACHE/kind/r1" ]
check $? "an old entry nobody uses is removed, a recent one kept"
kill "$holder" 2>/dev/null; wait "$holder" 2>/dev/null

# A half-made entry left by a killed run, with something mounted inside it
# (a bind mount of this file system, and a file system of its own): making
# it again must not delete through either. In a namespace of this test's own,
# so this machine never sees the mounts.
mkdir -p "$work/outside" && echo keep >"$work/outside/file"
for how in "--bind $work/outside" "-t tmpfs tmpfs"; do
  # shellcheck disable=SC2016  # expanded by the inner shell
  "$root/scripts/lib/isolate" bash -c '
    source "$1/scripts/machinery/cache"
    mkdir -p "$TESSIVAR_CACHE/kind/r3.new/mnt"
    mount $4 "$TESSIVAR_CACHE/kind/r3.new/mnt" && echo keep >"$TESSIVAR_CACHE/kind/r3.new/mnt/file"
    out=$(cache_use kind r3 "$3" 2>&1) && exit 1
    grep -q "mounted inside" <<<"$out" && [ -f "$TESSIVAR_CACHE/kind/r3.new/mnt/file" ]' - "$root" "$work/outside" "$work/working" "$how"
  check $? "a mount ($how) inside a half-made entry is never deleted through: the use fails and says why"
done

# The makers' recipes are what they run: a change to a function inside a
# maker, or to a file it runs, is a new recipe; the same files, the same one.
mkdir -p "$work/copy" && cp -r "$root/scripts" "$root/src" "$work/copy/"
recipes() {  # the guest's; the fresh root's base and its prepared root's
  "$work/copy/scripts/machinery/guest" recipe && "$work/copy/scripts/machinery/fresh-root" recipe
}
before=$(recipes)
again=$(recipes)
check "$([ -n "$before" ] && [ "$before" = "$again" ]; echo $?)" "an unchanged maker keeps its recipe"
for planted in "scripts/machinery/guest:s/^boot_under() {/&\n  : changed/" "scripts/lib/isolate:\$a # changed" \
               "scripts/setup:\$a # changed"; do
  file=${planted%%:*}
  cp "$work/copy/$file" "$work/saved"
  sed -i "${planted#*:}" "$work/copy/$file"
  after=$(recipes)
  check "$([ "$after" != "$before" ] && ! cmp -s "$work/saved" "$work/copy/$file"; echo $?)" \
    "a change to $file (${planted#*:}) is a new recipe"
  cp "$work/saved" "$work/copy/$file"
done
checks_done
