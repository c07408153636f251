#!/usr/bin/env bash
# What the build job uploads (scripts/lib/stage): every program the Windows
# jobs need, each the one built, and a missing one named.
set -uo pipefail
# shellcheck source=scripts/lib/common
source "$(dirname "$0")/../../scripts/lib/common" check_stage
# shellcheck source=tests/check.sh
source "$root/tests/check.sh"
fake=$(mktemp -d)
trap 'rm -rf "$fake"' EXIT

# Into a build folder of its own: the real one's artifacts are the workflow's.
mkdir -p "$fake/build/windows-i686"
cp "$build"/windows-i686/*.exe "$fake/build/windows-i686/"
TESSIVAR_BUILD=$fake/build "$root/scripts/lib/stage" windows-i686 >"$fake/stage.log" 2>&1
status=$?
staged=$fake/build/artifacts/windows-i686
said=$(sed -n 's/^stage: windows-i686: \([0-9]*\) files in .*/\1/p' "$fake/stage.log")
same=0
for f in "$staged"/*; do cmp -s "$f" "$fake/build/windows-i686/$(basename "$f")" || same=1; done
check "$([ "$status" = 0 ] && ! grep -q lacks "$fake/stage.log" && [ -n "$said" ] &&
         [ "$(find "$staged" -type f | wc -l)" = "$said" ] && [ "$same" = 0 ]; echo $?)" \
  "windows-i686 holds every program it lists, each as built: $(tr '\n' ' ' <"$fake/stage.log")"

rm "$fake/build/windows-i686/TwinPromptHold.exe"
TESSIVAR_BUILD=$fake/build "$root/scripts/lib/stage" windows-i686 >"$fake/stage.log" 2>&1
status=$?
check "$([ "$status" = 1 ] && grep -q 'FAILED: windows-i686 lacks .*/TwinPromptHold.exe' "$fake/stage.log"; echo $?)" \
  "a missing twin fails, and is named: $(tr '\n' ' ' <"$fake/stage.log")"
checks_done
