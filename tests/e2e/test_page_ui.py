"""The real client's page UI under Xvfb: script dialogs, F5, the developer
tools, the context menu, drags and location requests."""
import os
import pathlib
import re
import shutil
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from harness import BUILD_DIR, REPORT_JS, TITLE, ClientTestCase, TestServer, require_tools  # noqa: E402

DIALOG_PROBE = os.path.join(BUILD_DIR, "tests", "e2e", "libquorvel_e2e_dialog_probe.so")
DRAG_SOURCE = os.path.join(BUILD_DIR, "tests", "e2e", "quorvel_e2e_drag_source")
START = "/client?version=2.2.1"
TOOLS = "开发者工具"

# Each step reports before and after its dialog, so a test sees when the page
# goes on.
class PageUiTestCase(ClientTestCase):
    def setUp(self):
        require_tools("xdotool", "xwininfo")
        super().setUp()


DIALOGS = "<!DOCTYPE html><meta charset='utf-8'><title>dialogs</title><script>" + REPORT_JS + """
var steps = {
  alert: function () { return alert('订单已保存\\n请核对'); },
  confirm: function () { return confirm('删除这张订单?'); },
  prompt: function () { return prompt('桌号', '12'); },
};
function poll() {
  var x = new XMLHttpRequest();
  x.open('GET', '/step', true);
  x.onloadend = function () {
    var name = x.responseText;
    if (steps[name]) {
      report({before: name});
      var value = steps[name]();
      report({after: name, value: value === undefined ? 'undefined' : value});
    } else {
      setTimeout(poll, 50);
    }
  };
  x.send();
}
poll();
</script>"""


class ScriptDialogs(PageUiTestCase):
    def setUp(self):
        super().setUp()
        self.server.page("/client", DIALOGS)
        self.dialog_log = None

    def start_dialogs(self, step):
        self.assertTrue(os.path.exists(DIALOG_PROBE), f"{DIALOG_PROBE} is not built")
        self.server.page("/step", step, content_type="text/plain")
        client = self.new_client("--url=" + self.server.url("/client"))
        self.dialog_log = os.path.join(client.root, "dialogs.txt")
        client.start(LD_PRELOAD=DIALOG_PROBE, QUORVEL_E2E_DIALOG_LOG=self.dialog_log)
        self.server.wait_report(lambda r: r.get("before") == step)
        return client

    def boxes(self):
        """(caption, text) of every message box shown so far."""
        try:
            with open(self.dialog_log, encoding="utf-8") as f:
                return [tuple(r.split("\x1f", 1)) for r in f.read().split("\x1e")[:-1]]
        except FileNotFoundError:
            return []

    def after(self, step):
        with self.server.lock:
            return next((r for r in self.server.reports if r.get("after") == step), None)

    def box_window(self, caption):
        """The box's window, once it is the one owned by the main window."""
        box = self.display.window(caption)
        main = int(self.display.window(TITLE), 16)
        owner = re.search(r"window id # (0x[0-9a-f]+)", self.display.prop(box, "WM_TRANSIENT_FOR"))
        self.assertTrue(owner and int(owner.group(1), 16) == main, "the box is not owned by the main window")
        return box

    def test_alert_box_and_the_page_waits_for_it(self):
        self.start_dialogs("alert")
        box = self.box_window("提示")
        self.assertEqual(self.boxes(), [("提示", "订单已保存\n请核对")])
        time.sleep(1)
        self.assertIsNone(self.after("alert"), "the page went on before the box was closed")
        self.display.key(box, "Return")
        self.assertEqual(self.server.wait_report(lambda r: r.get("after") == "alert")["value"], "undefined")

    def test_confirm_answers(self):
        # OK, the Cancel button (its mnemonic), Esc, and the close box.
        for keys, expected in (("Return", True), ("alt+c", False), ("Escape", False), (None, False)):
            with self.subTest(keys=keys):
                self.server.reports.clear()
                client = self.start_dialogs("confirm")
                box = self.box_window("提示")
                self.assertEqual(self.boxes(), [("提示", "删除这张订单?")])
                if keys:
                    self.display.key(box, keys)
                else:
                    self.display.close_window(box)
                self.assertIs(self.server.wait_report(lambda r: r.get("after") == "confirm")["value"], expected)
                client.stop()

    def test_prompt_shows_the_not_supported_box_and_gets_no_text(self):
        self.start_dialogs("prompt")
        box = self.box_window("输入框")
        self.assertEqual(self.boxes(), [("输入框", "输入框，不支持...")])
        time.sleep(1)
        self.assertIsNone(self.after("prompt"))
        self.display.key(box, "Return")
        # This engine answers a prompt without text with null.
        self.assertIsNone(self.server.wait_report(lambda r: r.get("after") == "prompt")["value"])


