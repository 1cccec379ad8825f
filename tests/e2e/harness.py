"""Helpers for end-to-end tests of the real programs under Xvfb.

Every test gets its own X display with a window manager, its own HOME, a
local HTTP test server that records what it was asked, and a private copy of
the client beside its own log folder, so tests can run side by side.
"""
import contextlib
import datetime
import http.server
import json
import os
import shutil
import signal
import socketserver
import subprocess
import tempfile
import threading
import time
import unittest
import urllib.parse

BUILD_DIR = os.environ.get("QUORVEL_BUILD_DIR", os.path.join(os.path.dirname(__file__), "..", "..", "build"))


def wait_for(predicate, timeout=20.0, interval=0.05, what="condition"):
    """Polls predicate until it returns a true value, which is returned."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out after {timeout:.0f}s waiting for {what}")
        time.sleep(interval)


class Display:
    """An Xvfb server with a window manager, torn down on close."""

    def __init__(self, width=1280, height=1024, window_manager=True):
        read_fd, write_fd = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", f"{width}x{height}x24", "-nolisten", "tcp"],
            pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_fd)
        with os.fdopen(read_fd) as f:
            number = f.readline().strip()
        if not number:
            raise RuntimeError("Xvfb did not start")
        self.name = ":" + number
        self.wm = None
        if window_manager:
            self.wm = subprocess.Popen(["openbox", "--sm-disable"], env=self.env(),
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            # The manager owns the screen once it has set its check window.
            wait_for(lambda: "_NET_SUPPORTING_WM_CHECK(WINDOW)" in self.run(["xprop", "-root"]).stdout,
                     what="window manager")

    def env(self, **extra):
        env = dict(os.environ)
        env.update({"DISPLAY": self.name, "NO_AT_BRIDGE": "1", "GSETTINGS_BACKEND": "memory",
                    "DBUS_SESSION_BUS_ADDRESS": "disabled:", "GTK_A11Y": "none"})
        env.update(extra)
        return env

    def run(self, args, **kwargs):
        return subprocess.run(args, env=self.env(), capture_output=True, text=True, **kwargs)

    def windows(self):
        """(id, title) of every managed top-level window."""
        out = self.run(["wmctrl", "-l"]).stdout
        result = []
        for line in out.splitlines():
            parts = line.split(None, 3)
            if len(parts) >= 3:
                result.append((parts[0], parts[3] if len(parts) > 3 else ""))
        return result

    def window(self, title, timeout=20.0):
        return wait_for(lambda: next((w for w, t in self.windows() if t == title), None), timeout,
                        what=f"window {title!r}")

    def prop(self, window_id, name):
        return self.run(["xprop", "-id", window_id, name]).stdout

    def close_window(self, window_id):
        """Asks the window to close the way its close box does."""
        self.run(["wmctrl", "-i", "-c", window_id])

    def key(self, window_id, *keys):
        self.run(["xdotool", "windowactivate", "--sync", str(int(window_id, 16)), "key", *keys])

    def screenshot(self, path, window_id=None):
        self.run(["import", "-window", window_id or "root", path])

    def close(self):
        for p in (self.wm, self.xvfb):
            if p and p.poll() is None:
                p.terminate()
                try:
                    p.wait(5)
                except subprocess.TimeoutExpired:
                    p.kill()


def send_body(handler, data, content_type="text/html; charset=utf-8", status=200, headers=()):
    """Answers a request with data (str or bytes), never cached."""
    data = data.encode("utf-8") if isinstance(data, str) else data
    handler.send_response(status)
    handler.send_header("Content-Type", content_type)
    handler.send_header("Content-Length", str(len(data)))
    handler.send_header("Cache-Control", "no-store")
    for name, value in headers:
        handler.send_header(name, value)
    handler.end_headers()
    handler.wfile.write(data)


def serve_http(handler_class, port=0):
    """Serves handler_class on a loopback port (0: a free one) from a daemon thread."""
    class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
        daemon_threads = True

    httpd = Server(("127.0.0.1", port), handler_class)
    threading.Thread(target=httpd.serve_forever, daemon=True).start()
    return httpd


def process_tree(root):
    """root and all its live descendants, from /proc."""
    children = {}
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open(f"/proc/{name}/stat", "rb") as f:
                stat = f.read()
        except OSError:
            continue
        # The name field is in parentheses and may itself hold spaces or ')'.
        ppid = int(stat[stat.rfind(b")") + 2:].split()[1])
        children.setdefault(ppid, []).append(int(name))
    found, todo = [], [root]
    while todo:
        pid = todo.pop()
        found.append(pid)
        todo.extend(children.get(pid, ()))
    return found


def status_kib(pid, key="VmRSS:"):
    """A kB figure from /proc/<pid>/status; 0 when the process is gone."""
    try:
        with open(f"/proc/{pid}/status") as f:
            return next((int(line.split()[1]) for line in f if line.startswith(key)), 0)
    except (OSError, ValueError, IndexError):
        return 0


def tree_rss_kib(root):
    return sum(status_kib(pid) for pid in process_tree(root))


class TestServer:
    """A local web service whose pages the test sets and whose requests it records."""

    def __init__(self, port=0):
        self.pages = {}
        self.requests = []
        self.reports = []
        self.lock = threading.Lock()
        server = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def _record(self, body=b""):
                with server.lock:
                    server.requests.append({"method": self.command, "path": self.path,
                                            "headers": dict(self.headers.items()), "body": body})

            def do_GET(self):
                self._record()
                route = urllib.parse.urlsplit(self.path).path
                page = server.pages.get(route)
                if page is None:
                    self.send_error(404)
                    return
                status, content_type, body = page
                send_body(self, body, content_type, status)

            def do_POST(self):
                body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
                self._record(body)
                if urllib.parse.urlsplit(self.path).path == "/report":
                    with server.lock:
                        server.reports.append(json.loads(body.decode("utf-8") or "null"))
                self.send_response(204)
                self.send_header("Access-Control-Allow-Origin", "*")
                self.end_headers()

        self.httpd = serve_http(Handler, port)
        self.port = self.httpd.server_address[1]

    def url(self, path):
        return f"http://127.0.0.1:{self.port}{path}"

    def page(self, path, html, status=200, content_type="text/html; charset=utf-8"):
        self.pages[path] = (status, content_type, html)

    def paths(self):
        with self.lock:
            return [r["path"] for r in self.requests]

    def wait_report(self, predicate=lambda r: True, timeout=20.0):
        def find():
            with self.lock:
                return next((r for r in self.reports if predicate(r)), None)
        return wait_for(find, timeout, what="a report from the page")

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()


# A page script that sends a JSON report back to the test server.
REPORT_JS = """
function report(value) {
  var x = new XMLHttpRequest();
  x.open('POST', '/report', true);
  x.send(JSON.stringify(value));
}
"""


def free_port():
    import socket
    with contextlib.closing(socket.socket()) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Client:
    """A private copy of the client (with its log folder) started on a display."""

    def __init__(self, display, args, log_folder=True):
        self.root = tempfile.mkdtemp(prefix="quorvel-e2e-")
        self.home = os.path.join(self.root, "home")
        os.makedirs(self.home)
        self.dir = os.path.join(self.root, "app")
        os.makedirs(self.dir)
        for name in ("quorvel-client", "libquorvel-renderer.so"):
            shutil.copy2(os.path.join(BUILD_DIR, name), self.dir)
        if log_folder:
            os.makedirs(os.path.join(self.dir, "log"))
        self.display = display
        self.args = args
        self.proc = None
        self.output = None

    def start(self, **env):
        self.output = open(os.path.join(self.root, "output.txt"), "w")
        env.setdefault("XDG_RUNTIME_DIR", self.home)
        self.proc = subprocess.Popen([os.path.join(self.dir, "quorvel-client"), *self.args],
                                     env=self.display.env(HOME=self.home, **env), cwd=self.root,
                                     stdout=self.output, stderr=subprocess.STDOUT)
        return self

    def running(self):
        return self.proc is not None and self.proc.poll() is None

    def wait_exit(self, timeout=20.0):
        return self.proc.wait(timeout)

    def children(self):
        out = subprocess.run(["pgrep", "-P", str(self.proc.pid)], capture_output=True, text=True).stdout
        pids = [int(p) for p in out.split()]
        named = {}
        for pid in pids:
            try:
                with open(f"/proc/{pid}/comm") as f:
                    named[pid] = f.read().strip()
            except OSError:
                pass
        return named

    def web_processes(self):
        return [pid for pid, name in self.children().items() if name.startswith("WebKitWebProces")]

    def log_path(self, day=None):
        day = day or datetime.date.today()
        return os.path.join(self.dir, "log", f"log{day.year}{day.month:02d}{day.day:02d}.txt")

    def log_text(self):
        try:
            with open(self.log_path(), "rb") as f:
                return f.read().decode("utf-8", "replace")
        except OSError:
            return ""

    def output_text(self):
        with open(os.path.join(self.root, "output.txt"), errors="replace") as f:
            return f.read()

    def stop(self):
        if self.proc and self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(5)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        if self.output:
            self.output.close()
        shutil.rmtree(self.root, ignore_errors=True)


TITLE = "Quorvel餐饮管理系统 (版本2.2.1)"


class ClientTestCase(unittest.TestCase):
    """A display, a test server and the clients a test starts, all torn down after it."""

    def setUp(self):
        self.display = Display()
        self.server = TestServer()
        self.clients = []

    def tearDown(self):
        for c in self.clients:
            c.stop()
        self.server.close()
        self.display.close()

    def new_client(self, *args, log_folder=True):
        """A client not started yet, stopped with the test."""
        client = Client(self.display, list(args), log_folder=log_folder)
        self.clients.append(client)
        return client

    def start(self, *args, log_folder=True, **env):
        return self.new_client(*args, log_folder=log_folder).start(**env)

    def start_on(self, path, html, *extra):
        self.server.page(path, html)
        return self.start("--url=" + self.server.url(path), *extra)
