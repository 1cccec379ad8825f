"""Pages that flood the desktop: windows without the user, the desktop's
browser and other programs started in a loop."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.realpath(__file__)))
from harness import REPORT_JS, ClientTestCase, DesktopRecorder, on_key  # noqa: E402


class Floods(ClientTestCase):
    def start_with_recorder(self, page):
        """A client on `page` whose desktop opens web addresses and "spotify:"
        with a program that writes down what it was given (returned)."""
        self.client = self.new_client("--url=" + self.server.url("/client"))
        recorder = DesktopRecorder(self.client, [f"x-scheme-handler/{s}" for s in ("http", "https", "spotify")])
        self.server.page("/client", page)
        self.client.start(**recorder.env)
        return recorder

    def test_window_open_without_the_user_opens_nothing(self):
        self.start_on("/client", "<title>opener</title><script>" + REPORT_JS + """
            var opened = 0;
            for (var i = 0; i < 500; i++) if (window.open('/popup', 'w' + i)) opened++;
            report({opened: opened});</script>""")
        self.assertEqual(self.server.wait_report(), {"opened": 0})
        self.assertNotIn("/popup", self.server.paths())

    def test_window_open_by_the_user_opens_at_most_twenty(self):
        self.server.page("/popup", "<title>popup</title>")
        client = self.start_on("/client", "<title>opener</title><script>" + REPORT_JS + "</script>" + on_key("""
            var opened = 0;
            for (var i = 0; i < 500; i++) if (window.open('/popup?' + i, 'w' + i, 'width=200,height=100')) opened++;
            report({opened: opened});"""))
        self.press_key()
        opened = self.server.wait_report()["opened"]
        self.assertGreaterEqual(opened, 1)
        self.assertLessEqual(opened, 20)
        self.wait_for(lambda: sum(t == "popup" for _, t in self.display.windows()) == opened, what="the popups")
        if opened == 20:
            self.assertIn("已拒绝：弹出窗口已有 20 个", client.log_text())

    def test_root_default_browser_in_a_loop_starts_it_three_times(self):
        recorder = self.start_with_recorder("<script>" + REPORT_JS + """
            var launched = 0;
            for (var i = 0; i < 200; i++) if (app.rootDefaultBrowser('http://example.com/' + i)) launched++;
            report({launched: launched});</script>""")
        self.assertEqual(self.server.wait_report(), {"launched": 3})
        self.wait_for(lambda: len(recorder.lines()) == 3, what="three launches")
        self.assertEqual(sorted(recorder.settled_lines()), [f"http://example.com/{i}" for i in range(3)])
        self.assertEqual(self.client.log_text().count("已拒绝：页面在 10 秒内打开浏览器超过 3 次"), 1)

    def test_spotify_frames_start_nothing(self):
        # After the frames, the main frame's own address reaches the desktop:
        # the frames' navigations were decided before it, so that one line is
        # all the recorder may write.
        recorder = self.start_with_recorder("""<script>
            for (var i = 0; i < 200; i++) {
              var f = document.createElement('iframe');
              f.src = 'spotify:track:' + i;
              document.documentElement.appendChild(f);
            }
            setTimeout(function () { location.href = 'spotify:marker'; }, 0);</script>""")
        self.wait_for(recorder.lines, what="the main frame's launch")
        self.assertEqual(recorder.settled_lines(), ["spotify:marker"])


if __name__ == "__main__":
    unittest.main()
