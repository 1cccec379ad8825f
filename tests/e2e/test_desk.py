"""At the front desk: one client per desktop session, calls that get noticed."""
import fcntl
import os
import select
import subprocess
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
    def setUp(self):
        # UDP 53526 is the machine's: other build trees' tests bind it too.
        self.port_lock = open(os.path.join(os.environ.get("TMPDIR", "/tmp"), "quorvel-udp-53526.lock"), "a")
        self.addCleanup(self.port_lock.close)
        fcntl.flock(self.port_lock, fcntl.LOCK_EX)
        super().setUp()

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


if __name__ == "__main__":
    unittest.main()
