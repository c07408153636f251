#!/usr/bin/env bash
# The publish job's script (scripts/lib/publish) against the stand-in for
# GitHub's releases (scripts/machinery/stand-ins/gh): a first publish makes the
# release with every file; a re-run publishes nothing new when every file is
# there with its bytes, uploads only a missing one, and fails, replacing
# nothing, where a published file has other bytes; an immutable release
# takes files only as a draft; a failed look-up makes nothing.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=tests/check.sh
source "$root/tests/check.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/bin" "$work/files"
ln -s "$root/scripts/machinery/stand-ins/gh" "$work/bin/gh"
export PATH=$work/bin:$PATH GITHUB_REPOSITORY=tessivar/TessivarCommand GH_STAND_IN=$work/github
tag=v1.0.0.0
assets=$GH_STAND_IN/repos/$GITHUB_REPOSITORY/releases/$tag/assets
echo notes >"$work/notes.md"
for name in TessivarCommand-1.0.0.0.zip TessivarCommand-1.0.0.0.msi Tessivar.TessivarCommand.yaml SHA256SUMS; do
  echo "the tested $name" >"$work/files/$name"
done
files=("$work"/files/*)

# fresh [settings]: an empty stand-in, with its settings.json.
fresh() { rm -rf "$GH_STAND_IN"; mkdir -p "$GH_STAND_IN"; echo "${1:-{\}}" >"$GH_STAND_IN/settings.json"; }
publish() { [ ! -d "$GH_STAND_IN" ] || : >"$GH_STAND_IN/calls.log"; "$root/scripts/lib/publish" "$tag" "$work/notes.md" "${files[@]}" >"$work/out" 2>&1; }
calls() { grep -c "\"$1\"" "$GH_STAND_IN/calls.log"; }
same_bytes() { for f in "${files[@]}"; do cmp -s "$f" "$assets/$(basename "$f")" || return 1; done; }
draft() { gh release view "$tag" --repo "$GITHUB_REPOSITORY" --json isDraft --jq .isDraft; }
check_failed() { sed 's/^/        /' "$work/out"; }

for settings in '{}' '{"immutable_releases": true}'; do
  fresh "$settings"
  publish
  check $? "a first publish ($settings) succeeds"
  same_bytes && [ "$(draft)" = false ]
  check $? "it made the release, published, with every file's bytes ($settings)"
done

publish
check $? "a re-run with every file there succeeds"
[ "$(calls upload)" = 0 ] && [ "$(calls create)" = 0 ] && [ "$(calls edit)" = 0 ] &&
  grep -q 'nothing to publish' "$work/out"
check $? "it uploads, makes and edits nothing, and says so"

fresh
publish
rm "$assets/SHA256SUMS"
publish
check $? "a re-run with one file missing succeeds"
[ "$(calls upload)" = 1 ] && grep -q '"upload".*SHA256SUMS"\]$' "$GH_STAND_IN/calls.log" && same_bytes
check $? "it uploads that file alone"

cp "$assets/SHA256SUMS" "$work/published-sums"
echo "re-signed" >>"$work/files/SHA256SUMS"
rm "$assets/Tessivar.TessivarCommand.yaml"
publish
check $((! $?)) "a re-run whose tested file differs from the published one fails"
cmp -s "$work/published-sums" "$assets/SHA256SUMS" && [ "$(calls upload)" = 0 ] &&
  [ ! -e "$assets/Tessivar.TessivarCommand.yaml" ] && grep -q 'SHA256SUMS with other bytes' "$work/out"
check $? "it replaces nothing, uploads not even the missing file, and names the file that differs"
echo "the tested SHA256SUMS" >"$work/files/SHA256SUMS"

fresh '{"immutable_releases": true}'
publish
rm "$assets/SHA256SUMS"
publish
check $((! $?)) "a published immutable release missing a file fails: GitHub refuses the upload"
grep -q 'immutable release' "$work/out"
check $? "and says why"

rm -rf "$GH_STAND_IN"
mkdir -p "$GH_STAND_IN"
GH_STAND_IN=$work/nowhere publish
check $((! $?)) "a look-up that fails for another reason than a missing release fails"
[ ! -e "$GH_STAND_IN/repos" ]
check $? "and makes no release"
checks_done
