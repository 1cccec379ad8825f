#!/usr/bin/env python3
"""A small stand-in for the vendor's web service, for trying the client out.

    demo/server.py [--port N] [--bind 127.0.0.1]

Serves the client page at /client and prints the address it listens on.
The test pages (/perf, /dom, /dialogs, /windows) are linked from it; the
client answers the dialog and window test pages only at the addresses it was
built with, by default on this server's default port.
"""
import argparse
import http.server
import os
import socketserver
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
PAGES = os.path.join(HERE, "pages")


class Handler(http.server.BaseHTTPRequestHandler):
    server_version = "QuorvelDemo/1.0"

    def log_message(self, fmt, *args):
        sys.stderr.write("demo: " + (fmt % args) + "\n")

    def _send(self, status, body, content_type="text/html; charset=utf-8", headers=()):
        data = body if isinstance(body, bytes) else body.encode("utf-8")
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(data)))
        self.send_header("Cache-Control", "no-store")
        for name, value in headers:
            self.send_header(name, value)
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(data)

    def _page(self, name):
        with open(os.path.join(PAGES, name), "rb") as f:
            return f.read()

    def do_GET(self):
        path = self.path.split("?", 1)[0]
        routes = {
            "/": ("client.html", "text/html; charset=utf-8"),
            "/client": ("client.html", "text/html; charset=utf-8"),
            "/client.js": ("client.js", "application/javascript; charset=utf-8"),
            "/callerid.js": ("callerid.js", "application/javascript; charset=utf-8"),
            "/style.css": ("style.css", "text/css; charset=utf-8"),
            "/perf": ("perf.html", "text/html; charset=utf-8"),
            "/dom": ("dom.html", "text/html; charset=utf-8"),
            "/dialogs": ("dialogs.html", "text/html; charset=utf-8"),
            "/windows": ("windows.html", "text/html; charset=utf-8"),
        }
        if path in routes:
            name, content_type = routes[path]
            self._send(200, self._page(name), content_type)
            return
        self._send(404, "<h1>404</h1>")

    do_HEAD = do_GET


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--port", type=int, default=8765)
    parser.add_argument("--bind", default="127.0.0.1")
    args = parser.parse_args()
    with Server((args.bind, args.port), Handler) as server:
        host, port = server.server_address[:2]
        print(f"http://{host}:{port}/client", flush=True)
        try:
            server.serve_forever()
        except KeyboardInterrupt:
            pass


if __name__ == "__main__":
    main()
