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
import sys
import time
import urllib.parse

HERE = os.path.dirname(os.path.realpath(__file__))
PAGES = os.path.join(HERE, "pages")
sys.path.insert(0, os.path.join(HERE, "..", "pylib"))
from httpreply import reply  # noqa: E402


class Handler(http.server.BaseHTTPRequestHandler):
    server_version = "QuorvelDemo/1.0"

    def log_message(self, fmt, *args):
        sys.stderr.write("demo: " + (fmt % args) + "\n")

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
            "/downloads": ("downloads.html", "text/html; charset=utf-8"),
            "/perf": ("perf.html", "text/html; charset=utf-8"),
            "/dom": ("dom.html", "text/html; charset=utf-8"),
            "/dialogs": ("dialogs.html", "text/html; charset=utf-8"),
            "/windows": ("windows.html", "text/html; charset=utf-8"),
        }
        if path in routes:
            name, content_type = routes[path]
            reply(self, 200, self._page(name), content_type)
            return
        if path == "/export/daily-report.xls":
            self._export()
            return
        if path == "/upgrade/setup.exe":
            self._upgrade_package()
            return
        reply(self, 404, "<h1>404</h1>")

    def _export(self):
        """Today's takings as a spreadsheet the client saves where the user says."""
        rows = [("桌台", "菜品", "数量", "金额"), ("A01", "宫保鸡丁", "2", "76.00"),
                ("A01", "米饭", "4", "8.00"), ("B05", "清蒸鲈鱼", "1", "98.00")]
        body = "\r\n".join("\t".join(r) for r in rows).encode("utf-16")
        name = urllib.parse.quote("营业报表.xls")
        reply(self, 200, body, "application/vnd.ms-excel",
              [("Content-Disposition", f"attachment; filename=\"report.xls\"; filename*=UTF-8''{name}")])

    def _upgrade_package(self):
        """An upgrade offer: 8 MiB sent over a few seconds, so the progress
        dialog has something to show. Not signed: the client will not run it."""
        chunk, count = b"MZ" + bytes(64 * 1024 - 2), 128
        self.send_response(200)
        self.send_header("Content-Type", "application/x-msdownload")
        self.send_header("Content-Disposition", 'attachment; filename="setup.exe"')
        self.send_header("Content-Length", str(len(chunk) * count))
        self.end_headers()
        try:
            for _ in range(count):
                self.wfile.write(chunk)
                time.sleep(0.03)
        except OSError:
            pass  # the user cancelled the upgrade

    do_HEAD = do_GET


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--port", type=int, default=8765)
    parser.add_argument("--bind", default="127.0.0.1")
    args = parser.parse_args()
    with http.server.ThreadingHTTPServer((args.bind, args.port), Handler) as server:
        host, port = server.server_address[:2]
        print(f"http://{host}:{port}/client", flush=True)
        try:
            server.serve_forever()
        except KeyboardInterrupt:
            pass


if __name__ == "__main__":
    main()
