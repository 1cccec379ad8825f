"""Pages that try to keep the user from the client under Xvfb: dialogs one
after the other, and a script that never ends."""
import os
import re
import signal
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.realpath(__file__)))
from harness import BUILD_DIR, REPORT_JS, TITLE, ClientTestCase, require_tools  # noqa: E402

DIALOG_PROBE = os.path.join(BUILD_DIR, "tests", "e2e", "libquorvel_e2e_dialog_probe.so")
STOP_LABEL = "禁止此页再显示对话框(_S)"
HUNG_CAPTION = "页面无响应"

UNLOAD_LINE = "<script>addEventListener('unload', function () { console.log('unload ' + location.pathname); });"

# A thousand alerts in one script, as a page that needs a thousand presses.
ALERT_FOR_LOOP = UNLOAD_LINE + "for (var i = 0; i < 1000; i++) alert('第' + i + '个');</script>"
# Alerts without end, each from a timer: the script never finishes by itself.
ALERT_TIMER_LOOP = UNLOAD_LINE + "(function again() { alert('又来了'); setTimeout(again, 0); })();</script>"


class RunawayPageTestCase(ClientTestCase):
    def setUp(self):
        require_tools("xdotool")
        super().setUp()
        self.assertTrue(os.path.exists(DIALOG_PROBE), f"{DIALOG_PROBE} is not built")

    def start_probed(self, path, html, *extra):
        self.server.page(path, html)
        client = self.new_client("--url=" + self.server.url(path), *extra)
        self.dialog_log = os.path.join(client.root, "dialogs.txt")
        return client.start(LD_PRELOAD=DIALOG_PROBE, QUORVEL_E2E_DIALOG_LOG=self.dialog_log)

    def boxes(self):
        """(caption, text[, check-box label]) of every message box shown so far."""
        try:
            with open(self.dialog_log, encoding="utf-8") as f:
                return [tuple(r.split("\x1f")) for r in f.read().split("\x1e")[:-1]]
        except FileNotFoundError:
            return []

    def new_box(self, caption, old=None):
        """The window of a box with this caption other than old."""
        return self.display.wait_for(
            lambda: next((w for w, t in self.display.windows() if t == caption and w != old), None),
            what=f"a new box {caption!r}")


class DialogLoops(RunawayPageTestCase):
    def test_closing_the_main_window_ends_the_client_while_dialogs_keep_coming(self):
        # The loop in the page or in one of its frames; the close box, or the
        # one SIGTERM a desktop's logout sends.
        self.server.page("/frame", "<!DOCTYPE html><meta charset='utf-8'>" + ALERT_TIMER_LOOP)
        cases = (
            ("close box", "/client", ALERT_FOR_LOOP, "unload /client"),
            ("SIGTERM", "/client", ALERT_TIMER_LOOP, "unload /client"),
            ("close box, frame", "/client", UNLOAD_LINE + "</script><iframe src='/frame'></iframe>",
             "unload /frame"),
        )
        for how, path, html, unload in cases:
            with self.subTest(how=how, html=html):
                client = self.start_probed(path, "<!DOCTYPE html><meta charset='utf-8'>" + html)
                main = self.display.window(TITLE)
                self.new_box("提示")
                if how == "SIGTERM":
                    client.proc.send_signal(signal.SIGTERM)
                else:
                    self.display.close_window(main)
                self.assertEqual(client.wait_exit(), 0)
                self.assertIn(unload, client.log_text().splitlines())
                self.assertLess(len(self.boxes()), 10, "the closing page's dialogs got boxes")
                client.stop()

    def test_fourth_dialog_in_a_row_offers_to_stop_them_and_a_stopped_page_is_answered_at_once(self):
        self.start_probed("/client", "<!DOCTYPE html><meta charset='utf-8'><script>" + REPORT_JS + """
for (var i = 1; i <= 6; i++) alert('第' + i + '个');
report({confirmed: confirm('删除这张订单?')});
</script>""")
        box = None
        for n in range(1, 5):
            box = self.new_box("提示", box)
            self.wait_for(lambda: len(self.boxes()) == n, what=f"box {n} recorded")
            expected = ("提示", f"第{n}个") + ((STOP_LABEL,) if n == 4 else ())
            self.assertEqual(self.boxes()[-1], expected)
            if n == 4:
                self.display.key(box, "alt+s")  # the check box
            self.display.key(box, "Return")
        # The remaining alerts return and the confirm answers false, all
        # without a box.
        self.assertIs(self.server.wait_report(lambda r: "confirmed" in r)["confirmed"], False)
        self.assertEqual(len(self.boxes()), 4)


# A page that runs its script for ever once it is told to, the first time it
# loads; it reports each load.
HUNG = "<!DOCTYPE html><meta charset='utf-8'><title>hung</title><script>" + REPORT_JS + """
report({loaded: location.search});
function poll() {
  var x = new XMLHttpRequest();
  x.open('GET', '/hang', true);
  x.onloadend = function () {
    if (x.responseText == 'yes') { report({hanging: true}); while (true) {} }
    setTimeout(poll, 50);
  };
  x.send();
}
poll();
</script><p>hung</p>"""


class HungPages(RunawayPageTestCase):
    def start_hung(self):
        self.server.page("/hang", "yes", content_type="text/plain")
        client = self.start_probed("/client", HUNG, "--hung-page-seconds=1")
        main = self.display.window(TITLE)
        self.server.wait_report(lambda r: r.get("hanging"))
        self.server.page("/hang", "no", content_type="text/plain")  # the next load does not hang
        self.server.reports.clear()
        return client, main

    def test_unresponsive_box_asks_again_after_wait_and_reloads(self):
        client, main = self.start_hung()
        # The engine finds the process hung when input goes unanswered.
        self.display.key(main, "a")
        box = self.new_box(HUNG_CAPTION)
        self.assertEqual(self.boxes()[-1][0], HUNG_CAPTION)
        owner = re.search(r"window id # (0x[0-9a-f]+)", self.display.prop(box, "WM_TRANSIENT_FOR"))
        self.assertTrue(owner and int(owner.group(1), 16) == int(main, 16), "the box is not owned by the main window")
        self.display.key(box, "alt+w")
        # Asked again later (three times the first wait).
        box = self.new_box(HUNG_CAPTION, box)
        self.assertEqual([b[0] for b in self.boxes()], [HUNG_CAPTION, HUNG_CAPTION])
        self.display.key(box, "alt+r")
        self.server.wait_report(lambda r: "loaded" in r)
        self.wait_for(lambda: all(t != HUNG_CAPTION for _, t in self.display.windows()), what="the box gone")
        self.assertTrue(client.running())

    def test_f5_reloads_a_hung_page(self):
        client, main = self.start_hung()
        self.display.key(main, "F5")
        self.server.wait_report(lambda r: "loaded" in r)
        self.assertTrue(client.running())

    def test_close_box_ends_the_client_with_the_box_open(self):
        client, main = self.start_hung()
        self.display.key(main, "a")
        self.new_box(HUNG_CAPTION)
        self.display.close_window(main)
        self.assertEqual(client.wait_exit(), 0)


if __name__ == "__main__":
    unittest.main()
