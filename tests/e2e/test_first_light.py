"""The real client under Xvfb: window, start address, log, closing, crashes."""
import os
import signal
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.realpath(__file__)))
from harness import COMMANDS_JS, REPORT_JS, TITLE, ClientTestCase  # noqa: E402

# A page that runs the test's commands (at /cmd) and logs a line.
LOGGING = "<script>" + REPORT_JS + COMMANDS_JS + "console.log('lost');</script>"


class FirstLight(ClientTestCase):
    def test_title_and_maximised(self):
        self.start_on("/client", "<p>hello</p>")
        win = self.display.window(TITLE)
        self.assertIn(f'"{TITLE}"', self.display.prop(win, "_NET_WM_NAME"))
        self.assertIn('"QVRLCLIENT"', self.display.prop(win, "WM_CLASS"))
        self.wait_for(lambda: all(s in self.display.prop(win, "_NET_WM_STATE")
                             for s in ("_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ")),
                 what="maximised state")

    def test_web_processes_load_only_the_client_extension(self):
        # WebKit loads every library of the client's extension folder into
        # each web process: the code-signature checker, and OpenSSL with it,
        # must not be among them; the client maps OpenSSL only for a check.
        client = self.start_on("/client", "<p>ok</p>")

        def libraries(pid):
            try:
                with open(f"/proc/{pid}/maps") as f:
                    return {os.path.basename(line.split()[-1]) for line in f if ".so" in line}
            except OSError:
                return set()

        def unwanted(pid, names):
            return sorted(lib for lib in libraries(pid) if lib.startswith(names))
        self.wait_for(lambda: any("libquorvel-renderer.so" in libraries(p) for p in client.web_processes()),
                      what="the extension in a web process")
        for pid in client.web_processes():
            self.assertEqual(unwanted(pid, ("libquorvel-codesign", "libcrypto.so")), [], f"web process {pid}")
        self.assertEqual(unwanted(client.proc.pid, ("libcrypto.so",)), [], "the client")

    def test_start_address_carries_version(self):
        cases = [("/client", "/client?version=2.2.1"),
                 ("/client?shop=7", "/client?shop=7?version=2.2.1")]
        self.server.page("/client", "<p>ok</p>")
        for given, expected in cases:
            with self.subTest(given=given):
                self.start("--url=" + self.server.url(given))
                self.wait_for(lambda: expected in self.server.paths(), what=expected)

    def test_console_messages_become_log_lines(self):
        big = "x" * (1024 * 1024)
        client = self.start_on("/client", "<script>console.log('第一', 42); console.error('two');"
                                          f"console.log('{big}'); console.warn('end');</script>")
        self.wait_for(lambda: client.log_text().endswith("end\n"), what="log lines")
        self.assertEqual(client.log_text().split("\n"), ["第一 42", "two", big, "end", ""])
        self.assertTrue(client.running())

    def test_close_ends_process_with_zero(self):
        client = self.start_on("/client", "<p>ok</p>")
        win = self.display.window(TITLE)
        self.wait_for(lambda: any(p.startswith("/client") for p in self.server.paths()), what="page request")
        self.display.close_window(win)
        self.assertEqual(client.wait_exit(), 0)

    def test_closing_the_main_window_closes_its_popups_and_ends(self):
        # Each popup's unload runs as it closes.
        self.server.page("/popup", "<title>popup</title><script>addEventListener('unload', function () "
                                   "{ console.log('unload ' + location.search); });</script><p>popup</p>")
        # One popup per key the user presses.
        client = self.start_on("/client", "<script>var n = 0; addEventListener('keydown', function () { n++;"
                                          "window.open('/popup?' + n, 'p' + n, 'width=300,height=200'); });"
                                          "fetch('/armed');</script>")
        self.press_key()
        self.display.window("popup")
        self.press_key()
        main = self.display.window(TITLE)
        self.wait_for(lambda: [t for _, t in self.display.windows()].count("popup") == 2, what="two popups")
        self.display.close_window(main)
        self.assertEqual(client.wait_exit(), 0)
        self.assertEqual({line for line in client.log_text().splitlines() if line.startswith("unload")},
                         {"unload ?1", "unload ?2"})

    def test_killed_web_process_reloads_start_address(self):
        self.server.page("/other", "<p>elsewhere</p>")
        client = self.start_on("/client", "<script>if (!location.search.includes('again')) "
                                          "setTimeout(function(){ location.href = '/other'; }, 100);</script>")
        self.wait_for(lambda: "/other" in self.server.paths(), what="navigation away")
        pids = self.wait_for(client.web_processes, what="web process")
        before = self.server.paths().count("/client?version=2.2.1")
        for pid in pids:
            os.kill(pid, signal.SIGKILL)
        self.wait_for(lambda: self.server.paths().count("/client?version=2.2.1") > before, what="reload of start")
        self.assertTrue(client.running())

    def test_multi_threaded_loop_close_sequence(self):
        client = self.start_on("/client", "<p>ok</p>", "--multi-threaded-message-loop")
        box = self.display.window("Error")
        self.display.key(box, "Return")
        self.wait_for(lambda: all(t != "Error" for _, t in self.display.windows()), what="box closed")
        win = self.display.window(TITLE)
        self.display.close_window(win)
        self.assertEqual(client.wait_exit(), 0)


class BadInput(ClientTestCase):
    def test_odd_start_addresses_do_not_crash(self):
        for arg in ("--url=not a url", "--url=", "--url=::::", "--url=http://[broken"):
            with self.subTest(arg=arg):
                client = self.start(arg)
                client.wait_start_loaded()  # or failed
                self.assertTrue(client.running(), client.output_text())
                self.display.close_window(self.display.window(TITLE))
                self.assertEqual(client.wait_exit(), 0)

    def test_missing_log_folder(self):
        self.server.page("/client", LOGGING)
        client = self.start("--url=" + self.server.url("/client"), log_folder=False)
        win = self.display.window(TITLE)
        self.server.command("ui")  # the client has had the line to log
        self.assertTrue(client.running())
        self.assertFalse(os.path.exists(os.path.join(client.dir, "log")))
        self.display.close_window(win)
        self.assertEqual(client.wait_exit(), 0)

    def test_unwritable_log_folder(self):
        # A file where the folder should be (root ignores permission bits).
        client = self.new_client("--url=" + self.server.url("/client"), log_folder=False)
        with open(os.path.join(client.dir, "log"), "w") as f:
            f.write("not a folder")
        self.server.page("/client", LOGGING)
        client.start()
        win = self.display.window(TITLE)
        self.server.command("ui")  # the client has had the line to log
        self.assertTrue(client.running())
        with open(os.path.join(client.dir, "log")) as f:
            self.assertEqual(f.read(), "not a folder")
        # The client says once that it keeps no logs.
        self.display.key(self.display.window("提示"), "Return")
        self.display.close_window(win)
        self.assertEqual(client.wait_exit(), 0)


if __name__ == "__main__":
    unittest.main()
