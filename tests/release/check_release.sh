#!/usr/bin/env bash
# The release is reproducible: built twice, in two build folders, with one
# certificate, it gives the same zip, installer and manifest bytes. The zip
# holds what users need and SHA256SUMS covers every file in it but itself;
# the installer holds the same files and is signed; the package manager's
# manifest says what the installer's tables say; SHA256SUMS beside them
# covers them all.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# shellcheck source=tests/check.sh
source "$(dirname "$0")/../check.sh"

# One certificate for both builds, as a real release has.
mkdir -p "$work/certs"
"$root/scripts/lib/sign" --certificate "$work/certs" >/dev/null
export TESSIVAR_SIGN_PFX=$work/certs/test-signing.pfx
export TESSIVAR_SIGN_PASSWORD_FILE=$work/certs/test-signing.password
[ -f "$TESSIVAR_SIGN_PFX" ] || { echo "FAILED  no test certificate"; exit 1; }
unset TESSIVAR_TIMESTAMP_URL

for n in 1 2; do
  TESSIVAR_BUILD=$work/build-$n "$root/scripts/release" >"$work/release-$n.log" 2>&1
  check $? "release $n built ($(grep -o 'sha256 [0-9a-f]*' "$work/release-$n.log" | cut -c1-23)…)"
done
zips=("$work"/build-{1,2}/release/*.zip)
cmp -s "${zips[@]}"; check $? "the two zips are byte-identical ($(stat -c %s "${zips[0]}") bytes)"

# The signing step's path: the programs of build 2 signed again and packed,
# nothing built, the same bytes; and where nothing is built, it stops at
# once and builds nothing.
mkdir -p "$work/first" && cp "$work"/build-2/release/*.{zip,msi} "$work/first/"
TESSIVAR_BUILD=$work/build-2 "$root/scripts/release" --sign-only >"$work/sign-only.log" 2>&1 &&
  ! grep -q 'Building\|Linking\|setup: installing' "$work/sign-only.log" &&
  cmp -s "$work"/first/*.zip "$work"/build-2/release/*.zip && cmp -s "$work"/first/*.msi "$work"/build-2/release/*.msi
check $? "release --sign-only signs the built programs again and packs the same zip and package"
TESSIVAR_BUILD=$work/unbuilt "$root/scripts/release" --sign-only >"$work/unbuilt.log" 2>&1
[ $? -ne 0 ] && grep -q 'FAILED: no built .*/unsigned/TessivarCommand.exe (--sign-only builds nothing)' "$work/unbuilt.log" &&
  [ ! -e "$work/unbuilt/CMakeCache.txt" ]
check $? "release --sign-only where nothing is built fails at once, and builds nothing: $(grep -m 1 FAILED "$work/unbuilt.log")"

mkdir "$work/unpacked"
(cd "$work/unpacked" && unzip -q "${zips[0]}")
folder=$(ls -d "$work"/unpacked/*/)
entries=$(cd "$folder" && ls | sort | tr '\n' ' ')
[ "$entries" = "README.txt SHA256SUMS TessivarCommand.exe TessivarWatch.exe " ]
check $? "the zip holds README.txt, SHA256SUMS, TessivarCommand.exe, TessivarWatch.exe"
summed=$(cut -c67- "$folder/SHA256SUMS" | sort | tr '\n' ' ')
[ "$summed" = "README.txt TessivarCommand.exe TessivarWatch.exe " ]
check $? "SHA256SUMS names every other file ($summed)"
(cd "$folder" && sha256sum --quiet -c SHA256SUMS); check $? "and every checksum matches"
grep -q $'\r$' "$folder/README.txt" && ! grep -q $'[^\r]$' "$folder/README.txt"
check $? "README.txt has Windows line ends throughout"
for exe in TessivarCommand TessivarWatch; do
  osslsigncode verify -CAfile "$work/certs/test-signing.crt" -in "$folder/$exe.exe" >/dev/null 2>&1
  check $? "$exe.exe in the zip is signed"
done
epoch=$(git -C "$root" log -1 --format=%ct)
stamp=$(TZ=UTC unzip -Z -T "${zips[0]}" | awk '/TessivarCommand.exe/ { print $(NF-1) }')
[ "$stamp" = "$(TZ=UTC date -d "@$epoch" +%Y%m%d.%H%M%S)" ] || [ "$stamp" = "$(TZ=UTC date -d "@$((epoch + 1))" +%Y%m%d.%H%M%S)" ]
check $? "the files carry the commit's time ($stamp)"

msis=("$work"/build-{1,2}/release/*.msi)
cmp -s "${msis[@]}"
check $? "the two installer packages are byte-identical ($(stat -c %s "${msis[0]}") bytes, sha256 $(sha256sum "${msis[0]}" | cut -c1-16)…)"
release=$work/build-1/release
manifest=$(cd "$release" && ls ./*.yaml | sed 's#^\./##' | tr '\n' ' ')
listed=$(cut -c67- "$release/SHA256SUMS" | tr '\n' ' ')
[ "$listed" = "$(basename "${zips[0]}") $(basename "${msis[0]}") $manifest" ] &&
  (cd "$release" && sha256sum --quiet -c SHA256SUMS)
check $? "SHA256SUMS beside them covers the zip, the package and the manifest ($listed)"
for f in $manifest; do cmp -s "$release/$f" "$work/build-2/release/$f" || echo "        $f differs"; done | { ! grep -q .; }
check $? "the two manifests are byte-identical ($manifest)"
osslsigncode verify -CAfile "$work/certs/test-signing.crt" -in "${msis[0]}" >/dev/null 2>&1
check $? "the package's signature verifies with the signing certificate"
# One byte changed inside the embedded cabinet: the signature must not hold.
cp "${msis[0]}" "$work/tampered.msi"
cab=$(grep -obUaP 'MSCF\x00\x00\x00\x00' "$work/tampered.msi" | head -n 1 | cut -d: -f1)
printf '\xff' | dd of="$work/tampered.msi" bs=1 seek=$((cab + 200)) conv=notrunc status=none
! cmp -s "${msis[0]}" "$work/tampered.msi" &&
  ! osslsigncode verify -CAfile "$work/certs/test-signing.crt" -in "$work/tampered.msi" >"$work/tampered.log" 2>&1 &&
  grep -q '^Calculated .*MISMATCH' "$work/tampered.log"
check $? "with one byte of its cabinet changed (at $((cab + 200))), it does not: its digest differs"
mkdir "$work/from-msi"
msiextract -C "$work/from-msi" "${msis[0]}" >/dev/null
for f in TessivarCommand.exe TessivarWatch.exe README.txt; do
  cmp -s "$folder/$f" "$(find "$work/from-msi" -name "$f" | head -n 1)" || echo "        $f differs"
done | { ! grep -q .; }
check $? "it holds the zip's three files, byte for byte"
/usr/bin/python3 "$root/tests/release/check_msi_tables.py" "${msis[0]}" "$folder" ||
  failures=$((failures + 1))

# The check itself: a package whose programs carry no version in the File
# table (as wixl alone makes it) must not pass.
cp "${msis[0]}" "$work/unversioned.msi"
msibuild "$work/unversioned.msi" -q "UPDATE \`File\` SET \`Version\` = '', \`Language\` = ''"
# It must fail for that reason: a check that crashed also exits non-zero.
/usr/bin/python3 "$root/tests/release/check_msi_tables.py" "$work/unversioned.msi" "$folder" >"$work/unversioned.log" 2>&1
[ $? -eq 1 ] &&
  grep -q '^FAILED  TessivarCommand.exe: File.Version (none)' "$work/unversioned.log" &&
  grep -q '^FAILED  TessivarWatch.exe: File.Version (none)' "$work/unversioned.log"
check $? "a package without the programs' versions fails that check, on both programs' File.Version"
sed 's/^/        /' "$work/unversioned.log" | grep -v '^        ok '

# The package manager's manifest, against the package's own tables and
# bytes; and the check itself: a wrong ProductCode and a wrong hash, each
# planted in a copy of the release, fail it for that reason.
/usr/bin/python3 "$root/tests/release/check_winget.py" "$release" || failures=$((failures + 1))
/usr/bin/python3 "$root/tests/release/check_winget_schema.py" "$release" || failures=$((failures + 1))
while IFS='|' read -r file field words; do
  rm -rf "$work/planted" && cp -r "$release" "$work/planted"
  # The field's first value gets one character changed: its last hex digit.
  /usr/bin/python3 - "$work/planted/$file" "$field" <<'PY'
import re, sys
path, field = sys.argv[1:]
text = open(path).read()
line = re.search(rf"^(- |  )?{field}: .*$", text, re.M)
value = line.group(0)
at = max(i for i, c in enumerate(value) if c in "0123456789ABCDEFabcdef")
planted = value[:at] + ("1" if value[at] == "0" else "0") + value[at + 1:]
open(path, "w").write(text[:line.start()] + planted + text[line.end():])
PY
  /usr/bin/python3 "$root/tests/release/check_winget.py" "$work/planted" >"$work/planted.log" 2>&1
  [ $? -eq 1 ] && ! cmp -s "$release/$file" "$work/planted/$file" && grep -q "^FAILED  $words" "$work/planted.log"
  check $? "a manifest with a wrong $field fails: $(grep -m 1 '^FAILED' "$work/planted.log")"
done <<'PLANTED'
Tessivar.TessivarCommand.installer.yaml|ProductCode|ProductCode is the package's
Tessivar.TessivarCommand.installer.yaml|InstallerSha256|InstallerSha256 is the package's SHA-256
PLANTED

# A version Windows Installer cannot tell apart from another is refused.
for version in 1.0.0.1 256.0.0.0 1.256.0.0 1.0.65536.0 1.0.0; do
  ! "$root/scripts/lib/msi" "$folder" "$work/refused.msi" "$version" 2>"$work/refused.log" >/dev/null &&
    grep -q "cannot be a package's" "$work/refused.log"
  check $? "scripts/lib/msi refuses version $version: $(head -c 70 "$work/refused.log")…"
done
checks_done
