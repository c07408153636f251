#!/usr/bin/env bash
# The Authenticode signature verifies against the certificate that made it,
# and a one-byte change to the signed program makes verification fail.
# usage: check_signature.sh <signed.exe> <certificate.crt>
set -uo pipefail
exe=$1 cert=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# shellcheck source=tests/check.sh
source "$(dirname "$0")/../check.sh"

osslsigncode verify -CAfile "$cert" -in "$exe" >"$work/good.log" 2>&1
check $? "the signature verifies against $(basename "$cert")"
# The signature carries that very certificate, not merely one it vouches
# for: each program of a build is checked so, so they share one certificate.
fingerprint() { openssl x509 -noout -fingerprint -sha256 -in "$1" 2>/dev/null | cut -d= -f2; }
want=$(fingerprint "$cert")
osslsigncode extract-signature -pem -in "$exe" -out "$work/signature.pem" >/dev/null 2>&1 &&
  openssl pkcs7 -print_certs -in "$work/signature.pem" 2>/dev/null |
  awk -v dir="$work" '/BEGIN CERT/ { n++ } n { print > (dir "/carried-" n ".pem") }' &&
  [ -n "$want" ] && for carried in "$work"/carried-*.pem; do
    [ "$(fingerprint "$carried")" = "$want" ] && break
  done
check $? "it carries $(basename "$cert") itself (SHA-256 ${want:0:23}...)"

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
