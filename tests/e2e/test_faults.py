"""Faults of everyday life on the real client: web processes that die, signals
from the session, and no display at all."""
import os
import secrets
import signal
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from harness import BUILD_DIR, COMMANDS_JS, REPORT_JS, TITLE, ClientTestCase, bound, wait_for  # noqa: E402


def kill_web_processes(client):
    pids = wait_for(client.web_processes, what="a web process")
    for pid in pids:
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass


def colours(display, window, path, size="80x60"):
    """Pixels of a window's contents, scaled down to size, as (r, g, b) 0-255."""
    display.screenshot(path, window)
    out = subprocess.run(["convert", path, "-alpha", "off", "-scale", size + "!", "-depth", "8", "txt:-"],
                         capture_output=True, text=True).stdout
    pixels = []
    for line in out.splitlines()[1:]:
        rgb = line.split("(", 1)[1].split(")", 1)[0].split(",")[:3]
        pixels.append(tuple(int(float(v)) for v in rgb))
    return pixels


def shows_error_page(display, window, path):
    """The client's error page: white, with dark text; nothing red."""
    pixels = colours(display, window, path)
    red = sum(1 for r, g, b in pixels if r > 200 and g < 80 and b < 80)
    white = sum(1 for p in pixels if min(p) > 240)
    dark = sum(1 for p in pixels if max(p) < 150)
    return red == 0 and white > len(pixels) * 0.8 and dark > 0


class CrashRecovery(ClientTestCase):
    def loads(self, key):
        with self.server.lock:
            return sum(1 for r in self.server.reports if r.get(key))

    def test_killed_at_start_address_recovers_once(self):
        self.server.page("/client", "<script>" + REPORT_JS + COMMANDS_JS + "report({loaded: true});</script>")
        client = self.start("--url=" + self.server.url("/client"))
        wait_for(lambda: self.loads("loaded") == 1, what="the start page")
        kill_web_processes(client)
        wait_for(lambda: self.loads("loaded") == 2, timeout=30, what="the start page to come back")
        # The client answers the page it reloaded: a second reload, asked for
        # when the crash was handled, would have reached the server by then.
        self.server.command("ui")
        self.assertEqual(self.loads("loaded"), 2, "reloaded more than once")
        self.assertEqual(self.server.paths().count("/client?version=2.2.1"), 2)
        self.assertTrue(client.running())

    def test_page_that_keeps_crashing_behind_a_redirect_ends_on_the_error_page(self):
        # The start address redirects; the page behind it dies each time it
        # has loaded (the test kills its web process, as a crash would).
        self.server.redirect("/start", "/crashes")
        self.server.page("/crashes", "<body style='background:#ff0000'><script>" + REPORT_JS +
                         "report({crashing: true});</script>")
        client = self.start("--url=" + self.server.url("/start"))
        window = self.display.window(TITLE)
        shot = os.path.join(client.root, "error-page.png")
        # Each time the page is back, it dies again, until the error page
        # comes instead (white, with dark text; nothing of the red page),
        # once loading is over: the loading notice over a blank window, the
        # only other window, looks alike.
        kills = 0

        def error_page_shown():
            alone = all(t == TITLE for _, t in self.display.windows())
            return alone and shows_error_page(self.display, window, shot)
        while self.wait_for(lambda: "page" if self.loads("crashing") > kills else
                            error_page_shown() and "error page",
                            what=f"the page to load a {kills + 1}. time, or the error page") == "page":
            self.assertLess(kills, 4, "the first load and three reloads, then no more")
            kill_web_processes(client)
            kills += 1
        self.assertEqual(kills, 4, "the first load and three reloads, then no more")
        self.assertEqual(self.server.paths().count("/start?version=2.2.1"), 4)
        self.assertTrue(client.running())


# Sets a lasting cookie once and says so; its unload handler leaves a line in
# the log and a cookie of its own.
COOKIE_PAGE = "<script>" + REPORT_JS + """
if (document.cookie.indexOf('kept=') < 0) document.cookie = 'kept=' + Date.now() + '; max-age=3600; path=/';
report({loaded: true, cookie: document.cookie});
addEventListener('unload', function () {
  console.log('unload ran');
  document.cookie = 'unloaded=' + Date.now() + '; max-age=3600; path=/';
});
</script>"""


