#!/usr/bin/env python3
"""A stand-in for Stellarium's Remote Control plug-in on 127.0.0.1, for tests.

Serves answers recorded from Stellarium 0.22.2 (the files in --data), asks every request for
Basic credentials with an empty user and --password (401 otherwise, as the plug-in does), keeps
the chart time and time rate that POST /api/main/time sets, and records every POST.

Test controls (no credentials needed):
  POST /__select  body "after=N": an object is selected after N more polls of /api/objects/info
                  (N = 0: at once); "after=-1": nothing selected.
  POST /__focus_clears  body "0" or "1": whether POST /api/main/focus drops the selection (it
                  does not in 0.22, whose log says "No such method
                  MainService::focusObject(QString,SelectionMode)"; the default).
  POST /__scripting  body "0" or "1": whether POST /api/scripts/direct runs its code (on by
                  default; only core.selectObjectByName("", false) is understood: it drops the
                  selection).
  POST /__property  body "id=ID&value=V": a property of /api/stelproperty/list takes the value
                  (JSON: true, 30, ...).
  POST /__drift   body "ra=D": the selected object's raJ2000 moves by D degrees (a planet as
                  the chart clock runs).
  POST /__clock   body "real": the chart clock runs at real time again, and the recorded POSTs
                  are forgotten.
  GET  /__posts   the recorded POSTs as JSON: [[path, body], ...]

Prints "PORT <n>" on the first line of its output once it listens.
"""

import argparse
import base64
import json
import os
import sys
import threading
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer


class State:
    def __init__(self, data):
        self.lock = threading.Lock()
        self.data = data
        with open(os.path.join(data, "status.json")) as f:
            self.status = json.load(f)
        self.select_after = -1
        self.selected = False
        self.focus_clears = False
        self.scripting = True
        self.posts = []
        with open(os.path.join(data, "objects_info.json")) as f:
            self.info = json.load(f)
        with open(os.path.join(data, "stelproperty_list.json")) as f:
            self.properties = json.load(f)

    def read(self, name):
        with open(os.path.join(self.data, name), "rb") as f:
            return f.read()


def make_handler(state, password):
    expected = "Basic " + base64.b64encode((":" + password).encode()).decode()

    class Handler(BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, fmt, *args):
            pass

        def answer(self, code, body, kind="application/json; charset=utf-8", extra=None):
            if isinstance(body, str):
                body = body.encode()
            self.send_response(code)
            self.send_header("Content-Type", kind)
            self.send_header("Content-Length", str(len(body)))
            self.send_header("Server", "Stellarium RemoteControl 0.22.2")
            for k, v in (extra or {}).items():
                self.send_header(k, v)
            self.end_headers()
            self.wfile.write(body)

        def body(self):
            length = int(self.headers.get("Content-Length") or 0)
            return self.rfile.read(length).decode() if length else ""

        def authorised(self):
            if self.headers.get("Authorization") == expected:
                return True
            self.answer(401, "401 Unauthorized", "text/plain",
                        {"WWW-Authenticate": 'Basic realm="Stellarium remote control"'})
            return False

        def do_GET(self):
            url = urllib.parse.urlsplit(self.path)
            query = urllib.parse.parse_qs(url.query)
            if url.path == "/__posts":
                with state.lock:
                    return self.answer(200, json.dumps(state.posts))
            if not self.authorised():
                return
            if url.path == "/api/main/status":
                with state.lock:
                    return self.answer(200, json.dumps(state.status))
            if url.path == "/api/main/view":
                coord = query.get("coord", ["j2000"])[0]
                name = {"j2000": "view_j2000.json", "altAz": "view_altaz.json"}.get(coord)
                if name:
                    return self.answer(200, state.read(name))
            if url.path == "/api/objects/info" and query.get("format") == ["json"]:
                with state.lock:
                    if state.select_after > 0:
                        state.select_after -= 1
                    elif state.select_after == 0:
                        state.selected = True
                        state.select_after = -1
                    selected = state.selected
                    info = json.dumps(state.info)
                if selected:
                    return self.answer(200, info)
                return self.answer(404, "no current selection, and no name parameter given",
                                   "text/plain")
            if url.path == "/api/stelproperty/list":
                with state.lock:
                    return self.answer(200, json.dumps(state.properties))
            self.answer(404, "not found", "text/plain")

        def do_POST(self):
            url = urllib.parse.urlsplit(self.path)
            body = self.body()
            if url.path == "/__select":
                with state.lock:
                    state.select_after = int(urllib.parse.parse_qs(body)["after"][0])
                    state.selected = False
                return self.answer(200, "ok", "text/plain")
            if url.path == "/__property":
                form = urllib.parse.parse_qs(body)
                with state.lock:
                    state.properties[form["id"][0]]["value"] = json.loads(form["value"][0])
                return self.answer(200, "ok", "text/plain")
            if url.path == "/__drift":
                with state.lock:
                    state.info["raJ2000"] += float(urllib.parse.parse_qs(body)["ra"][0])
                return self.answer(200, "ok", "text/plain")
            if url.path == "/__focus_clears":
                with state.lock:
                    state.focus_clears = body.strip() == "1"
                return self.answer(200, "ok", "text/plain")
            if url.path == "/__clock":
                with state.lock:
                    state.status["time"]["timerate"] = 1.0 / 86400.0
                    state.posts = []
                return self.answer(200, "ok", "text/plain")
            if url.path == "/__scripting":
                with state.lock:
                    state.scripting = body.strip() == "1"
                return self.answer(200, "ok", "text/plain")
            if not self.authorised():
                return
            with state.lock:
                state.posts.append([url.path, body])
            form = urllib.parse.parse_qs(body)
            if url.path == "/api/main/time":
                with state.lock:
                    if "time" in form:
                        state.status["time"]["jday"] = float(form["time"][0])
                    if "timerate" in form:
                        state.status["time"]["timerate"] = float(form["timerate"][0])
                return self.answer(200, "ok", "text/plain")
            if url.path == "/api/scripts/direct":
                with state.lock:
                    if not state.scripting:
                        return self.answer(400, "scripting is not available", "text/plain")
                    if form.get("code") == ['core.selectObjectByName("", false)']:
                        state.selected = False
                return self.answer(200, "ok", "text/plain")
            if url.path == "/api/main/focus":
                with state.lock:
                    clears = state.focus_clears
                    if clears:
                        state.selected = False
                # 0.22 answers "false": its call to select the object fails.
                return self.answer(200, "true" if clears else "false", "text/plain")
            self.answer(404, "not found", "text/plain")

    return Handler


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--data", required=True)
    parser.add_argument("--password", default="")
    parser.add_argument("--port", type=int, default=0, help="0: any free port")
    args = parser.parse_args()
    state = State(args.data)
    server = ThreadingHTTPServer(("127.0.0.1", args.port), make_handler(state, args.password))
    print("PORT %d" % server.server_address[1], flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    sys.exit(main())
