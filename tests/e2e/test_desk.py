"""At the front desk: one client per desktop session, calls that get noticed,
full screen and zoom."""
import os
import select
import socket
import subprocess
import threading
import signal
import sys
import tempfile
import shutil
import unittest

sys.path.insert(0, os.path.dirname(os.path.realpath(__file__)))
from harness import BUILD_DIR, REPORT_JS, TITLE, ClientTestCase, TestServer, bound, spawn  # noqa: E402
from desktop_session import SessionBus, active_window, is_urgent, net_states, same_window  # noqa: E402
from test_caller_id import CallerIdTestCase  # noqa: E402


def activate(display, window_id):
    display.run(["xdotool", "windowactivate", "--sync", str(int(window_id, 16))], check=True)
    display.wait_for(lambda: same_window(active_window(display), window_id), what=f"{window_id} active")


class SingleInstance(ClientTestCase):
    def session(self, with_bus):
        """The environment of one user's desktop session: a runtime folder,
        and a private session bus or none."""
        runtime = tempfile.mkdtemp(prefix="quorvel-runtime-")
        os.chmod(runtime, 0o700)
        self.addCleanup(shutil.rmtree, runtime, True)
        env = {"XDG_RUNTIME_DIR": runtime}
        if with_bus:
            bus = SessionBus()
            self.addCleanup(bus.close)
            env["DBUS_SESSION_BUS_ADDRESS"] = bus.address
        return env

    def clients_windows(self):
        return [w for w, t in self.display.windows() if t == TITLE]

    def check_second_start_shows_the_first(self, with_bus, how):
        env = self.session(with_bus)
        self.server.page("/client", "<p>first</p>")
        first = self.start("--url=" + self.server.url("/client"), **env)
        main = self.display.window(TITLE)
        self.wait_for(lambda: "/client?version=2.2.1" in self.server.paths(), what="the first's page")
        other = self.program(["xmessage", "-name", "other", "another program"]).start()
        other_window = self.display.window("other")
        # The client behind another program's active window, then minimised.
        for n, minimised in enumerate((False, True)):
            with self.subTest(minimised=minimised):
                self.display.run(["xdotool", "windowactivate", "--sync", str(int(other_window, 16))], check=True)
                if minimised:
                    self.display.run(["xdotool", "windowminimize", "--sync", str(int(main, 16))], check=True)
                    self.wait_for(lambda: "_NET_WM_STATE_HIDDEN" in net_states(self.display, main), what="minimised")
                self.wait_for(lambda: same_window(active_window(self.display), other_window), what="other active")

                path = f"/other{n}"
                self.server.page(path, "<p>handed over</p>")
                second = self.start("--url=" + self.server.url(path), **env)
                self.assertEqual(second.wait_exit(), 0, second.describe())
                self.assertIn(f"it was shown ({how})", second.output_text())
                self.wait_for(lambda: f"{path}?version=2.2.1" in self.server.paths(), what="the address loaded")
                address = self.server.url(f"{path}?version=2.2.1")
                self.assertIn(f"started again with {address}", first.output_text())
                self.wait_for(lambda: "_NET_WM_STATE_HIDDEN" not in net_states(self.display, main),
                              what="un-minimised")
                self.wait_for(lambda: same_window(active_window(self.display), main), what="the client active")
                self.assertEqual(self.clients_windows(), [main])
                self.assertTrue(first.running())

    def test_second_start_on_the_session_bus(self):
        self.check_second_start_shows_the_first(with_bus=True, how="session bus")

    def test_second_start_without_a_session_bus(self):
        self.check_second_start_shows_the_first(with_bus=False, how="runtime folder socket")

    def test_a_killed_client_does_not_block_the_next_start(self):
        self.server.page("/client", "<p>ok</p>")
        for with_bus in (True, False):
            with self.subTest(with_bus=with_bus):
                env = self.session(with_bus)
                crashed = self.start("--url=" + self.server.url("/client"), **env)
                main = self.display.window(TITLE)
                crashed.proc.send_signal(signal.SIGKILL)
                crashed.proc.wait()
                self.wait_for(lambda: main not in self.clients_windows(), what="the killed client's window gone")
                if not with_bus:
                    # What it left: the lock file and the socket nobody listens on.
                    self.assertTrue(os.path.exists(os.path.join(env["XDG_RUNTIME_DIR"], "cn.quorvel.Client", "socket")))
                nxt = self.start("--url=" + self.server.url("/client"), **env)
                self.display.window(TITLE)
                self.wait_for(lambda: "this desktop session's client" in nxt.output_text(), what="the claim")
                self.assertTrue(nxt.running())
                # And it is the session's client in turn.
                third = self.start(**env)
                self.assertEqual(third.wait_exit(), 0, third.describe())
                self.assertIn("it was shown", third.output_text())
                nxt.stop()


