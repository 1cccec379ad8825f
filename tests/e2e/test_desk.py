"""At the front desk: one client per desktop session, calls that get noticed."""
import fcntl
import os
import signal
import sys
import tempfile
import shutil
import unittest

sys.path.insert(0, os.path.dirname(os.path.realpath(__file__)))
from harness import TITLE, ClientTestCase  # noqa: E402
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


if __name__ == "__main__":
    unittest.main()
