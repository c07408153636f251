#!/usr/bin/env bash
# With TESSIVAR_TIMESTAMP_URL set, scripts/sign adds an RFC 3161 time stamp
# from that authority; without it, the signature has none. The authority is
# `openssl ts` on loopback, started and stopped here.
#   check_timestamp.sh <unsigned.exe>
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
exe=$1
work=$(mktemp -d)
tsa=""
trap '[ -n "$tsa" ] && kill "$tsa" 2>/dev/null; rm -rf "$work"' EXIT
# shellcheck source=tests/check.sh
source "$(dirname "$0")/../check.sh"

# The authority's own certificate: time stamping only, as RFC 3161 requires.
openssl req -x509 -newkey rsa:2048 -sha256 -days 30 -nodes -subj "/CN=Tessivar test TSA" \
  -addext "keyUsage=critical,digitalSignature" -addext "extendedKeyUsage=critical,timeStamping" \
  -keyout "$work/tsa.key" -out "$work/tsa.crt" 2>/dev/null
echo 01 >"$work/serial"
cat >"$work/tsa.cnf" <<CNF
[ tsa ]
default_tsa = tsa_config
[ tsa_config ]
serial = $work/serial
crypto_device = builtin
signer_cert = $work/tsa.crt
signer_key = $work/tsa.key
signer_digest = sha256
default_policy = 1.2.3.4.1
digests = sha256, sha384, sha512
accuracy = secs:1
ordering = yes
tsa_name = yes
ess_cert_id_chain = no
ess_cert_id_alg = sha256
CNF
exec 3< <(exec /usr/bin/python3 "$root/tests/release/tsa.py" "$work/tsa.cnf" 2>"$work/tsa.log")
tsa=$!
read -r -t 10 port <&3 || { echo "FAILED  the test authority did not start"; exit 1; }

"$root/scripts/sign" --certificate "$work/certs" >/dev/null
TESSIVAR_TIMESTAMP_URL=http://127.0.0.1:$port "$root/scripts/sign" "$exe" "$work/stamped.exe" "$work/certs" >/dev/null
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

"$root/scripts/sign" "$exe" "$work/plain.exe" "$work/certs" >/dev/null
osslsigncode verify -CAfile "$work/certs/test-signing.crt" -in "$work/plain.exe" >"$work/plain.log" 2>&1
check $? "without the setting the signature verifies"
! grep -q "Tessivar test TSA" "$work/plain.log" && grep -q "Timestamp is not available" "$work/plain.log"
check $? "and carries no time stamp"
checks_done