class CallNoticed(CallerIdTestCase):
    # The caller-ID test case takes UDP 53526's machine-wide lock itself.

    def test_a_call_marks_the_window_only_while_another_is_active(self):
        self.start_client()
        main = self.display.window(TITLE)
        self.start_listening()
        other = self.program(["xmessage", "-name", "other", "another program"]).start()
        activate(self.display, self.display.window("other"))
        self.assertFalse(is_urgent(self.display, main))
        self.send(b"tel:13800138000")
        self.wait_received("13800138000")
        self.wait_for(lambda: is_urgent(self.display, main), what="the urgency hint")
        # The cashier comes back: the mark goes; a call now leaves none.
        activate(self.display, main)
        self.wait_for(lambda: not is_urgent(self.display, main), what="the urgency hint cleared")
        self.send(b"tel:13900139000")
        self.wait_received("13900139000")
        self.assertFalse(is_urgent(self.display, main))
        other.stop()


RECORDER = os.path.join(BUILD_DIR, "tests", "e2e", "quorvel_e2e_notification_recorder")

# Asks for permission when clicked (the engine wants a user gesture for it),
# reports the answer, and shows a notification named after the page whatever
# the answer; a click on the notification is reported.
NOTIFYING_PAGE = "<!DOCTYPE html><meta charset='utf-8'><script>" + REPORT_JS + """
function ask() {
  Notification.requestPermission().then(function (permission) {
    var n = new Notification(location.pathname + ' 来电', {body: '13800138000 张先生'});
    n.onclick = function () { report({clicked: location.pathname}); };
    report({page: location.pathname, permission: permission});
  });
}
report({loaded: location.pathname});
</script><button style='width:100%;height:500px' onclick='ask()'>通知</button>"""


