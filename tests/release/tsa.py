#!/usr/bin/env python3
"""A time-stamping authority on loopback for the signing test: answers each
RFC 3161 request (HTTP POST) with `openssl ts -reply`. Prints its port, then
serves until it is stopped.

usage: tsa.py <openssl ts config> [failures]

With a number of failures, the first that many requests are answered 503
(Service Unavailable), as a busy authority answers.
"""
import subprocess
import sys
from http.server import BaseHTTPRequestHandler, HTTPServer

config = sys.argv[1]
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
