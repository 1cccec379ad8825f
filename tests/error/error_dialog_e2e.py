#!/usr/bin/env python3
"""End-to-end checks of quorvel-error on a real X server.

Each run starts its own Xvfb (on a free display picked by -displayfd) and
openbox, which honours keep-above and reports stacking, then drives the
program with xdotool and inspects it with xprop, xwininfo and wmctrl.

    error_dialog_e2e.py --program PATH CASE
    error_dialog_e2e.py --program PATH screenshot OUT.png
"""

import argparse
import ctypes
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

TITLE = "很遗憾，我们见面了"
VERSION_LINE = "quorvel-error 1.0.0.1"
# Dialog template, in dialog units.
DIALOG_DU = (207, 110)
OK_BUTTON_DU = (129, 73, 50, 14)

TOOLS = ("Xvfb", "openbox", "xdotool", "xprop", "xwininfo", "wmctrl", "xmessage")
WAIT_SECONDS = 20

MWM_FUNC_MOVE = 0x4
MWM_DECOR_BORDER = 0x2
MWM_DECOR_TITLE = 0x8


# openbox with its own defaults, except that the title bar holds only the
# caption: openbox deliberately ignores the Motif hints that ask for no close
# or minimise box, and the screenshot should look like the real dialog.
OPENBOX_RC = """<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <theme><titleLayout>L</titleLayout></theme>
</openbox_config>
"""


