"""The dialog and window test pages in the real client, at the addresses the
client was built with (QUORVEL_DIALOG_TEST_URL, QUORVEL_WINDOW_TEST_URL)."""
import json
import os
import re
import subprocess
import sys
import unittest
import urllib.parse

sys.path.insert(0, os.path.dirname(__file__))
from harness import BUILD_DIR, REPORT_JS, TITLE, ClientTestCase, TestServer, wait_for  # noqa: E402

DIALOG_URL = os.environ.get("QUORVEL_DIALOG_TEST_URL", "http://127.0.0.1:8765/dialogs")
WINDOW_URL = os.environ.get("QUORVEL_WINDOW_TEST_URL", "http://127.0.0.1:8765/windows")


class TestPageCase(ClientTestCase):
    """The test server listens where the client expects the page under test."""
    page_url = None

    def setUp(self):
        super().setUp()
        self.server.close()
        port = urllib.parse.urlsplit(self.page_url).port or 80
        # The same port in every build tree: their tests take turns. Another
        # program (a demo) may still hold it a moment.
        self.hold_port(port, "tcp")

        def bind():
            try:
                return TestServer(port)
            except OSError:
                return None
        self.server = self.wait_for(bind, timeout=30, what=f"port {port} of the test pages to be free (a demo?)")
        self.addCleanup(self.server.close)
        self.server.context = self.seen

    def start_page(self, html):
        path = urllib.parse.urlsplit(self.page_url).path
        self.server.page(path, "<meta charset='utf-8'><script>" + REPORT_JS + "</script>" + html)
        client = self.start("--url=" + self.page_url)
        window = self.display.window(TITLE)
        self.server.wait_report(lambda r: r == "ready")
        return client, window


DIALOG_PAGE = """<script>
['DialogTest.FileOpen', 'DialogTest.FileSave'].forEach(function (n) {
  app.setMessageCallback(n, function (name, args) { report({name: name, paths: args[0]}); return true; });
});
report('ready');
</script>"""


class DialogPage(TestPageCase):
    page_url = DIALOG_URL

    def open_chooser(self, message, title):
        # The page asks; the chooser is a window of its own with the request's title.
        self.server.page("/ask", message)
        return self.display.window(title)

    def test_open_dialog_hands_back_the_chosen_file(self):
        client, _ = self.start_page(DIALOG_PAGE + """<script>
          (function poll() { fetch('/ask').then(function (r) { return r.ok ? r.text() : ''; })
            .then(function (name) { if (name) app.sendMessage(name); else setTimeout(poll, 100); }); })();
        </script>""")
        chosen = os.path.join(client.home, "今天的 notes.log")
        with open(chosen, "w") as f:
            f.write("x\n")
        chooser = self.open_chooser("DialogTest.FileOpen", "My Open Dialog")
        # As a person would: open the location field, type the file's
        # location and confirm once Open is enabled again (a moment after the
        # typing; until then the key does nothing). The field opens at its
        # key, before the next.
        self.display.run(["xdotool", "windowactivate", "--sync", str(int(chooser, 16))])
        self.display.run(["xdotool", "key", "--clearmodifiers", "ctrl+l"])
        self.display.type(chosen)
        # Kept after the test (in the build folder): when Open never lights,
        # the last picture shows what the field holds.
        shot = os.path.join(BUILD_DIR, "open-dialog-last.png")

        def open_enabled():
            # The darkest pixel of the bottom right corner: Open's label, grey while disabled.
            self.display.screenshot(shot, chooser)
            darkest = subprocess.run(["convert", shot, "-gravity", "SouthEast", "-crop", "90x40+0+5", "+repage",
                                      "-colorspace", "Gray", "-format", "%[fx:minima.intensity]", "info:"],
                                     capture_output=True, text=True).stdout
            return float(darkest or 1) < 0.35
        self.wait_for(open_enabled, what=f"the Open button enabled (last seen: {shot})")
        self.display.run(["xdotool", "key", "Return"])
        report = self.server.wait_report(lambda r: isinstance(r, dict))
        self.assertEqual(report, {"name": "DialogTest.FileOpen", "paths": [chosen]})
        wait_for(lambda: not any(t == "My Open Dialog" for _, t in self.display.windows()), what="the chooser to close")

    def test_cancelled_save_dialog_hands_back_an_empty_list(self):
        self.start_page(DIALOG_PAGE + """<script>
          (function poll() { fetch('/ask').then(function (r) { return r.ok ? r.text() : ''; })
            .then(function (name) { if (name) app.sendMessage(name); else setTimeout(poll, 100); }); })();
        </script>""")
        chooser = self.open_chooser("DialogTest.FileSave", "My Save Dialog")
        self.display.key(chooser, "Escape")
        report = self.server.wait_report(lambda r: isinstance(r, dict))
        self.assertEqual(report, {"name": "DialogTest.FileSave", "paths": []})


