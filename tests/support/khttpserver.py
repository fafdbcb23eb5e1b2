#!/usr/bin/env python3
"""Loopback HTTP/HTTPS server for the test suites (127.0.0.1 only).

Started by a test (under Wine, through CreateProcess of this script) or by a benchmark:
    khttpserver.py --port-file F --root DIR [--https CERT KEY] [--rate BYTES_PER_S] [--idle S]
It binds a free port, writes it to F, and exits when F is deleted, on GET /__shutdown, or after
--idle seconds without a request.

Routes (anything else is a file under --root, with Content-Length):
  /status/<code>          an empty answer with that status
  /slow/<file>?rate=N     the file trickled at N bytes per second
  /nolength/<file>        the file without Content-Length (connection closes at the end)
  /reset/<file>           headers with the full Content-Length, half the body, then a reset
  /redirect/<path>        302 to /<path>
  /endless                a body without end (no Content-Length) until the client goes away
  /stall/<file>?after=N   headers with the full Content-Length, N bytes (16 by default), then silence
  /dropfirst/<file>?after=N[&then=reset]  the first request of the path as /stall/ (or, with
                          then=reset, N bytes and a reset half a second later); later ones as the plain file
  /echo                   the request line, headers and body as the answer body
  /log                    the request lines served so far, one per line (with the Range asked for)
Files carry an ETag made from their content and honour "Range: bytes=N-" (206), with If-Range
compared against that ETag. Files served from /files may also be throttled for all requests with --rate.
"""
import argparse
import hashlib
import http.server
import os
import socket
import ssl
import struct
import sys
import threading
import time
import urllib.parse

served = []
last_request = [time.time()]
dropped = set()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    root = "."
    rate = 0

    def log_message(self, fmt, *args):
        pass

    def _send_file_body(self, data, rate):
        if not rate:
            self.wfile.write(data)
            return
        chunk = max(1, min(65536, rate // 20))
        start = time.time()
        sent = 0
        while sent < len(data):
            piece = data[sent:sent + chunk]
            self.wfile.write(piece)
            sent += len(piece)
            ahead = sent / rate - (time.time() - start)
            if ahead > 0:
                time.sleep(ahead)

    def _file(self, rel):
        path = os.path.normpath(os.path.join(self.root, urllib.parse.unquote(rel).lstrip("/")))
        if not path.startswith(os.path.normpath(self.root)) or not os.path.isfile(path):
            return None
        with open(path, "rb") as f:
            return f.read()

    def do_POST(self):
        self.do_GET()

    def do_GET(self):
        last_request[0] = time.time()
        asked = self.headers.get("Range")
        served.append(self.requestline + (" Range=" + asked if asked else ""))
        url = urllib.parse.urlsplit(self.path)
        query = urllib.parse.parse_qs(url.query)
        p = url.path
        if p == "/__shutdown":
            self._simple(200, b"bye")
            threading.Thread(target=self.server.shutdown, daemon=True).start()
            return
        if p.startswith("/status/"):
            self._simple(int(p.split("/")[2]), b"")
            return
        if p == "/echo":
            length = int(self.headers.get("Content-Length", "0") or 0)
            body = self.rfile.read(length) if length else b""
            text = (self.requestline + "\r\n" + str(self.headers)).encode("utf-8") + body
            self._simple(200, text)
            return
        if p == "/log":
            self._simple(200, ("\n".join(served) + "\n").encode())
            return
        if p.startswith("/redirect/"):
            self.send_response(302)
            self.send_header("Location", "/" + p[len("/redirect/"):])
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        if p == "/endless":
            self.send_response(200)
            self.send_header("Content-Type", "application/octet-stream")
            self.send_header("Connection", "close")
            self.end_headers()
            self.close_connection = True
            block = b"x" * 65536
            try:
                while True:
                    self.wfile.write(block)
            except OSError:
                pass
            return
        mode = None
        for prefix in ("/slow/", "/nolength/", "/reset/", "/stall/", "/dropfirst/"):
            if p.startswith(prefix):
                mode, p = prefix.strip("/"), p[len(prefix) - 1:]
        if mode == "dropfirst":
            mode = None if p in dropped else "stall"
            dropped.add(p)
        data = self._file(p)
        if data is None:
            self._simple(404, b"not found")
            return
        etag = '"' + hashlib.sha1(data).hexdigest()[:16] + '"'
        start = self._range_start(etag, len(data))
        if start is not None and mode in (None, "slow"):
            self.send_response(206)
            self.send_header("Content-Type", "application/octet-stream")
            self.send_header("ETag", etag)
            self.send_header("Content-Range", "bytes %d-%d/%d" % (start, len(data) - 1, len(data)))
            self.send_header("Content-Length", str(len(data) - start))
            self.end_headers()
            rate = int(query.get("rate", ["0"])[0]) if mode == "slow" else self.rate
            self._send_file_body(data[start:], rate)
            return
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("ETag", etag)
        if mode == "nolength":
            self.send_header("Connection", "close")
            self.end_headers()
            self.wfile.write(data)
            self.close_connection = True
            return
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        if mode == "stall":
            after = int(query.get("after", ["16"])[0])
            self.wfile.write(data[:after])
            self.wfile.flush()
            if query.get("then") == ["reset"]:
                # Time for the client to take what was sent, then the connection breaks.
                time.sleep(0.5)
                self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
                self.close_connection = True
                return
            # Silent until the client gives up (or a long time has passed).
            self.connection.settimeout(120)
            try:
                self.connection.recv(1)
            except OSError:
                pass
            self.close_connection = True
            return
        if mode == "reset":
            self.wfile.write(data[: len(data) // 2])
            self.wfile.flush()
            self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            self.close_connection = True
            return
        rate = int(query.get("rate", ["0"])[0]) if mode == "slow" else self.rate
        self._send_file_body(data, rate)

    def _range_start(self, etag, size):
        # Only the open-ended form a resuming client sends; anything else gets the whole file.
        asked = self.headers.get("Range", "")
        if not asked.startswith("bytes=") or not asked.endswith("-"):
            return None
        condition = self.headers.get("If-Range")
        if condition is not None and condition != etag:
            return None
        try:
            start = int(asked[len("bytes="):-1])
        except ValueError:
            return None
        return start if 0 <= start < size else None

    def _simple(self, code, body):
        self.send_response(code)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def handle_error(self, request, client_address):
        pass  # clients that drop or reset connections on purpose are part of the tests


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--port-file", required=True)
    ap.add_argument("--root", default=".")
    ap.add_argument("--https", nargs=2, metavar=("CERT", "KEY"))
    ap.add_argument("--rate", type=int, default=0)
    ap.add_argument("--idle", type=float, default=300)
    ap.add_argument("--port", type=int, default=0)
    a = ap.parse_args()
    Handler.root = os.path.abspath(a.root)
    Handler.rate = a.rate
    httpd = Server(("127.0.0.1", a.port), Handler)
    if a.https:
        ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        ctx.load_cert_chain(a.https[0], a.https[1])
        httpd.socket = ctx.wrap_socket(httpd.socket, server_side=True)
    tmp = a.port_file + ".tmp"
    with open(tmp, "w") as f:
        f.write(str(httpd.server_address[1]))
    os.replace(tmp, a.port_file)

    def watchdog():
        while True:
            time.sleep(0.2)
            if not os.path.exists(a.port_file) or time.time() - last_request[0] > a.idle:
                httpd.shutdown()
                return

    threading.Thread(target=watchdog, daemon=True).start()
    httpd.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
