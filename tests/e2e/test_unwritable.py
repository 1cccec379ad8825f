"""A client that cannot write where it keeps things, or is given bad switch
values, still runs and says so once."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from harness import BUILD_DIR, REPORT_JS, TITLE, ClientTestCase  # noqa: E402

DIALOG_PROBE = os.path.join(BUILD_DIR, "tests", "e2e", "libquorvel_e2e_dialog_probe.so")
PAGE = "<script>" + REPORT_JS + "report({loaded: true});</script>"


def file_at(path):
    """A file where a folder should be (root ignores permission bits)."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write("not a folder")


class Unwritable(ClientTestCase):
    def boxes(self, log):
        try:
            with open(log, encoding="utf-8") as f:
                return [tuple(r.split("\x1f", 1)) for r in f.read().split("\x1e")[:-1]]
        except FileNotFoundError:
            return []

    def run_client(self, *args, places=()):
        """Starts a client (args: text, or a function of the client) with files
        at places (functions of the client) first; (client, its box log) once
        its page has loaded."""
        self.assertTrue(os.path.exists(DIALOG_PROBE), f"{DIALOG_PROBE} is not built")
        with self.server.lock:
            self.server.reports.clear()
        self.server.page("/client", PAGE)
        # Without a log folder beside it: no logs, by choice, and no box.
        client = self.new_client("--url=" + self.server.url("/client"), log_folder=False)
        client.argv += [arg(client) if callable(arg) else arg for arg in args]
        client.separate_stderr = True
        for place in places:
            file_at(place(client))
        log = os.path.join(client.root, "dialogs.txt")
        client.start(LD_PRELOAD=DIALOG_PROBE, QUORVEL_E2E_DIALOG_LOG=log)
        self.server.wait_report(lambda r: r.get("loaded"))
        return client, log

    def test_every_place_named_once_and_the_page_still_loads(self):
        # Where each is, and how the client names it.
        places = {
            "/app/log": lambda c: os.path.join(c.dir, "log"),
            "/app/qvdesk.ini": lambda c: os.path.join(c.dir, "qvdesk.ini", "x"),  # a folder where the file should be
            "/quorvel/CEFDATA": lambda c: os.path.join(c.home, ".local", "share", "quorvel", "CEFDATA"),
            "/cache-file": lambda c: os.path.join(c.root, "cache-file"),
        }
        client, log = self.run_client(lambda c: "--cache-path=" + os.path.join(c.root, "cache-file"),
                                      places=places.values())
        # One box for all of them.
        box = self.display.window("提示")
        self.assertEqual(len(self.boxes(log)), 1, self.boxes(log))
        caption, text = self.boxes(log)[0]
        self.assertEqual(caption, "提示")
        lines = [line for line in client.error_text().splitlines() if "cannot write to" in line]
        for name in places:
            with self.subTest(name):
                self.assertEqual(sum(name + ":" in line for line in lines), 1, lines)
                self.assertIn(name + "（", text)
        self.assertEqual(len(lines), len(places), lines)
        self.display.close_window(box)
        self.display.window(TITLE)
        self.assertTrue(client.running())

    def test_writable_places_no_box(self):
        # The box is shown as the main loop starts, before any page could
        # load: a page that loaded without one had none.
        client, log = self.run_client()
        self.assertEqual(self.boxes(log), [])
        self.assertNotIn("cannot write to", client.error_text())

    def test_bad_switch_values_one_line_each(self):
        cases = [("--remote-inspector-port=abc", "remote-inspector-port=abc "),
                 ("--cache-path=", "--cache-path ignored")]
        client, _ = self.run_client(*(arg for arg, _ in cases))
        errors = client.error_text().splitlines()
        for arg, text in cases:
            with self.subTest(arg):
                self.assertEqual(sum(text in line and "ignored" in line for line in errors), 1, errors)
        self.assertTrue(client.running())


if __name__ == "__main__":
    unittest.main()