class NotificationRecorder:
    """The desktop's notification service on a bus: what it was asked to show."""

    def __init__(self, test, bus):
        self.path = os.path.join(bus.tmp, "notifications")
        self.proc = spawn([RECORDER, self.path], env=dict(os.environ, DBUS_SESSION_BUS_ADDRESS=bus.address),
                          stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        test.addCleanup(self.close)
        self.expect("ready")

    def expect(self, line):
        ready = select.select([self.proc.stdout], [], [], bound())[0]
        got = self.proc.stdout.readline().strip() if ready else ""
        if got != line:
            raise AssertionError(f"the notification recorder said {got!r}, not {line!r}")

    def shown(self):
        """(id, summary, body) of each notification asked for."""
        try:
            with open(self.path, encoding="utf-8") as f:
                records = f.read().split("\x1e")[:-1]
        except FileNotFoundError:
            return []
        return [(int(r[0]), r[2], r[3]) for r in (rec.split("\x1f") for rec in records)]

    def click(self, notification_id):
        self.proc.stdin.write(f"click {notification_id}\n")
        self.proc.stdin.flush()
        self.expect(f"clicked {notification_id}")

    def close(self):
        self.proc.stdin.close()
        self.proc.wait(bound(30))
        self.proc.stdout.close()


class Notifications(ClientTestCase):
    def test_the_services_notifications_are_shown_and_clicked_others_denied(self):
        bus = SessionBus()
        self.addCleanup(bus.close)
        self.bus_address = bus.address
        recorder = NotificationRecorder(self, bus)
        foreign = TestServer()
        self.addCleanup(foreign.close)
        foreign.page("/foreign", NOTIFYING_PAGE)
        self.server.page("/client", NOTIFYING_PAGE)
        self.server.page("/back", NOTIFYING_PAGE)
        self.start("--url=" + self.server.url("/client"), DBUS_SESSION_BUS_ADDRESS=bus.address)
        main = self.display.window(TITLE)
        self.assertEqual(self.ask(self.server, main), "granted")
        shown = self.wait_for(lambda: recorder.shown(), what="the notification on the desktop")
        self.assertEqual([s[1:] for s in shown], [("/client 来电", "13800138000 张先生")])

        # The cashier works elsewhere and clicks the bubble.
        other = self.program(["xmessage", "-name", "other", "another program"]).start()
        activate(self.display, self.display.window("other"))
        recorder.click(shown[0][0])
        self.server.wait_report(lambda r: r.get("clicked") == "/client")
        self.wait_for(lambda: same_window(active_window(self.display), main), what="the client in front")

        # Another site is refused and shows nothing: the service's next one
        # is the first to reach the desktop after it.
        with self.server.lock:
            self.server.reports.clear()
        self.navigate(foreign.url("/foreign").replace("127.0.0.1", "localhost"))
        self.assertEqual(self.ask(foreign, main), "denied")
        self.navigate(self.server.url("/back"))
        self.assertEqual(self.ask(self.server, main), "granted")
        self.wait_for(lambda: len(recorder.shown()) == 2, what="the service's second notification")
        self.assertEqual([s[1] for s in recorder.shown()], ["/client 来电", "/back 来电"])
        other.stop()

    def ask(self, server, window):
        """Clicks the page's button once it has loaded; the permission it got."""
        server.wait_report(lambda r: "loaded" in r)
        self.display.run(["xdotool", "mousemove", "--window", str(int(window, 16)), "300", "300", "click", "1"],
                         check=True)
        return server.wait_report(lambda r: "permission" in r)["permission"]

    def navigate(self, url):
        # A second start hands the running client the address.
        second = self.start("--url=" + url, DBUS_SESSION_BUS_ADDRESS=self.bus_address)
        self.assertEqual(second.wait_exit(), 0, second.describe())


SCREEN = (0, 0, 1280, 1024)  # the harness's display


def geometry(display, window_id):
    """(x, y, width, height) of a window on the screen."""
    out = display.run(["xwininfo", "-id", window_id]).stdout
    values = {}
    for line in out.splitlines():
        key, _, value = line.strip().partition(":")
        values[key] = value.strip()
    try:
        return (int(values["Absolute upper-left X"]), int(values["Absolute upper-left Y"]),
                int(values["Width"]), int(values["Height"]))
    except (KeyError, ValueError):
        return None


def stacking(display):
    """The managed windows, bottom to top, as ints."""
    out = display.run(["xprop", "-root", "_NET_CLIENT_LIST_STACKING"]).stdout
    return [int(w, 16) for w in out.partition("#")[2].replace(",", " ").split()]


def windows_of(display, pid):
    """The managed windows of a process (by _NET_WM_PID), bottom to top."""
    return [w for w in stacking(display)
            if display.run(["xprop", "-id", hex(w), "_NET_WM_PID"]).stdout.strip().endswith(f"= {pid}")]


class HeldPage:
    """A web server whose one page is answered only when release() is called."""

    def __init__(self, html):
        self.body = html.encode()
        self.released = threading.Event()
        self.listener = socket.socket()
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen()
        self.port = self.listener.getsockname()[1]
        threading.Thread(target=self._serve, daemon=True).start()

    def _serve(self):
        while True:
            try:
                conn, _ = self.listener.accept()
            except OSError:
                return
            threading.Thread(target=self._answer, args=(conn,), daemon=True).start()

    def _answer(self, conn):
        with conn:
            conn.recv(65536)
            self.released.wait()
            conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nConnection: close\r\n"
                         + f"Content-Length: {len(self.body)}\r\n\r\n".encode() + self.body)

    def release(self):
        self.released.set()

    def close(self):
        self.released.set()
        self.listener.close()


class FullScreen(ClientTestCase):
    def full_screen(self, window):
        return "_NET_WM_STATE_FULLSCREEN" in net_states(self.display, window) and \
            geometry(self.display, window) == SCREEN

    def test_f11_toggles_full_screen(self):
        self.start_on("/client", "<p>till</p>")
        main = self.display.window(TITLE)
        self.wait_for(lambda: "_NET_WM_STATE_MAXIMIZED_VERT" in net_states(self.display, main), what="maximised")
        self.display.key(main, "F11")
        self.wait_for(lambda: self.full_screen(main), what="full screen")
        self.display.key(main, "F11")
        self.wait_for(lambda: "_NET_WM_STATE_FULLSCREEN" not in net_states(self.display, main), what="left")
        self.wait_for(lambda: "_NET_WM_STATE_MAXIMIZED_VERT" in net_states(self.display, main),
                      what="maximised again")

    def test_kiosk_starts_full_screen_below_the_loading_dialog_and_boxes(self):
        page = HeldPage("<!DOCTYPE html><meta charset='utf-8'><script>alert('到店');</script>")
        self.addCleanup(page.close)
        client = self.start(f"--url=http://127.0.0.1:{page.port}/client", "--kiosk")
        main = self.display.window(TITLE)
        self.wait_for(lambda: self.full_screen(main), what="full screen")
        # The loading dialog waits for the page, above the full-screen window.
        loading = self.wait_for(lambda: [w for w in windows_of(self.display, client.proc.pid) if w != int(main, 16)],
                                what="the loading dialog")[0]
        order = stacking(self.display)
        self.assertGreater(order.index(loading), order.index(int(main, 16)))
        page.release()
        box = self.display.window("提示")
        order = stacking(self.display)
        self.assertGreater(order.index(int(box, 16)), order.index(int(main, 16)))
        self.assertTrue(self.full_screen(main))
        self.display.key(box, "Return")


