"""A desktop session's services for end-to-end tests: a private session bus,
and the window facts (active window, window-manager states, WM hints) the
desk tests read."""
import os
import select
import shutil
import subprocess
import tempfile

from harness import bound, require_tools, spawn, stop_tree, tail


class SessionBus:
    """A private D-Bus session bus (dbus-daemon), ended with close()."""

    def __init__(self):
        require_tools("dbus-daemon")
        self.tmp = tempfile.mkdtemp(prefix="quorvel-bus-")
        self.log = os.path.join(self.tmp, "dbus.log")
        read_fd, write_fd = os.pipe()
        with open(self.log, "wb") as log:
            self.proc = spawn(["dbus-daemon", "--session", "--nofork", "--nopidfile", f"--print-address={write_fd}",
                               f"--address=unix:dir={self.tmp}"],
                              pass_fds=(write_fd,), stdout=log, stderr=log)
        os.close(write_fd)
        with os.fdopen(read_fd) as f:
            # The daemon writes its address once it accepts connections.
            ready = select.select([f], [], [], bound())[0]
            self.address = f.readline().strip() if ready else ""
        if not self.address:
            self.close()
            raise AssertionError(f"dbus-daemon gave no address within {bound():.0f}s:\n{tail(self.log)}")

    def run(self, args, **kwargs):
        env = dict(os.environ, DBUS_SESSION_BUS_ADDRESS=self.address)
        return subprocess.run(args, env=env, capture_output=True, text=True, timeout=bound(), **kwargs)

    def close(self):
        stop_tree(self.proc, grace=5)
        shutil.rmtree(self.tmp, ignore_errors=True)


def active_window(display):
    """The display's active window as wmctrl writes ids (0x0000abcd), or None."""
    out = display.run(["xdotool", "getactivewindow"]).stdout.strip()
    return f"0x{int(out):08x}" if out.isdigit() else None


def same_window(a, b):
    return a is not None and b is not None and int(a, 16) == int(b, 16)


def net_states(display, window_id):
    return display.prop(window_id, "_NET_WM_STATE")


def is_urgent(display, window_id):
    """Whether the window's WM_HINTS carry the urgency hint."""
    return "urgency hint bit is set" in display.prop(window_id, "WM_HINTS").lower()