# Runs the commands the test posts at /next, one at a time, and reports each.
WINDOW_PAGE = """<script>
var last = 0;
(function poll() {
  fetch('/next').then(function (r) { return r.ok ? r.json() : null; }).then(function (c) {
    if (c && c.id > last) {
      last = c.id;
      app.sendMessage(c.name, c.args || []);
      report({done: c.id});
    }
    setTimeout(poll, 50);
  }, function () { setTimeout(poll, 50); });
})();
report('ready');
</script>"""


class WindowPage(TestPageCase):
    page_url = WINDOW_URL

    def setUp(self):
        super().setUp()
        self.step = 0

    def send(self, name, *args):
        self.step += 1
        step = self.step
        self.server.page("/next", json.dumps({"id": step, "name": name, "args": list(args)}),
                         content_type="application/json")
        self.server.wait_report(lambda r: r == {"done": step})

    def state(self, window):
        return self.display.prop(window, "_NET_WM_STATE")

    def frame(self, window):
        """(x, y, width, height) of the window with the manager's frame, in screen pixels."""
        out = self.display.run(["xwininfo", "-id", window]).stdout
        value = lambda key: int(re.search(key + r":\s+(-?\d+)", out).group(1))
        extents = self.display.prop(window, "_NET_FRAME_EXTENTS")
        left, right, top, bottom = [int(n) for n in re.findall(r"\d+", extents.split("=", 1)[1])]
        return (value("Absolute upper-left X") - left, value("Absolute upper-left Y") - top,
                value("Width") + left + right, value("Height") + top + bottom)

    def wait_state(self, window, maximized=None, hidden=None):
        def matches():
            s = self.state(window)
            ok = True
            if maximized is not None:
                ok &= ("_NET_WM_STATE_MAXIMIZED_VERT" in s and "_NET_WM_STATE_MAXIMIZED_HORZ" in s) == maximized
            if hidden is not None:
                ok &= ("_NET_WM_STATE_HIDDEN" in s) == hidden
            return ok
        wait_for(matches, 10, what=f"maximized={maximized} hidden={hidden}, last {self.state(window)!r}")

    def test_maximize_toggles_restore_restores_minimize_toggles(self):
        _, window = self.start_page(WINDOW_PAGE)
        self.wait_state(window, maximized=True)  # the client starts maximized
        self.send("WindowTest.Maximize")
        self.wait_state(window, maximized=False)
        self.send("WindowTest.Maximize")
        self.wait_state(window, maximized=True)
        self.send("WindowTest.Restore")
        self.wait_state(window, maximized=False)
        # Already normal, it stays so: the window manager has handled the
        # second restore by the time it has handled the minimize after it.
        self.send("WindowTest.Restore")
        self.send("WindowTest.Minimize")
        self.wait_state(window, maximized=False, hidden=True)
        wait_for(lambda: "Iconic" in self.display.prop(window, "WM_STATE"), 10, what="WM_STATE Iconic")
        self.send("WindowTest.Minimize")  # a minimized window comes back
        self.wait_state(window, hidden=False)
        wait_for(lambda: "Normal" in self.display.prop(window, "WM_STATE"), 10, what="WM_STATE Normal")

    def test_position_places_and_fits_the_window(self):
        _, window = self.start_page(WINDOW_PAGE)
        self.wait_state(window, maximized=True)
        # Maximized: restored into the asked rectangle, frame included.
        self.send("WindowTest.Position", 40, 60, 700, 500)
        self.wait_state(window, maximized=False)
        wait_for(lambda: self.frame(window) == (40, 60, 700, 500), 10, what=f"(40, 60, 700, 500), have {self.frame(window)}")
        # In place, counted from the work area: the whole 1280x1024 screen here.
        self.send("WindowTest.Position", 300, 200, 640, 480)
        wait_for(lambda: self.frame(window) == (300, 200, 640, 480), 10, what=f"(300, 200, 640, 480), have {self.frame(window)}")
        # Past the bottom right and too small: at least 100x100, pulled in.
        self.send("WindowTest.Position", 5000, 5000, 20, 30)
        wait_for(lambda: self.frame(window) == (1180, 924, 100, 100), 10, what=f"(1180, 924, 100, 100), have {self.frame(window)}")

if __name__ == "__main__":
    unittest.main()