def die_with_parent():
    # Xvfb and friends must not outlive a test that CTest killed on timeout.
    libc = ctypes.CDLL(None, use_errno=True)
    libc.prctl(1, signal.SIGTERM)  # PR_SET_PDEATHSIG


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def muldiv(number, numerator, denominator):
    # Non-negative operands only, rounded to nearest like Win32 MulDiv.
    return (number * numerator + denominator // 2) // denominator


def wait_for(what, probe, timeout=WAIT_SECONDS):
    """Polls probe() until it returns something truthy."""
    deadline = time.monotonic() + timeout
    while True:
        result = probe()
        if result:
            return result
        if time.monotonic() > deadline:
            raise Failure(f"gave up waiting for {what}")
        time.sleep(0.05)


class Session:
    """An Xvfb display with openbox, torn down on exit."""

    def __init__(self, program):
        self.program = program
        self.tmp = tempfile.mkdtemp(prefix="quorvel-error-e2e-")
        self.children = []
        self.env = None

    def __enter__(self):
        missing = [tool for tool in TOOLS if shutil.which(tool) is None]
        check(not missing, "missing tools: " + ", ".join(missing) +
              " (apt packages: xvfb openbox xdotool x11-utils wmctrl)")
        env = {k: v for k, v in os.environ.items()
               if k not in ("DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY",
                            "SESSION_MANAGER", "GTK_MODULES", "GTK_THEME")
               and not k.startswith("GDK_")}
        runtime = os.path.join(self.tmp, "runtime")
        os.mkdir(runtime, 0o700)
        env.update({
            "HOME": self.tmp,
            "XDG_RUNTIME_DIR": runtime,
            "XDG_CONFIG_HOME": os.path.join(self.tmp, "config"),
            "XDG_CACHE_HOME": os.path.join(self.tmp, "cache"),
            "GSETTINGS_BACKEND": "memory",
            "DBUS_SESSION_BUS_ADDRESS": "disabled:",
            "NO_AT_BRIDGE": "1",
            "GDK_BACKEND": "x11",
            "GDK_SCALE": "1",
            "LANG": "C.UTF-8",
            "LC_ALL": "C.UTF-8",
        })
        self.env = env
        try:
            self._start_x()
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def _start_x(self):
        read_fd, write_fd = os.pipe()
        log = open(os.path.join(self.tmp, "xvfb.log"), "wb")
        xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1280x800x24",
             "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_fd,), stdout=log, stderr=log, env=self.env,
            preexec_fn=die_with_parent)
        self.children.append(xvfb)
        os.close(write_fd)
        with os.fdopen(read_fd) as pipe:
            number = pipe.readline().strip()
        check(number.isdigit(), "Xvfb did not report a display number")
        self.env["DISPLAY"] = ":" + number

        rc = os.path.join(self.tmp, "openbox-rc.xml")
        with open(rc, "w") as f:
            f.write(OPENBOX_RC)
        log = open(os.path.join(self.tmp, "openbox.log"), "wb")
        self.children.append(subprocess.Popen(
            ["openbox", "--sm-disable", "--config-file", rc], stdout=log, stderr=log,
            env=self.env, preexec_fn=die_with_parent))
        wait_for("openbox", lambda: "window id" in
                 self.run("xprop", "-root", "_NET_SUPPORTING_WM_CHECK", check_rc=False))

    def __exit__(self, *exc):
        for child in reversed(self.children):
            if child.poll() is None:
                child.terminate()
                try:
                    child.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    child.kill()
                    child.wait()
        shutil.rmtree(self.tmp, ignore_errors=True)
        return False

    def run(self, *cmd, check_rc=True):
        result = subprocess.run(cmd, env=self.env, capture_output=True, text=True,
                                timeout=WAIT_SECONDS)
        if check_rc and result.returncode != 0:
            raise Failure(f"{' '.join(cmd)} failed ({result.returncode}): {result.stderr}")
        return result.stdout

    def launch(self, *args):
        proc = subprocess.Popen([self.program, *args], env=self.env,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                preexec_fn=die_with_parent)
        self.children.append(proc)
        return proc

    def spawn(self, *cmd):
        proc = subprocess.Popen(cmd, env=self.env, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL, preexec_fn=die_with_parent)
        self.children.append(proc)
        return proc

    # --- X queries -------------------------------------------------------

    def windows_of(self, pid):
        """Mapped windows carrying the process's _NET_WM_PID."""
        out = self.run("xdotool", "search", "--onlyvisible", "--pid", str(pid), check_rc=False)
        return [int(w) for w in out.split()]

    def managed_windows_of(self, pid):
        """Top-level windows the window manager manages for the process."""
        ids = []
        # wmctrl fails while the client list is still empty.
        for line in self.run("wmctrl", "-lp", check_rc=False).splitlines():
            fields = line.split(None, 3)
            if len(fields) >= 3 and fields[2] == str(pid):
                ids.append(int(fields[0], 16))
        return ids

    def wait_dialog(self, proc):
        def probe():
            if proc.poll() is not None:
                raise Failure(f"program exited early with {proc.returncode}: "
                              f"{proc.stderr.read()}")
            managed = self.managed_windows_of(proc.pid)
            return managed if managed and self.windows_of(proc.pid) else None
        return wait_for("the dialog to be mapped and managed", probe)[0]

    def active_window(self):
        out = self.run("xprop", "-root", "-notype", "_NET_ACTIVE_WINDOW")
        match = re.search(r"window id # (0x[0-9a-f]+)", out)
        return int(match.group(1), 16) if match else None

    def wait_active(self, wid):
        wait_for(f"window {wid:#x} to become active", lambda: self.active_window() == wid)

    def prop(self, wid, name):
        """The value of a property as xprop prints it, or None if unset."""
        return self._value(self.run("xprop", "-id", str(wid), "-notype", name))

    def root_prop(self, name):
        return self._value(self.run("xprop", "-root", "-notype", name))

    @staticmethod
    def _value(out):
        # "NAME = value", or "NAME: window id # 0x..." for window lists.
        match = re.match(r"[^=:]+(?: = |: )(.*)", out.strip(), re.S)
        if not match or "not found" in out or "no such atom" in out:
            return None
        return match.group(1).strip()

    def geometry(self, wid):
        """(x, y, width, height) of the client area in root coordinates."""
        out = self.run("xwininfo", "-id", str(wid))

        def field(label):
            return int(re.search(label + r":\s+(-?\d+)", out).group(1))
        return (field("Absolute upper-left X"), field("Absolute upper-left Y"),
                field("Width"), field("Height"))

    def frame_geometry(self, wid):
        x, y, w, h = self.geometry(wid)
        left, right, top, bottom = [int(v) for v in
                                    wait_for("frame extents",
                                             lambda: self.prop(wid, "_NET_FRAME_EXTENTS")).split(",")]
        return x - left, y - top, w + left + right, h + top + bottom


def base_units_from_size(width, height):
    """Recovers the base units the program used from its client size."""
    widths = [cx for cx in range(1, 64) if muldiv(DIALOG_DU[0], cx, 4) == width]
    heights = [cy for cy in range(1, 128) if muldiv(DIALOG_DU[1], cy, 8) == height]
    check(widths and heights,
          f"client area {width}x{height} is not 207x110 dialog units for any base units")
    return widths[0], heights[0]


