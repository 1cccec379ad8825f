"""The real client's page UI under Xvfb: script dialogs, F5, the developer
tools, the context menu, drags and location requests."""
import os
import pathlib
import re
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from harness import (BUILD_DIR, COMMANDS_JS, REPORT_JS, TITLE, ClientTestCase, TestServer,  # noqa: E402
                     require_tools)

DIALOG_PROBE = os.path.join(BUILD_DIR, "tests", "e2e", "libquorvel_e2e_dialog_probe.so")
DRAG_SOURCE = os.path.join(BUILD_DIR, "tests", "e2e", "quorvel_e2e_drag_source")
START = "/client?version=2.2.1"
TOOLS = "开发者工具"

class PageUiTestCase(ClientTestCase):
    def setUp(self):
        require_tools("xdotool", "xwininfo")
        super().setUp()


# Each step reports before and after its dialog; after it, the page also
# says whether the test had answered the box by then (/answered).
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
      var answered = new XMLHttpRequest();
      answered.open('GET', '/answered', false);
      answered.send();
      report({after: name, value: value === undefined ? 'undefined' : value, answered: answered.responseText});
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
        self.server.page("/answered", "no", content_type="text/plain")
        client = self.new_client("--url=" + self.server.url("/client"))
        self.dialog_log = os.path.join(client.root, "dialogs.txt")
        client.start(LD_PRELOAD=DIALOG_PROBE, QUORVEL_E2E_DIALOG_LOG=self.dialog_log)
        self.server.wait_report(lambda r: r.get("before") == step)
        return client

    def boxes(self):
        """(caption, text) of every message box shown so far; a box with a
        check box adds its label."""
        try:
            with open(self.dialog_log, encoding="utf-8") as f:
                return [tuple(r.split("\x1f")) for r in f.read().split("\x1e")[:-1]]
        except FileNotFoundError:
            return []

    def answer(self, box, keys):
        """Answers the box with keys (None: its close box); what the page went on with."""
        self.server.page("/answered", "yes", content_type="text/plain")
        if keys:
            self.display.key(box, keys)
        else:
            self.display.close_window(box)
        return self.server.wait_report(lambda r: "after" in r)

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
        after = self.answer(box, "Return")
        self.assertEqual((after["after"], after["value"]), ("alert", "undefined"))
        self.assertEqual(after["answered"], "yes", "the page went on before the box was closed")

    def test_confirm_answers(self):
        # OK, the Cancel button (its mnemonic), Esc, and the close box.
        for keys, expected in (("Return", True), ("alt+c", False), ("Escape", False), (None, False)):
            with self.subTest(keys=keys):
                self.server.reports.clear()
                client = self.start_dialogs("confirm")
                box = self.box_window("提示")
                self.assertEqual(self.boxes(), [("提示", "删除这张订单?")])
                after = self.answer(box, keys)
                self.assertEqual((after["after"], after["value"], after["answered"]), ("confirm", expected, "yes"))
                client.stop()

    def test_prompt_shows_the_not_supported_box_and_gets_no_text(self):
        self.start_dialogs("prompt")
        box = self.box_window("输入框")
        self.assertEqual(self.boxes(), [("输入框", "输入框，不支持...")])
        after = self.answer(box, "Return")
        # This engine answers a prompt without text with null.
        self.assertEqual((after["after"], after["value"], after["answered"]), ("prompt", None, "yes"))


# Each key the page sees is reported after a round trip through the client,
# with the document that saw it.
KEYS = "<!DOCTYPE html><meta charset='utf-8'><title>keys</title><script>" + REPORT_JS + COMMANDS_JS + """
var doc = String(Math.random());
document.addEventListener('keydown', function (e) { reportAfterClient({key: e.key, repeat: e.repeat, doc: doc}); });
report({loaded: true});
</script><p>keys</p>"""


def tools_windows(display):
    """Every window of the tools: also one not yet (or no longer) mapped or managed."""
    return sorted(int(w) for w in display.run(["xdotool", "search", "--name", "^" + TOOLS]).stdout.split())


