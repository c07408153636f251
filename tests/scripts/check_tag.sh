#!/usr/bin/env bash
# The release's tag check (scripts/lib/check-tag): v and the version in
# src/product.h, nothing else; a refusal says why.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=tests/check.sh
source "$root/tests/check.sh"
version=$("$root/scripts/lib/product" VERSION_TEXT)
IFS=. read -r a b c d <<<"$version"
for row in "v$version:0" "$version:1" "v$a.$b.$c:1" "v$a.$b.$((c + 1)).$d:1" "v$version-rc1:1" ":1"; do
  tag=${row%:*} want=${row##*:}
  out=$("$root/scripts/lib/check-tag" "$tag" 2>&1); got=$?
  # A script that broke would exit 1 too, but not say why.
  check "$([ "$got" = "$want" ] && { [ "$got" = 0 ] || [[ $out == *"is not v$version"* ]]; }; echo $?)" \
    "check-tag '$tag' -> $got (want $want)${out:+: $out}"
done
checks_done
