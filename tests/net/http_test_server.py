#!/usr/bin/python3
"""A scripted HTTP(S) server on 127.0.0.1 for the network tests.

Prints its port on the first line of standard output, then serves until killed. Each request
is appended to the log file as one JSON line (method, path, headers, body in hex). What it
answers is read afresh from the script file (JSON) on every request:

  status     HTTP status (default 200)
  body       the body text (default empty)
  body_size  send this many "x" bytes instead of body
  by_key     {app_key: body}: the body for a form whose app_key matches
  redirects  {path: location}: answer a request for that path with 302 to location
  silent     read the request and never answer
"""
import argparse
import json
import socketserver
import ssl
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, HTTPServer

LOG_LOCK = threading.Lock()


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def handle_any(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length > 0 else b""
        with LOG_LOCK, open(self.server.log_file, "a") as log:
            log.write(json.dumps({
                "method": self.command,
                "path": self.path,
                "headers": [[k, v] for k, v in self.headers.items()],
                "body_hex": body.hex(),
            }) + "\n")
        try:
            with open(self.server.script_file) as f:
                script = json.load(f)
        except (OSError, ValueError):
            script = {}
        if script.get("silent"):
            while True:
                time.sleep(3600)
        location = script.get("redirects", {}).get(self.path)
        if location is not None:
            self.send_response(302)
            self.send_header("Location", location)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        form = urllib.parse.parse_qs(body.rstrip(b"\0").decode("utf-8", "replace"))
        key = (form.get("app_key") or [""])[0]
        text = script.get("by_key", {}).get(key, script.get("body", ""))
        payload = text.encode("utf-8")
        if "body_size" in script:
            payload = b"x" * int(script["body_size"])
        self.send_response(int(script.get("status", 200)))
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(payload)))
        self.end_headers()
        self.wfile.write(payload)

    do_GET = handle_any
    do_POST = handle_any


class Server(socketserver.ThreadingMixIn, HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--script", required=True)
    parser.add_argument("--log", required=True)
    parser.add_argument("--cert")
    parser.add_argument("--key")
    args = parser.parse_args()
    server = Server(("127.0.0.1", 0), Handler)
    server.script_file = args.script
    server.log_file = args.log
    if args.cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.cert, args.key)
        server.socket = context.wrap_socket(server.socket, server_side=True)
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