def managed_tools_windows(display):
    return sorted(int(w, 16) for w, t in display.windows() if t.startswith(TOOLS))


class Keys(PageUiTestCase):
    def start_keys(self):
        client = self.start_on("/client", KEYS)
        win = self.display.window(TITLE)
        self.server.wait_report(lambda r: r.get("loaded"))
        return client, win

    def loads(self):
        return self.server.paths().count(START)

    def key_seen(self, win, keys, key):
        """Presses keys; the page's report of key (the client has handled the press)."""
        self.display.key(win, keys)
        return self.server.wait_report(lambda r: r.get("key") == key)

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
        with self.server.lock:
            self.server.reports.clear()
        self.display.run(["xdotool", "keydown", "F5"])
        try:
            self.server.wait_report(lambda r: r.get("key") == "F5" and r.get("repeat"))
            self.wait_for(lambda: sum(1 for r in list(self.server.reports) if r.get("repeat")) >= 5,
                          what="repeats")
        finally:
            self.display.run(["xdotool", "keyup", "F5"])
        # A key after them: the client has handled every repeat, and a reload
        # it started would have replaced the document or asked the server.
        last_repeat = [r for r in list(self.server.reports) if r.get("repeat")][-1]
        after = self.key_seen(win, "a", "a")
        self.assertEqual(after["doc"], last_repeat["doc"], "the page was loaded again")
        self.assertEqual(self.loads(), before + 1)
        self.assertTrue(client.running())

    def test_ctrl_shift_f12_opens_the_tools_once(self):
        client, win = self.start_keys()
        pages = sorted(client.web_processes())
        # The page sees each of these after a round trip through the client,
        # which has handled the key by then: tools it opened would have a web
        # process of their own already (their window comes later).
        for keys in ("F12", "ctrl+F12", "shift+F12", "ctrl+alt+shift+F12"):
            self.display.key(win, keys)
        self.wait_for(lambda: sum(1 for r in list(self.server.reports) if r.get("key") == "F12") == 4,
                      what="the page to see four F12 presses")
        self.assertEqual(sorted(client.web_processes()), pages, "the tools were opened")
        self.assertEqual(tools_windows(self.display), [])

        self.display.key(win, "ctrl+shift+F12")
        tools = self.wait_for(lambda: managed_tools_windows(self.display), what="the tools' window")
        self.assertEqual(len(tools), 1)
        self.assertIn(self.server.url(START), dict((int(w, 16), t) for w, t in self.display.windows())[tools[0]])
        with_tools = sorted(client.web_processes())
        self.assertGreater(len(with_tools), len(pages))
        self.display.key(win, "ctrl+shift+F12")
        self.key_seen(win, "a", "a")  # the second press has been handled
        self.assertEqual(sorted(client.web_processes()), with_tools, "more tools were opened")
        self.assertEqual(tools_windows(self.display), tools)

        self.display.close_window(hex(tools[0]))
        self.wait_for(lambda: not tools_windows(self.display), what="the tools closed")
        self.display.key(win, "ctrl+shift+F12")
        again = self.wait_for(lambda: managed_tools_windows(self.display), what="the tools again")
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
        page = ("<!DOCTYPE html><meta charset='utf-8'><script>" + REPORT_JS + COMMANDS_JS +
                "document.addEventListener('contextmenu', function () { report({menu: true}); });"
                "document.addEventListener('keydown', function (e) { reportAfterClient({key: e.key}); });"
                "report({loaded: true});</script><p>text <a href='/x'>link</a></p><input>")
        self.start_on("/client", page)
        win = self.display.window(TITLE)
        self.server.wait_report(lambda r: r.get("loaded"))
        before = visible_menus(self.display)
        for x, y in ((300, 300), (40, 40)):
            self.display.run(["xdotool", "mousemove", str(x), str(y), "click", "3"])
        self.wait_for(lambda: sum(1 for r in list(self.server.reports) if r.get("menu")) == 2,
                      what="the page's events")
        # A key after the clicks: the client has been asked for both menus,
        # and would have shown them.
        self.display.key(win, "a")
        self.server.wait_report(lambda r: r.get("key") == "a")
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
# nothing. The page keeps what reaches it; command "state" tells that, where
# the page is and what its text area holds.
DROPS = "<!DOCTYPE html><meta charset='utf-8'><style>body{margin:0}" \
        "#zone{position:absolute;left:0;top:0;width:400px;height:300px}" \
        "textarea{position:absolute;left:500px;top:0;width:300px;height:300px}</style><script>" + REPORT_JS + \
        COMMANDS_JS + """
var reached = [];
['dragenter', 'drop'].forEach(function (t) {
  document.addEventListener(t, function (e) { reached.push([t, e.target.id]); }, true);
});
commands.state = function () {
  var state = {reached: reached, at: location.href, text: document.getElementById('area').value};
  reached = [];
  return state;
};
addEventListener('load', function () {
  var zone = document.getElementById('zone');
  zone.addEventListener('dragover', function (e) { e.preventDefault(); });
  zone.addEventListener('drop', function (e) { e.preventDefault(); });
  report({loaded: true});
});
</script><div id=zone>files</div><textarea id=area></textarea>"""


