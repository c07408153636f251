#!/usr/bin/env bash
# The Authenticode signature verifies against the certificate that made it,
# and a one-byte change to the signed program makes verification fail.
# usage: check_signature.sh <signed.exe> <certificate.crt>
set -uo pipefail
exe=$1 cert=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/../check.sh"

osslsigncode verify -CAfile "$cert" -in "$exe" >"$work/good.log" 2>&1
check $? "the signature verifies against $(basename "$cert")"

# One byte inside the code, past the headers, turned to its complement.
cp "$exe" "$work/changed.exe"
offset=1100
byte=$(od -An -tu1 -j $offset -N1 "$exe" | tr -d ' ')
printf "\\$(printf '%03o' $((255 - byte)))" | dd of="$work/changed.exe" bs=1 seek=$offset conv=notrunc 2>/dev/null
! cmp -s "$exe" "$work/changed.exe"; check $? "the copy differs in one byte"
# Failing for that reason: the digest no longer matches (a file that cannot
# be read fails too, and would prove nothing).
osslsigncode verify -CAfile "$cert" -in "$work/changed.exe" >"$work/bad.log" 2>&1
[ $? -ne 0 ] && grep -q '^Calculated message digest .*MISMATCH' "$work/bad.log"
check $? "a one-byte change makes verification fail on the digest"
checks_done
