#!/usr/bin/env bash
# With TESSIVAR_TIMESTAMP_URL set, scripts/lib/sign adds an RFC 3161 time stamp
# from that authority; without it, the signature has none. The authority is
# `openssl ts` on loopback, started and stopped here.
#   check_timestamp.sh <unsigned.exe>
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
exe=$1
work=$(mktemp -d)
trap 'kill "${tsas[@]}" 2>/dev/null; rm -rf "$work"' EXIT
# shellcheck source=tests/check.sh
source "$(dirname "$0")/../check.sh"

tsas=()
# start_tsa <name> [failures]: an authority on loopback, its log in
# $work/<name>.log; sets port. One that fails ends its pipe at once; a loaded
# host may take seconds to start one that works.
start_tsa() {
  exec 3< <(exec /usr/bin/python3 "$root/tests/release/tsa.py" "$work" "${2:-0}" 2>"$work/$1.log")
  tsas+=($!)
  read -r -t 60 port <&3 || { echo "FAILED  the test authority $1 did not start"; exit 1; }
  exec 3<&-
}
start_tsa tsa

"$root/scripts/lib/sign" --certificate "$work/certs" >/dev/null
TESSIVAR_TIMESTAMP_URL=http://127.0.0.1:$port "$root/scripts/lib/sign" "$exe" "$work/stamped.exe" "$work/certs" >/dev/null
check $? "signed with a time stamp from http://127.0.0.1:$port"
grep -q '"POST' "$work/tsa.log"; check $? "the authority was asked"
osslsigncode verify -CAfile "$work/certs/test-signing.crt" -TSA-CAfile "$work/tsa.crt" \
  -in "$work/stamped.exe" >"$work/stamped.log" 2>&1
check $? "the stamped signature verifies, time stamp included"
# osslsigncode 2.9 names the authority's certificate by its subject, bookworm's
# 2.5 only by its issuer; the test authority's certificate is its own issuer.
grep -q "Timestamp Server Signature verification: ok" "$work/stamped.log" &&
  grep -Eq "(Subject|Issuer) ?: /CN=Tessivar test TSA" "$work/stamped.log"
check $? "its time stamp is the test authority's"

good=$port

# A hiccup: an authority that is busy once is asked again, and the log says
# so; one busy every time gives way to the second authority; with both
# failing, nothing is signed and both are named.
start_tsa busy-once 1
export TESSIVAR_TIMESTAMP_PAUSE=0
TESSIVAR_TIMESTAMP_URL=http://127.0.0.1:$port "$root/scripts/lib/sign" "$exe" "$work/retried.exe" "$work/certs" \
  >/dev/null 2>"$work/retried.err"
[ $? -eq 0 ] && grep -q "the time stamp from http://127.0.0.1:$port failed (try 1 of 3)" "$work/retried.err" &&
  grep -q "time-stamped by http://127.0.0.1:$port (try 2)" "$work/retried.err" &&
  osslsigncode verify -CAfile "$work/certs/test-signing.crt" -TSA-CAfile "$work/tsa.crt" -in "$work/retried.exe" >/dev/null 2>&1
check $? "an authority busy once is asked again: $(head -n 1 "$work/retried.err")"
start_tsa busy 100
busy=$port
TESSIVAR_TIMESTAMP_URL=http://127.0.0.1:$busy TESSIVAR_TIMESTAMP_FALLBACK_URL=http://127.0.0.1:$good \
  "$root/scripts/lib/sign" "$exe" "$work/fallback.exe" "$work/certs" >/dev/null 2>"$work/fallback.err"
[ $? -eq 0 ] && [ "$(grep -c "from http://127.0.0.1:$busy failed" "$work/fallback.err")" = 3 ] &&
  grep -q "time-stamped by http://127.0.0.1:$good (try 1)" "$work/fallback.err"
check $? "an authority busy at every try gives way to the second: $(tail -n 1 "$work/fallback.err")"
TESSIVAR_TIMESTAMP_URL=http://127.0.0.1:$busy TESSIVAR_TIMESTAMP_FALLBACK_URL=http://127.0.0.1:$busy \
  "$root/scripts/lib/sign" "$exe" "$work/unstamped.exe" "$work/certs" >/dev/null 2>"$work/unstamped.err"
[ $? -ne 0 ] && [ ! -e "$work/unstamped.exe" ] && grep -q "FAILED: no time-stamping authority answered" "$work/unstamped.err"
check $? "with every authority failing, nothing is signed: $(tail -n 1 "$work/unstamped.err")"
unset TESSIVAR_TIMESTAMP_PAUSE

"$root/scripts/lib/sign" "$exe" "$work/plain.exe" "$work/certs" >/dev/null
osslsigncode verify -CAfile "$work/certs/test-signing.crt" -in "$work/plain.exe" >"$work/plain.log" 2>&1
check $? "without the setting the signature verifies"
! grep -q "Tessivar test TSA" "$work/plain.log" && grep -q "Timestamp is not available" "$work/plain.log"
check $? "and carries no time stamp"
checks_done