KEYS = "<!DOCTYPE html><meta charset='utf-8'><title>keys</title><script>" + REPORT_JS + """
document.addEventListener('keydown', function (e) { report({key: e.key, repeat: e.repeat}); });
report({loaded: true});
</script><p>keys</p>"""


def tools_windows(display):
    return [w for w, t in display.windows() if t.startswith(TOOLS)]


class Keys(PageUiTestCase):
    def start_keys(self):
        client = self.start_on("/client", KEYS)
        win = self.display.window(TITLE)
        self.server.wait_report(lambda r: r.get("loaded"))
        return client, win

    def loads(self):
        return self.server.paths().count(START)

    def test_f5_reloads_once_per_press_and_the_page_sees_the_key(self):
        client, win = self.start_keys()
        for keys in ("F5", "shift+F5", "ctrl+F5"):
            with self.subTest(keys=keys):
                before = self.loads()
                self.display.key(win, keys)
                self.wait_for(lambda: self.loads() == before + 1, what=f"the page loaded again after {keys}")
                self.server.wait_report(lambda r: r.get("loaded"))
        # Held down, the key repeats, and the page sees the repeats; one reload.
        before = self.loads()
        self.server.reports.clear()
        self.display.run(["xdotool", "keydown", "F5"])
        try:
            self.server.wait_report(lambda r: r.get("key") == "F5" and r.get("repeat"))
            self.wait_for(lambda: sum(1 for r in self.server.reports if r.get("repeat")) >= 5, what="repeats")
        finally:
            self.display.run(["xdotool", "keyup", "F5"])
        time.sleep(1)
        self.assertEqual(self.loads(), before + 1)
        self.assertTrue(client.running())

    def test_ctrl_shift_f12_opens_the_tools_once(self):
        client, win = self.start_keys()
        for keys in ("F12", "ctrl+F12", "shift+F12", "ctrl+alt+shift+F12"):
            self.display.key(win, keys)
        self.server.wait_report(lambda r: r.get("key") == "F12" and len([
            x for x in self.server.reports if x.get("key") == "F12"]) == 4)
        time.sleep(1)
        self.assertEqual(tools_windows(self.display), [])

        self.display.key(win, "ctrl+shift+F12")
        tools = self.wait_for(lambda: tools_windows(self.display), what="the tools' window")
        self.assertEqual(len(tools), 1)
        self.assertIn(self.server.url(START), dict(self.display.windows())[tools[0]])
        self.display.key(win, "ctrl+shift+F12")
        time.sleep(2)
        self.assertEqual(tools_windows(self.display), tools)

        self.display.close_window(tools[0])
        self.wait_for(lambda: not tools_windows(self.display), what="the tools closed")
        self.display.key(win, "ctrl+shift+F12")
        again = self.wait_for(lambda: tools_windows(self.display), what="the tools again")
        self.assertEqual(len(again), 1)

        # They go with their page; the program then ends.
        self.display.close_window(win)
        self.assertEqual(client.wait_exit(), 0)


def visible_menus(display):
    """Mapped override-redirect windows: menus and the like."""
    tree = display.run(["xwininfo", "-root", "-children"]).stdout
    found = []
    for window in re.findall(r"^\s+(0x[0-9a-f]+)", tree, re.M):
        info = display.run(["xwininfo", "-id", window]).stdout
        if "Override Redirect State: yes" in info and "Map State: IsViewable" in info:
            found.append(window)
    return found


class ContextMenu(PageUiTestCase):
    def test_right_click_opens_no_menu(self):
        page = ("<!DOCTYPE html><meta charset='utf-8'><script>" + REPORT_JS +
                "document.addEventListener('contextmenu', function () { report({menu: true}); });"
                "report({loaded: true});</script><p>text <a href='/x'>link</a></p><input>")
        self.start_on("/client", page)
        self.display.window(TITLE)
        self.server.wait_report(lambda r: r.get("loaded"))
        before = visible_menus(self.display)
        for x, y in ((300, 300), (40, 40)):
            self.display.run(["xdotool", "mousemove", str(x), str(y), "click", "3"])
        self.wait_for(lambda: sum(1 for r in self.server.reports if r.get("menu")) == 2, what="the page's events")
        time.sleep(1)
        self.assertEqual(visible_menus(self.display), before)


GEO = "<!DOCTYPE html><meta charset='utf-8'><script>" + REPORT_JS + """
navigator.geolocation.getCurrentPosition(
  function () { report({origin: location.origin, granted: true}); },
  function (e) { report({origin: location.origin, code: e.code}); }, {timeout: 10000});
</script>"""