def ok_button_centre(session, wid):
    x, y, width, height = session.geometry(wid)
    cx, cy = base_units_from_size(width, height)
    bx, by, bw, bh = OK_BUTTON_DU
    return (x + muldiv(bx, cx, 4) + muldiv(bw, cx, 4) // 2,
            y + muldiv(by, cy, 8) + muldiv(bh, cy, 8) // 2)


def expect_exit_zero(proc):
    try:
        rc = proc.wait(timeout=WAIT_SECONDS)
    except subprocess.TimeoutExpired:
        raise Failure("the program did not exit")
    check(rc == 0, f"exit code {rc}, stderr: {proc.stderr.read()}")


def check_title(session, wid):
    for name in ("_NET_WM_NAME", "WM_NAME"):
        value = session.prop(wid, name)
        check(value == f'"{TITLE}"', f"{name} is {value!r}")


def check_only_window(session, proc, wid):
    check(session.managed_windows_of(proc.pid) == [wid],
          f"managed windows: {session.managed_windows_of(proc.pid)}")
    check(session.windows_of(proc.pid) == [wid],
          f"mapped windows: {session.windows_of(proc.pid)}")


# --- cases ---------------------------------------------------------------

def case_version(program):
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    result = subprocess.run([program, "--version"], env=env, capture_output=True,
                            text=True, timeout=WAIT_SECONDS)
    check(result.returncode == 0, f"exit code {result.returncode}: {result.stderr}")
    check(result.stdout == VERSION_LINE + "\n", f"printed {result.stdout!r}")


def case_window_properties(session):
    proc = session.launch()
    wid = session.wait_dialog(proc)
    check_title(session, wid)
    check_only_window(session, proc, wid)
    # DS_SETFOREGROUND: it takes the focus by itself.
    session.wait_active(wid)

    wm_class = session.prop(wid, "WM_CLASS")
    check(wm_class == '"quorvel-error", "Quorvel-error"', f"WM_CLASS is {wm_class}")
    window_type = session.prop(wid, "_NET_WM_WINDOW_TYPE") or ""
    check("_NET_WM_WINDOW_TYPE_DIALOG" in window_type, f"window type {window_type}")

    state = session.prop(wid, "_NET_WM_STATE") or ""
    check("_NET_WM_STATE_ABOVE" in state, f"_NET_WM_STATE is {state!r}")
    check("_NET_WM_STATE_SKIP_TASKBAR" not in state, "hidden from the taskbar")

    # Title and border only, moving only: no close, minimise or maximise
    # box and no window menu. (openbox keeps its own buttons regardless.)
    motif = session.prop(wid, "_MOTIF_WM_HINTS")
    check(motif, "no _MOTIF_WM_HINTS")
    flags, functions, decorations = [int(v, 16) for v in motif.split(",")[:3]]
    check(flags & 0x3 == 0x3, f"_MOTIF_WM_HINTS flags {flags:#x}")
    check(functions == MWM_FUNC_MOVE, f"window functions {functions:#x}")
    check(decorations == MWM_DECOR_BORDER | MWM_DECOR_TITLE, f"decorations {decorations:#x}")
    hints = session.run("xprop", "-id", str(wid), "WM_NORMAL_HINTS")
    minimum = re.search(r"minimum size: (\d+) by (\d+)", hints)
    maximum = re.search(r"maximum size: (\d+) by (\d+)", hints)
    check(minimum and maximum and minimum.groups() == maximum.groups(),
          f"resizable: {hints}")

    # The embedded icon, at every size we ship.
    out = session.run("xprop", "-id", str(wid), "-notype", "-f", "_NET_WM_ICON", "32c",
                      " = $0+\n", "_NET_WM_ICON")
    values = [int(v) for v in re.findall(r"\d+", out.partition("=")[2])]
    sizes = []
    while len(values) >= 2:
        width, height = values[0], values[1]
        sizes.append((width, height))
        values = values[2 + width * height:]
    check(sorted(sizes) == [(16, 16), (32, 32), (48, 48), (128, 128)], f"icon sizes {sizes}")


def case_layout(session):
    proc = session.launch()
    wid = session.wait_dialog(proc)
    x, y, width, height = session.geometry(wid)
    # The client area is exactly the template's 207 x 110 units; controls
    # spilling out of their rectangles would have grown it.
    base_units_from_size(width, height)

    # The client area is centred on the work area (one monitor here).
    wx, wy, ww, wh = [int(v) for v in session.root_prop("_NET_WORKAREA").split(",")[:4]]
    check(abs((x + width / 2) - (wx + ww / 2)) <= 1 and abs((y + height / 2) - (wy + wh / 2)) <= 1,
          f"dialog {width}x{height}+{x}+{y} is not centred on work area {ww}x{wh}+{wx}+{wy}")


def case_keep_above(session):
    proc = session.launch()
    wid = session.wait_dialog(proc)
    session.spawn("xmessage", "-center", "another window raised after the dialog")
    other = int(session.run("xdotool", "search", "--sync", "--onlyvisible",
                            "--classname", "xmessage").split()[0])
    session.run("xdotool", "windowactivate", "--sync", str(other))
    session.run("xdotool", "windowraise", str(other))
    session.wait_active(other)

    stacking = [int(w, 16) for w in
                re.findall(r"0x[0-9a-f]+", session.root_prop("_NET_CLIENT_LIST_STACKING"))]
    check(wid in stacking and other in stacking, f"stacking list {stacking}")
    check(stacking.index(wid) > stacking.index(other),
          "the dialog went below a window raised after it")
    check(proc.poll() is None, "the dialog exited")


def case_close_with_key(session, key):
    proc = session.launch()
    wid = session.wait_dialog(proc)
    session.wait_active(wid)
    session.run("xdotool", "key", "--clearmodifiers", key)
    expect_exit_zero(proc)


def case_close_click(session):
    proc = session.launch()
    wid = session.wait_dialog(proc)
    x, y = ok_button_centre(session, wid)
    session.run("xdotool", "mousemove", "--sync", str(x), str(y))
    session.run("xdotool", "click", "1")
    expect_exit_zero(proc)


def case_arguments(session):
    # Options GTK would act on if it saw them: a different display, class
    # and name, a missing module, and help output that would exit at once.
    proc = session.launch("--foo", "bar", "-x", "--display", ":4242", "--class", "Other",
                          "--name", "other", "--gtk-module", "missing", "--help-all",
                          "--version", "--sync")
    wid = session.wait_dialog(proc)
    check_title(session, wid)
    check_only_window(session, proc, wid)
    wm_class = session.prop(wid, "WM_CLASS")
    check(wm_class == '"quorvel-error", "Quorvel-error"', f"WM_CLASS is {wm_class}")
    session.wait_active(wid)
    session.run("xdotool", "key", "--clearmodifiers", "Return")
    expect_exit_zero(proc)
    check(proc.stdout.read() == "", "printed something on stdout")


def case_refuses_wm_close(session):
    proc = session.launch()
    wid = session.wait_dialog(proc)
    # openbox turns this into WM_DELETE_WINDOW, as its close button would.
    session.run("wmctrl", "-i", "-c", hex(wid))
    # A handled close would take effect within milliseconds; give it ample
    # time to misbehave, then make sure the dialog is still up and works.
    time.sleep(1.5)
    check(proc.poll() is None, f"exited on a close request with {proc.returncode}")
    check(session.windows_of(proc.pid) == [wid], "the dialog went away on a close request")
    session.wait_active(wid)
    session.run("xdotool", "key", "--clearmodifiers", "Escape")
    expect_exit_zero(proc)


def screenshot(session, out):
    proc = session.launch()
    wid = session.wait_dialog(proc)
    session.wait_active(wid)
    x, y, w, h = session.frame_geometry(wid)
    session.run("import", "-window", "root", "-crop", f"{w}x{h}+{x}+{y}", "+repage", out)
    session.run("xdotool", "key", "--clearmodifiers", "Escape")
    expect_exit_zero(proc)


CASES = {
    "window-properties": case_window_properties,
    "layout": case_layout,
    "keep-above": case_keep_above,
    "close-enter": lambda s: case_close_with_key(s, "Return"),
    "close-escape": lambda s: case_close_with_key(s, "Escape"),
    "close-click": case_close_click,
    "arguments": case_arguments,
    "refuses-wm-close": case_refuses_wm_close,
}


def main():
    # Turn CTest's SIGTERM into a normal exit so the X server is shut down.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("case", choices=sorted([*CASES, "version", "screenshot"]))
    parser.add_argument("output", nargs="?", help="PNG file for the screenshot")
    args = parser.parse_args()
    program = os.path.abspath(args.program)
    try:
        if args.case == "version":
            case_version(program)
        elif args.case == "screenshot":
            check(args.output, "screenshot needs an output file")
            with Session(program) as session:
                screenshot(session, os.path.abspath(args.output))
        else:
            with Session(program) as session:
                CASES[args.case](session)
    except Failure as failure:
        print(f"FAIL {args.case}: {failure}", file=sys.stderr)
        return 1
    print(f"PASS {args.case}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
