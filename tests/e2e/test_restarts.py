"""A client that runs all day: restarts keep the login, the service comes
back by itself after an outage."""
import os
import select
import signal
import socket
import sqlite3
import stat
import subprocess
import sys
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from harness import BUILD_DIR, REPORT_JS, ClientTestCase, TestServer, bound, free_port, spawn, wait_for  # noqa: E402
from desktop_session import SessionBus  # noqa: E402

PAGE = "<script>" + REPORT_JS + "report({loaded: location.pathname});</script>"


class SessionCookies(ClientTestCase):
    def setUp(self):
        super().setUp()
        # The service logs in with a session cookie (no expiry) and keeps
        # a preference with one that has an expiry.
        self.server.page("/login", PAGE, headers=(("Set-Cookie", "sid=s1; Path=/; HttpOnly"),
                                                   ("Set-Cookie", "keep=p1; Path=/; Max-Age=3600")))
        self.server.page("/logout", PAGE, headers=(("Set-Cookie", "sid=; Path=/; Max-Age=0"),))
        self.server.page("/home", PAGE)
        self.client = self.new_client("--url=" + self.server.url("/login"))
        self.store = os.path.join(self.client.home, "data", "quorvel", "CEFDATA")

    def run_client(self, path):
        """Starts the client on path (the same HOME each time); the Cookie header of its first request there."""
        with self.server.lock:
            self.server.requests.clear()
            self.server.reports.clear()
        self.client.argv[1:] = ["--url=" + self.server.url(path)]
        self.client.start(XDG_DATA_HOME=os.path.join(self.client.home, "data"))
        self.server.wait_report(lambda r: r.get("loaded") == path)
        with self.server.lock:
            first = next(r for r in self.server.requests if r["path"].split("?")[0] == path)
        return first["headers"].get("Cookie", "")

    def session_file(self):
        try:
            with open(os.path.join(self.store, "session-cookies")) as f:
                return f.read()
        except OSError:
            return ""

    def persistent_names(self):
        try:
            with sqlite3.connect(f"file:{os.path.join(self.store, 'cookies.sqlite')}?mode=ro", uri=True) as db:
                return {row[0] for row in db.execute("SELECT name FROM moz_cookies")}
        except sqlite3.Error:
            return set()

    def close(self):
        self.client.proc.send_signal(signal.SIGTERM)
        self.assertEqual(self.client.wait_exit(), 0)

    def kill(self):
        self.client.proc.kill()
        self.client.proc.wait()

    def test_login_survives_close_and_kill_and_a_logout_stays(self):
        self.run_client("/login")
        # Saved on the change itself, not at closing time.
        wait_for(lambda: "sid" in self.session_file() and "keep" in self.persistent_names(),
                 what="both cookies on disk")
        self.kill()
        for how in ("after kill -9", "after closing"):
            with self.subTest(how):
                cookie = self.run_client("/home")
                self.assertIn("sid=s1", cookie)
                self.assertIn("keep=p1", cookie)
                # Still a session cookie: never moved into the store of those with an expiry.
                self.assertNotIn("sid", self.persistent_names())
                self.close()
        self.assertEqual(stat.S_IMODE(os.stat(os.path.join(self.store, "session-cookies")).st_mode), 0o600)
        self.assertEqual(stat.S_IMODE(os.stat(self.store).st_mode), 0o700)

        self.run_client("/logout")
        wait_for(lambda: "sid" not in self.session_file(), what="the deleted cookie gone from disk")
        self.kill()
        cookie = self.run_client("/home")
        self.assertNotIn("sid", cookie)
        self.assertIn("keep=p1", cookie)


class Refusing:
    """A service that is down: it takes each connection, notes when and the
    request line of each request, and drops it unanswered."""

    def __init__(self, port):
        self.seen = []  # (monotonic time, request line)
        self.sock = socket.create_server(("127.0.0.1", port))
        self.sock.settimeout(0.2)
        self.stopping = False
        self.thread = threading.Thread(target=self._serve, daemon=True)
        self.thread.start()

    def _serve(self):
        while not self.stopping:
            try:
                conn, _ = self.sock.accept()
            except socket.timeout:
                continue
            with conn:
                conn.settimeout(5)
                try:
                    line = conn.makefile("rb").readline().decode("latin-1").strip()
                except OSError:
                    line = ""
            # The engine may open a connection it then closes unused (a
            # second one beside a load): only requests count.
            if line:
                self.seen.append((time.monotonic(), line))

    def close(self):
        self.stopping = True
        self.thread.join()
        self.sock.close()


