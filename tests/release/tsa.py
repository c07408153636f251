#!/usr/bin/env python3
"""A time-stamping authority on loopback for the signing test: answers each
RFC 3161 request (HTTP POST) with `openssl ts -reply`. Prints its port, then
serves until it is stopped.

usage: tsa.py <folder> [failures]

The folder holds its certificate (time stamping only, as RFC 3161 requires),
key and `openssl ts` config, made there by the first authority that finds
none. With a number of failures, the first that many requests are answered 503
(Service Unavailable), as a busy authority answers.
"""
import subprocess
import sys
from http.server import BaseHTTPRequestHandler, HTTPServer
from pathlib import Path

CONFIG = """[ tsa ]
default_tsa = tsa_config
[ tsa_config ]
serial = {folder}/serial
crypto_device = builtin
signer_cert = {folder}/tsa.crt
signer_key = {folder}/tsa.key
signer_digest = sha256
default_policy = 1.2.3.4.1
digests = sha256, sha384, sha512
accuracy = secs:1
ordering = yes
tsa_name = yes
ess_cert_id_chain = no
ess_cert_id_alg = sha256
"""


def authority(folder):
    """The config of the authority in folder, made there first if need be."""
    folder = Path(folder).resolve()
    config = folder / "tsa.cnf"
    if not config.exists():
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-sha256", "-days", "30", "-nodes",
                        "-subj", "/CN=Tessivar test TSA", "-addext", "keyUsage=critical,digitalSignature",
                        "-addext", "extendedKeyUsage=critical,timeStamping",
                        "-keyout", str(folder / "tsa.key"), "-out", str(folder / "tsa.crt")],
                       check=True, capture_output=True)
        (folder / "serial").write_text("01\n")
        config.write_text(CONFIG.format(folder=folder))
    return str(config)


config = authority(sys.argv[1])
failures = int(sys.argv[2]) if len(sys.argv) > 2 else 0


class Handler(BaseHTTPRequestHandler):
    def do_POST(self):
        global failures
        query = self.rfile.read(int(self.headers.get("Content-Length", 0)))
        if failures > 0:
            failures -= 1
            self.send_error(503, "busy (planted)")
            return
        reply = subprocess.run(
            ["openssl", "ts", "-reply", "-config", config, "-queryfile", "/dev/stdin",
             "-out", "/dev/stdout"], input=query, capture_output=True)
        if reply.returncode != 0:
            self.send_error(500, reply.stderr.decode(errors="replace")[:200])
            return
        self.send_response(200)
        self.send_header("Content-Type", "application/timestamp-reply")
        self.send_header("Content-Length", str(len(reply.stdout)))
        self.end_headers()
        self.wfile.write(reply.stdout)

    def log_message(self, format, *args):
        sys.stderr.write("tsa: " + format % args + "\n")


server = HTTPServer(("127.0.0.1", 0), Handler)
print(server.server_address[1], flush=True)
server.serve_forever()