# Reports the page's width in CSS pixels whenever it changes (zoom fires no
# event of its own). WebKit's page zoom keeps devicePixelRatio at 1 and
# visualViewport.scale (pinch) at 1: the CSS pixel grows, so the width shrinks.
ZOOM_PAGE = "<!DOCTYPE html><meta charset='utf-8'><script>" + REPORT_JS + """
var last = '';
setInterval(function () {
  var now = JSON.stringify([window.devicePixelRatio, window.innerWidth, window.visualViewport.scale]);
  if (now !== last) { last = now; report({width: window.innerWidth, ratio: window.devicePixelRatio}); }
}, 50);
</script><p style='font-size:40px'>点餐</p>"""


class Zoom(ClientTestCase):
    def reports(self):
        with self.server.lock:
            return list(self.server.reports)

    def zoom(self, action, expected):
        """Does action, then waits for the page to report the zoom expected
        (in per cent), read from its width against the width at 100 %."""
        mark = len(self.reports())
        action()
        self.wait_for(lambda: next((r for r in self.reports()[mark:] if "width" in r and
                                    round(self.base_width * 100 / r["width"]) == expected), None),
                      what=f"zoom {expected}")

    def keys(self, window, *keys):
        return lambda: self.display.key(window, *keys)

    def wheel(self, *buttons):
        clicks = [arg for b in buttons for arg in ("click", b)]
        return lambda: self.display.run(["xdotool", "keydown", "ctrl", *clicks, "keyup", "ctrl"], check=True)

    def test_keys_and_wheel_zoom_in_steps_within_limits_and_the_level_survives_a_restart(self):
        client = self.start_on("/client", ZOOM_PAGE)
        main = self.display.window(TITLE)
        self.base_width = self.server.wait_report(lambda r: "width" in r)["width"]
        # (keys, the zoom then) in order: browser steps.
        for keys, expected in [("ctrl+equal", 110), ("ctrl+KP_Add", 125), ("ctrl+minus", 110),
                               ("ctrl+0", 100), ("ctrl+KP_Subtract", 90)]:
            with self.subTest(keys=keys):
                self.zoom(self.keys(main, keys), expected)
        self.zoom(self.keys(main, "ctrl+0"), 100)
        # Ctrl+wheel over the page: up zooms in, down out.
        x, y, w, h = geometry(self.display, main)
        self.display.run(["xdotool", "mousemove", str(x + w // 2), str(y + h // 2)], check=True)
        self.zoom(self.wheel("4"), 110)
        self.zoom(self.wheel("5", "5"), 90)
        # The lower limit is 50 %: one step up from there is 67 %, not 50 % from 33 %.
        self.zoom(self.keys(main, *["ctrl+minus"] * 8), 50)
        self.zoom(self.keys(main, "ctrl+equal"), 67)
        # The upper limit likewise.
        self.zoom(self.keys(main, *["ctrl+equal"] * 12), 300)
        self.zoom(self.keys(main, "ctrl+minus"), 250)
        self.zoom(self.keys(main, "ctrl+minus", "ctrl+minus"), 175)

        # Kept for the user beside the firewall flag, and given to the next start.
        self.display.close_window(main)
        self.assertEqual(client.wait_exit(), 0)
        with open(os.path.join(client.dir, "qvdesk.ini"), encoding="utf-8") as f:
            ini = f.read()
        self.assertIn("[zoom]\npercent=175", ini)
        self.assertIn("[addFirewall]\nisAdd=1", ini)
        with self.server.lock:
            self.server.reports.clear()
        self.zoom(client.start, 175)

if __name__ == "__main__":
    unittest.main()