class Location(PageUiTestCase):
    def test_granted_to_the_start_origin_refused_elsewhere(self):
        other = TestServer()
        self.addCleanup(other.close)
        other.page("/geo", GEO.replace("'/report'", repr(self.server.url("/report"))))
        self.server.page("/geo", GEO)
        self.server.page("/client", "<script>location.href = '/geo';</script>")
        client = self.start("--url=" + self.server.url("/client"))
        # No location service here: granted, the request fails for want of one.
        start = self.server.wait_report()
        self.assertEqual(start["origin"], self.server.url(""))
        self.assertNotEqual(start.get("code"), 1, start)
        client.stop()

        self.server.reports.clear()
        self.server.page("/client", f"<script>location.href = {other.url('/geo')!r};</script>")
        self.start("--url=" + self.server.url("/client"))
        elsewhere = self.server.wait_report()
        self.assertEqual(elsewhere, {"origin": other.url(""), "code": 1})


# A zone that takes files, a text area, and the rest of the page, which takes
# nothing. The page reports what reaches it, and where it is, every half second.
DROPS = "<!DOCTYPE html><meta charset='utf-8'><style>body{margin:0}" \
        "#zone{position:absolute;left:0;top:0;width:400px;height:300px}" \
        "textarea{position:absolute;left:500px;top:0;width:300px;height:300px}</style><script>" + REPORT_JS + """
['dragenter', 'drop'].forEach(function (t) {
  document.addEventListener(t, function (e) { report({event: t, target: e.target.id}); }, true);
});
addEventListener('load', function () {
  var zone = document.getElementById('zone');
  zone.addEventListener('dragover', function (e) { e.preventDefault(); });
  zone.addEventListener('drop', function (e) { e.preventDefault(); });
  setInterval(function () {
    report({at: location.href, text: document.getElementById('area').value});
  }, 500);
});
</script><div id=zone>files</div><textarea id=area></textarea>"""


class Drags(PageUiTestCase):
    def drag(self, kind, data, x, y):
        """Drags kind/data from another program's window and drops it at (x, y)."""
        source = self.program([DRAG_SOURCE, kind, data]).start()
        try:
            window = str(int(self.display.window("drag source"), 16))
            self.display.run(["xdotool", "windowmove", "--sync", window, "900", "700"])
            self.display.run(["xdotool", "mousemove", "--sync", "1000", "800", "mousedown", "1"])
            for i in range(1, 21):
                self.display.run(["xdotool", "mousemove", "--sync",
                                  str(1000 + (x - 1000) * i // 20), str(800 + (y - 800) * i // 20)])
                time.sleep(0.03)
            time.sleep(0.3)
            self.display.run(["xdotool", "mousemove", str(x + 1), str(y + 1)])
            time.sleep(0.3)
            self.display.run(["xdotool", "mouseup", "1"])
            # The page reports twice a second.
            time.sleep(1.5)
        finally:
            source.stop()

    def reached(self):
        with self.server.lock:
            return [(r["event"], r["target"]) for r in self.server.reports if "event" in r]

    def where(self):
        """Where the page was and what its text area held, at its latest report."""
        with self.server.lock:
            latest = [r for r in self.server.reports if "at" in r][-1]
        return latest["at"], latest["text"]

    def test_links_refused_text_dropped_files_never_navigate(self):
        self.assertTrue(os.path.exists(DRAG_SOURCE), f"{DRAG_SOURCE} is not built")
        folder = tempfile.mkdtemp(prefix="quorvel-drop-")
        self.addCleanup(shutil.rmtree, folder, True)
        path = os.path.join(folder, "订单 1.txt")
        with open(path, "w") as f:
            f.write("x")
        file_uri = pathlib.Path(path).as_uri()
        self.start_on("/client", DROPS)
        self.display.window(TITLE)
        self.server.wait_report(lambda r: "at" in r)
        start = self.server.url(START)
        cases = [
            # what, x, y, events that reach the page, text area afterwards
            (("link", self.server.url("/elsewhere")), 600, 500, [], ""),
            (("text", "第3桌 加菜"), 650, 150, [("drop", "area")], "第3桌 加菜"),
            (("file", file_uri), 600, 500, [], "第3桌 加菜"),
            (("file", file_uri), 200, 150, [("drop", "zone")], "第3桌 加菜"),
        ]
        for (kind, data), x, y, drops, text in cases:
            with self.subTest(kind=kind, x=x, y=y):
                self.server.reports.clear()
                self.drag(kind, data, x, y)
                self.assertEqual([e for e in self.reached() if e[0] == "drop"], drops)
                if kind == "link":
                    self.assertEqual(self.reached(), [], "a refused drag reached the page")
                else:
                    self.assertTrue(self.reached(), "the drag never reached the page")
                self.assertEqual(self.where(), (start, text))
        self.assertNotIn("/elsewhere", self.server.paths())


if __name__ == "__main__":
    unittest.main()