class Drags(PageUiTestCase):
    def drag(self, kind, data, x, y, answer):
        """Drags kind/data from another program's window and drops it at (x, y)
        once the client has answered the drag: taken (answer 1), refused
        everywhere (0), either (None). Returns the page's state afterwards."""
        source = self.program([DRAG_SOURCE, kind, data]).start()
        try:
            window = str(int(self.display.window("drag source"), 16))
            self.display.run(["xdotool", "windowmove", "--sync", window, "900", "700"])
            self.display.run(["xdotool", "mousemove", "--sync", "1000", "800", "mousedown", "1"])
            for i in range(1, 21):
                self.display.run(["xdotool", "mousemove", "--sync",
                                  str(1000 + (x - 1000) * i // 20), str(800 + (y - 800) * i // 20)])
            # The client answers each place the drag comes to; its answer for
            # the last places is the one the drop gets.
            statuses = lambda: [int(line.split()[1]) for line in source.output_text().splitlines()
                                if line.startswith("status ")]
            if answer:
                self.wait_for(lambda: any(statuses()), what="the client to take the drag")
            else:
                self.wait_for(statuses, what="the client to answer the drag")
                if answer == 0:
                    self.assertEqual(set(statuses()), {0}, "the client would take the drag")
            self.display.run(["xdotool", "mouseup", "1"])
            self.wait_for(lambda: "end" in source.output_text().split(), what="the drag to end")
        finally:
            self.display.run(["xdotool", "mouseup", "1"])  # a failed case leaves no button held
            source.stop()
        # The drop has reached the page, if at all.
        self.server.command("ui")
        return self.server.command("state")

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
        self.server.wait_report(lambda r: r.get("loaded"))
        start = self.server.url(START)
        cases = [
            # what, x, y, the client's answer to the drag (see drag), events
            # that reach the page, text area afterwards
            (("link", self.server.url("/elsewhere")), 600, 500, 0, [], ""),
            (("text", "第3桌 加菜"), 650, 150, 1, [["drop", "area"]], "第3桌 加菜"),
            (("file", file_uri), 600, 500, None, [], "第3桌 加菜"),
            (("file", file_uri), 200, 150, 1, [["drop", "zone"]], "第3桌 加菜"),
        ]
        for (kind, data), x, y, answer, drops, text in cases:
            with self.subTest(kind=kind, x=x, y=y):
                state = self.drag(kind, data, x, y, answer)
                self.assertEqual([e for e in state["reached"] if e[0] == "drop"], drops)
                if kind == "link":
                    self.assertEqual(state["reached"], [], "a refused drag reached the page")
                else:
                    self.assertTrue(state["reached"], "the drag never reached the page")
                self.assertEqual((state["at"], state["text"]), (start, text))
        self.assertNotIn("/elsewhere", self.server.paths())


if __name__ == "__main__":
    unittest.main()