class ErrorPageRetry(ClientTestCase):
    FIRST_MS = 500

    def test_service_back_without_a_click(self):
        port = free_port()
        down = Refusing(port)
        self.addCleanup(down.close)
        client = self.start(f"--url=http://127.0.0.1:{port}/start", QUORVEL_ERROR_RETRY_MS=str(self.FIRST_MS))
        # The first load and three retries, each one refused.
        wait_for(lambda: len(down.seen) >= 4, what="three retries of the error page")
        down.close()
        self.assertTrue(down.seen[0][1].startswith("GET /start"), down.seen)
        # A retry asks the server before it navigates: nothing on screen
        # changes while the service is down.
        self.assertTrue(all(line.startswith("HEAD /start") for _, line in down.seen[1:4]), down.seen)
        # Each wait at least doubles the one before (a loaded machine only makes them longer).
        gaps = [b[0] - a[0] for a, b in zip(down.seen[1:4], down.seen[2:4])]
        for step, gap in enumerate(gaps, 1):
            self.assertGreaterEqual(gap, self.FIRST_MS / 1000 * 2 ** step * 0.95, gaps)

        server = TestServer(port)
        self.addCleanup(server.close)
        server.page("/start", "<script>" + REPORT_JS + "report({history: history.length});</script>")
        # Back by itself, in place of the error page: no entry per retry.
        self.assertEqual(server.wait_report()["history"], 1)
        self.assertTrue(client.running())

    def test_service_back_as_soon_as_the_network_monitor_says_so(self):
        # The back-off is an hour here: only the network monitor's word can
        # bring the page back within the test.
        bus = SessionBus()
        self.addCleanup(bus.close)
        portal = NetworkPortal(self, bus, available=False)
        port = free_port()
        down = Refusing(port)
        self.addCleanup(down.close)
        client = self.start(f"--url=http://127.0.0.1:{port}/start", QUORVEL_ERROR_RETRY_MS=str(3600 * 1000),
                            DBUS_SESSION_BUS_ADDRESS=bus.address, **NetworkPortal.ENV)
        # The error page is loaded (and its script listening) once the loading dialog has gone.
        client.wait_start_loaded()
        down.close()
        # The first load only: no retry meanwhile.
        self.assertEqual(len(down.seen), 1, down.seen)
        self.assertTrue(down.seen[0][1].startswith("GET /start"), down.seen)

        server = TestServer(port)
        self.addCleanup(server.close)
        server.page("/start", "<script>" + REPORT_JS + "report({history: history.length});</script>")
        portal.set_available(True)
        self.assertEqual(server.wait_report()["history"], 1)
        self.assertTrue(client.running())


class NetworkPortal:
    """The desktop portal's network monitor on a bus, which GIO's network
    monitor follows in a program started with ENV: the network taken away
    and given back without touching the machine's."""

    PROGRAM = os.path.join(BUILD_DIR, "tests", "e2e", "quorvel_e2e_network_portal")
    # GTK_USE_PORTAL is GLib 2.74's switch for portals, GIO_USE_PORTALS later
    # ones'; with portals on, GIO would also ask the portal for proxies,
    # which this one does not offer.
    ENV = {"GIO_USE_NETWORK_MONITOR": "portal", "GTK_USE_PORTAL": "1", "GIO_USE_PORTALS": "1",
           "GIO_USE_PROXY_RESOLVER": "dummy"}

    def __init__(self, test, bus, available):
        self.proc = spawn([self.PROGRAM, "1" if available else "0"],
                          env=dict(os.environ, DBUS_SESSION_BUS_ADDRESS=bus.address),
                          stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        test.addCleanup(self.close)
        self.expect("ready")

    def expect(self, line):
        ready = select.select([self.proc.stdout], [], [], bound())[0]
        got = self.proc.stdout.readline().strip() if ready else ""
        if got != line:
            raise AssertionError(f"the network portal said {got!r}, not {line!r}")

    def set_available(self, available):
        value = 1 if available else 0
        self.proc.stdin.write(f"available {value}\n")
        self.proc.stdin.flush()
        self.expect(f"changed {value}")

    def close(self):
        self.proc.stdin.close()
        self.proc.wait(bound(30))
        self.proc.stdout.close()


if __name__ == "__main__":
    unittest.main()
