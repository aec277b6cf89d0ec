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
  chunked     answers in HTTP/1.1 with chunks of this many bytes, no length
  no_length   sends no Content-Length: the body ends when the connection closes
  drip        [bytes, seconds]: sends the body in pieces of that size, that
              far apart
  gzip        compresses the body, only when the request accepts gzip
A zip of a folder takes "date" ([year, month, day, hour, minute, second])
as the time of every entry, instead of the files' own times.
Unknown paths get 404. Every request is appended to FOLDER/requests.jsonl
with its method, path and headers. The server ends when FOLDER/stop
appears or FOLDER goes away.
"""

import gzip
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
                    name_in_zip = prefix + os.path.relpath(path, top).replace(os.sep, "/")
                    if "date" in spec:
                        info = zipfile.ZipInfo(name_in_zip, date_time=tuple(spec["date"]))
                        info.external_attr = 0o644 << 16
                        with open(path, "rb") as f:
                            archive.writestr(info, f.read())
                    else:
                        archive.write(path, name_in_zip)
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
        if response.get("gzip") and "gzip" in self.headers.get("Accept-Encoding", ""):
            body = gzip.compress(body)
            response.setdefault("headers", {})["Content-Encoding"] = "gzip"
        if "chunked" in response:
            self.protocol_version = "HTTP/1.1"
        self.send_response(status)
        if "location" in response:
            self.send_header("Location", response["location"])
        for name, value in response.get("headers", {}).items():
            self.send_header(name, value)
        if "chunked" in response:
            self.send_header("Transfer-Encoding", "chunked")
            self.send_header("Connection", "close")
        elif not response.get("no_length"):
            self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        body = body[: response.get("truncate", len(body))]
        if "chunked" in response:
            size = response["chunked"]
            for start in range(0, len(body), size):
                piece = body[start : start + size]
                self.wfile.write(b"%x\r\n%s\r\n" % (len(piece), piece))
            self.wfile.write(b"0\r\n\r\n")
        elif "drip" in response:
            size, pause = response["drip"]
            for start in range(0, len(body), size):
                self.wfile.write(body[start : start + size])
                self.wfile.flush()
                time.sleep(pause)
        else:
            self.wfile.write(body)
        self.wfile.flush()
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
