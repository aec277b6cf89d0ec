#!/usr/bin/env python3
"""A stand-in for GitHub's REST API and raw-file service, for the update tests.

Usage: server.py FOLDER

Listens on 127.0.0.1 at a free port and writes the port to FOLDER/port.
Every request reads FOLDER/routes.json anew: an object from a request path
(query included) to a response, or to a list of responses given one per
request (the last one repeats). A response is an object with:
  status      HTTP status (200)
  body        the body as text
  body_file   the body read from this file below FOLDER
  zip         {"dir": folder below FOLDER, "prefix": "top/"} or
              {"entries": [[name, text], ...]}: a zip made on the fly
  location    sends a 302 redirect there
  headers     more header lines
  truncate    sends only this many bytes of the body, then closes
  hang        waits this many seconds before answering
Unknown paths get 404. Every request is appended to FOLDER/requests.jsonl
with its method, path and headers. The server ends when FOLDER/stop
appears or FOLDER goes away.
"""

import io
import json
import os
import sys
import threading
import time
import zipfile
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

FOLDER = sys.argv[1]
LOCK = threading.Lock()
SEEN = {}


def make_zip(spec):
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", zipfile.ZIP_DEFLATED) as archive:
        if "entries" in spec:
            for name, text in spec["entries"]:
                archive.writestr(zipfile.ZipInfo(name), text)
        else:
            top = os.path.join(FOLDER, spec["dir"])
            prefix = spec.get("prefix", "")
            archive.writestr(zipfile.ZipInfo(prefix), b"")
            for here, folders, files in os.walk(top):
                folders.sort()
                for name in sorted(files):
                    path = os.path.join(here, name)
                    archive.write(path, prefix + os.path.relpath(path, top).replace(os.sep, "/"))
    return buffer.getvalue()


class Handler(BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def do_GET(self):
        with LOCK:
            with open(os.path.join(FOLDER, "requests.jsonl"), "a", encoding="utf-8") as log:
                log.write(json.dumps({"method": "GET", "path": self.path, "headers": dict(self.headers.items())}) + "\n")
            try:
                with open(os.path.join(FOLDER, "routes.json"), encoding="utf-8") as f:
                    routes = json.load(f)
            except FileNotFoundError:
                routes = {}
            response = routes.get(self.path)
            if isinstance(response, list):
                count = SEEN.get(self.path, 0)
                SEEN[self.path] = count + 1
                response = response[min(count, len(response) - 1)]
        if response is None:
            response = {"status": 404, "body": "Not Found"}
        time.sleep(response.get("hang", 0))
        body = response.get("body", "").encode("utf-8")
        if "body_file" in response:
            with open(os.path.join(FOLDER, response["body_file"]), "rb") as f:
                body = f.read()
        if "zip" in response:
            body = make_zip(response["zip"])
        status = response.get("status", 302 if "location" in response else 200)
        self.send_response(status)
        if "location" in response:
            self.send_header("Location", response["location"])
        for name, value in response.get("headers", {}).items():
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body[: response.get("truncate", len(body))])
        self.wfile.flush()
        if "truncate" in response:
            self.close_connection = True


def main():
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    port_file = os.path.join(FOLDER, "port")
    with open(port_file + ".tmp", "w", encoding="utf-8") as f:
        f.write(str(server.server_address[1]))
    os.replace(port_file + ".tmp", port_file)
    threading.Thread(target=server.serve_forever, kwargs={"poll_interval": 0.05}, daemon=True).start()
    started = time.time()
    while os.path.isdir(FOLDER) and not os.path.exists(os.path.join(FOLDER, "stop")):
        if time.time() - started > 900:
            break
        time.sleep(0.05)
    server.shutdown()


if __name__ == "__main__":
    main()