class Signals(ClientTestCase):
    def test_end_signals_close_like_the_close_box(self):
        self.server.page("/client", COOKIE_PAGE)
        for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            with self.subTest(signal=sig.name):
                with self.server.lock:
                    self.server.reports.clear()
                client = self.start("--url=" + self.server.url("/client"))
                cookie = self.server.wait_report(lambda r: r.get("loaded"))["cookie"]
                self.assertTrue(cookie.startswith("kept="), cookie)
                client.proc.send_signal(sig)
                self.assertEqual(client.wait_exit(20), 0, client.output_text())
                self.assertIn("unload ran", client.log_text())

                # The cookies, also the one set while unloading, are still
                # there for the next start.
                with self.server.lock:
                    self.server.reports.clear()
                client.start()
                cookies = self.server.wait_report(lambda r: r.get("loaded"))["cookie"].split("; ")
                self.assertIn(cookie, cookies)
                self.assertTrue(any(c.startswith("unloaded=") for c in cookies), cookies)
                client.proc.send_signal(sig)
                self.assertEqual(client.wait_exit(20), 0)

    def test_second_signal_ends_a_close_the_page_holds_up(self):
        # The page asks before it is left; it may ask only after the user has
        # done something in it.
        self.server.page("/client", "<body style='height:100%' onclick='report({clicked: true})'><script>" +
                         REPORT_JS + """
addEventListener('beforeunload', function (e) { e.preventDefault(); e.returnValue = 'stay'; });
report({loaded: true});
</script></body>""")
        client = self.start("--url=" + self.server.url("/client"))
        window = self.display.window(TITLE)
        self.server.wait_report(lambda r: r.get("loaded"))
        wid = str(int(window, 16))

        def click():
            self.display.run(["xdotool", "mousemove", "--window", wid, "400", "300", "click", "1"])
            return any(r.get("clicked") for r in list(self.server.reports))
        wait_for(click, what="the page to see a click")

        client.proc.send_signal(signal.SIGTERM)
        # The engine asks in the page, which it greys out meanwhile.
        shot = os.path.join(client.root, "question.png")
        self.wait_for(lambda: all(90 < c < 170 for c in colours(self.display, window, shot, "1x1")[0]),
                      what="the page's question")
        self.assertTrue(client.running(), "the page's question did not hold the program")
        # Two more requests, of other kinds so that they cannot merge into
        # one: whichever comes within five seconds of the one before ends the
        # program at once, by its signal, without waiting for the page.
        client.proc.send_signal(signal.SIGHUP)
        client.proc.send_signal(signal.SIGINT)
        self.assertIn(client.wait_exit(5), (-signal.SIGHUP, -signal.SIGINT))


def unused_display():
    n = 4242
    while os.path.exists(f"/tmp/.X11-unix/X{n}") or os.path.exists(f"/tmp/.X{n}-lock"):
        n += 1
    return f":{n}"


def x_cookie_server():
    """An X server that lets in only clients with its cookie: (process, display name)."""
    name = unused_display()
    auth = tempfile.NamedTemporaryFile(prefix="quorvel-xauth-", delete=False)
    auth.close()
    subprocess.run(["xauth", "-q", "-f", auth.name, "add", name, ".", secrets.token_hex(16)], check=True)
    # The server reads its cookies again whenever its last client leaves:
    # the file stays until the server has gone.
    xvfb = subprocess.Popen(["Xvfb", name, "-auth", auth.name, "-nolisten", "tcp", "-noreset"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wait_for(lambda: os.path.exists(f"/tmp/.X11-unix/X{name[1:]}"), what="the X server")
    return xvfb, name, auth.name


class NoDisplay(unittest.TestCase):
    def test_exits_at_once_with_one_line(self):
        xvfb, guarded, cookies = x_cookie_server()
        self.addCleanup(os.unlink, cookies)
        self.addCleanup(xvfb.wait)
        self.addCleanup(xvfb.terminate)
        empty_auth = tempfile.NamedTemporaryFile(prefix="quorvel-empty-xauth-")
        self.addCleanup(empty_auth.close)
        cases = [
            ("DISPLAY unset", {}),
            ("DISPLAY empty", {"DISPLAY": ""}),
            ("no server", {"DISPLAY": unused_display()}),
            ("refused port", {"DISPLAY": "127.0.0.1:7"}),
            ("bad name", {"DISPLAY": "garbage"}),
            ("server refuses the client", {"DISPLAY": guarded, "XAUTHORITY": empty_auth.name}),
            ("uninstalled locale", {"LANG": "zh_CN.UTF-8", "LC_ALL": ""}),
        ]
        home = tempfile.mkdtemp(prefix="quorvel-nodisplay-")
        for label, extra in cases:
            with self.subTest(label):
                env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY")}
                env.update({"HOME": home, "XDG_RUNTIME_DIR": home, "NO_AT_BRIDGE": "1"})
                env.update(extra)
                run = subprocess.run([os.path.join(BUILD_DIR, "quorvel-client")], env=env, capture_output=True,
                                     text=True, timeout=bound(30))
                self.assertNotEqual(run.returncode, 0)
                self.assertGreater(run.returncode, 0, "ended by a signal")
                lines = run.stderr.splitlines()
                self.assertEqual(len(lines), 1, run.stderr)
                self.assertTrue(lines[0].startswith("quorvel-client: "), lines[0])
                for noise in ("Gtk-", "GLib", "CRITICAL", "WARNING", "Authorization"):
                    self.assertNotIn(noise, run.stderr)
                self.assertEqual(run.stdout, "")


if __name__ == "__main__":
    unittest.main()
