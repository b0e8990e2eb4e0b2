#!/usr/bin/env python3
"""A small HTTP server for tests: records the raw bytes of every request it receives and answers
as told on its command line. Prints its port on the first line of stdout once it listens.

Answers (--answer):
  ok        200 with --reply as body
  basic     Basic authentication with --user/--password, then 200; wrong login: 401 again
  digest    Digest (MD5, qop=auth) authentication likewise
  error     500 Internal Server Error
  noreason  --status with no reason phrase on the status line
  redirect  302 to --location
  stall     reads the request and never answers
  late      waits --delay seconds, then 200
  big       200 with a body of --size bytes, sent until the client stops reading
  cut       200 announcing a body of --size bytes, then closing after the first ten
  stale     Digest that answers every try with a fresh nonce and stale=true
"""

import argparse
import base64
import hashlib
import http.server
import os
import secrets
import sys
import threading
import time


class Recorder:
    """Wraps the connection's input file and keeps every byte read from it."""

    def __init__(self, raw):
        self.raw = raw
        self.buffer = bytearray()

    def readline(self, *args):
        data = self.raw.readline(*args)
        self.buffer += data
        return data

    def read(self, *args):
        data = self.raw.read(*args)
        self.buffer += data
        return data

    def take(self):
        data = bytes(self.buffer)
        self.buffer.clear()
        return data

    def __getattr__(self, name):
        return getattr(self.raw, name)


def md5(text):
    return hashlib.md5(text.encode("utf-8")).hexdigest()


def parse_digest(value):
    fields = {}
    for part in value.split(","):
        if "=" not in part:
            continue
        key, _, val = part.strip().partition("=")
        fields[key.strip()] = val.strip().strip('"')
    return fields


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    counter = 0
    lock = threading.Lock()
    nonce = secrets.token_hex(8)

    def setup(self):
        super().setup()
        self.rfile = Recorder(self.rfile)

    def log_message(self, format, *args):
        pass

    def record(self):
        length = int(self.headers.get("Content-Length") or 0)
        if length:
            self.rfile.read(length)
        data = self.rfile.take()
        with Handler.lock:
            Handler.counter += 1
            name = os.path.join(self.server.options.record, "request-%04d.bin" % Handler.counter)
        with open(name + ".part", "wb") as out:
            out.write(data)
        os.replace(name + ".part", name)

    def answer(self, code, reason, body, extra=()):
        data = body.encode("utf-8")
        self.send_response(code, reason)
        for name, value in extra:
            self.send_header(name, value)
        self.send_header("Content-Type", "text/plain; charset=utf-8")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)
        self.wfile.flush()

    def authorised(self, scheme):
        options = self.server.options
        given = self.headers.get("Authorization") or ""
        if scheme == "basic":
            if not given.startswith("Basic "):
                return False
            try:
                pair = base64.b64decode(given[6:]).decode("utf-8")
            except ValueError:
                return False
            return pair == options.user + ":" + options.password
        if not given.startswith("Digest "):
            return False
        f = parse_digest(given[7:])
        ha1 = md5("%s:%s:%s" % (options.user, "korvo", options.password))
        ha2 = md5("%s:%s" % (self.command, f.get("uri", "")))
        expected = md5(":".join([ha1, f.get("nonce", ""), f.get("nc", ""), f.get("cnonce", ""),
                                 f.get("qop", ""), ha2]))
        return f.get("username") == options.user and f.get("response") == expected

    def challenge(self, scheme, stale=False):
        if scheme == "basic":
            value = 'Basic realm="korvo"'
        elif stale:
            value = ('Digest realm="korvo", qop="auth", algorithm=MD5, nonce="%s", stale=true'
                     % secrets.token_hex(8))
        else:
            value = 'Digest realm="korvo", qop="auth", algorithm=MD5, nonce="%s"' % Handler.nonce
        self.answer(401, "Unauthorized", "Login required", [("WWW-Authenticate", value)])

    def send_body(self, announced, sent):
        self.send_response(200, "OK")
        self.send_header("Content-Type", "text/plain; charset=utf-8")
        self.send_header("Content-Length", str(announced))
        self.end_headers()
        chunk = b"x" * 65536
        try:
            while sent > 0:
                self.wfile.write(chunk[:min(sent, len(chunk))])
                sent -= min(sent, len(chunk))
            self.wfile.flush()
        except (BrokenPipeError, ConnectionResetError):
            pass
        self.close_connection = True

    def handle_any(self):
        self.record()
        options = self.server.options
        mode = options.answer
        if mode in ("basic", "digest"):
            if not self.authorised(mode):
                self.challenge(mode)
                return
            self.answer(200, "OK", options.reply)
        elif mode == "ok":
            self.answer(200, "OK", options.reply)
        elif mode == "error":
            self.answer(500, "Internal Server Error", "It broke")
        elif mode == "noreason":
            body = b"no reason"
            self.wfile.write(b"HTTP/1.1 %d\r\nContent-Length: %d\r\n\r\n" % (options.status, len(body)))
            self.wfile.write(body)
            self.wfile.flush()
        elif mode == "redirect":
            self.answer(302, "Found", "Moved", [("Location", options.location)])
        elif mode == "stall":
            time.sleep(3600)
        elif mode == "late":
            time.sleep(options.delay)
            self.answer(200, "OK", options.reply)
        elif mode == "big":
            self.send_body(options.size, options.size)
        elif mode == "cut":
            self.send_body(options.size, 10)
        elif mode == "stale":
            self.challenge("digest", stale=True)

    do_GET = handle_any
    do_POST = handle_any
    do_PUT = handle_any


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--record", required=True, help="folder for the recorded requests")
    parser.add_argument("--answer", default="ok")
    parser.add_argument("--reply", default="Plan received")
    parser.add_argument("--user", default="")
    parser.add_argument("--password", default="")
    parser.add_argument("--status", type=int, default=404)
    parser.add_argument("--location", default="http://127.0.0.1:9/elsewhere")
    parser.add_argument("--delay", type=float, default=1.0)
    parser.add_argument("--size", type=int, default=1000)
    options = parser.parse_args()
    os.makedirs(options.record, exist_ok=True)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    server.options = options
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
