"""A client that runs all day: restarts keep the login."""
import os
import signal
import sqlite3
import stat
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from harness import REPORT_JS, ClientTestCase, wait_for  # noqa: E402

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


if __name__ == "__main__":
    unittest.main()
