#!/usr/bin/env python3
"""End-to-end checks of quorvel-error on a real X server.

Each test gets its own Xvfb and openbox from tests/e2e/harness.py (openbox
honours keep-above and reports stacking), drives the program with xdotool and
inspects it with xprop, xwininfo and wmctrl. The program is
QUORVEL_ERROR_PROGRAM, or error/quorvel-error in the build tree.

    python3 -m unittest error_dialog_e2e                  # every case
    error_dialog_e2e.py [--program PATH] screenshot OUT.png
"""
import argparse
import os
import re
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.realpath(__file__)), "..", "e2e"))
import harness  # noqa: E402

TITLE = "很遗憾，我们见面了"
VERSION_LINE = "quorvel-error 1.0.0.1"
# Dialog template, in dialog units.
DIALOG_DU = (207, 110)
OK_BUTTON_DU = (129, 73, 50, 14)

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


def program_path():
    return os.path.abspath(os.environ.get("QUORVEL_ERROR_PROGRAM")
                           or os.path.join(harness.BUILD_DIR, "error", "quorvel-error"))


def muldiv(number, numerator, denominator):
    # Non-negative operands only, rounded to nearest like Win32 MulDiv.
    return (number * numerator + denominator // 2) // denominator


def base_units_from_size(width, height):
    """Recovers the base units the program used from its client size, or None."""
    widths = [cx for cx in range(1, 64) if muldiv(DIALOG_DU[0], cx, 4) == width]
    heights = [cy for cy in range(1, 128) if muldiv(DIALOG_DU[1], cy, 8) == height]
    return (widths[0], heights[0]) if widths and heights else None


def parse_value(out):
    """A property's value as `xprop -notype` prints it, or None if unset."""
    # "NAME = value", or "NAME: window id # 0x..." for window lists.
    match = re.match(r"[^=:]+(?: = |: )(.*)", out.strip(), re.S)
    if not match or "not found" in out or "no such atom" in out:
        return None
    return match.group(1).strip()


class WithoutDisplay(unittest.TestCase):
    def test_version(self):
        result = subprocess.run([program_path(), "--version"], env=harness.base_env(), capture_output=True,
                                text=True, timeout=harness.bound())
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout, VERSION_LINE + "\n")


class ErrorDialog(harness.DisplayTestCase):
    display_options = {"width": 1280, "height": 800, "openbox_rc": OPENBOX_RC}

    def setUp(self):
        harness.require_tools("xwininfo", "xmessage")
        super().setUp()

    # ---- the program and the X tools

    def launch(self, *args):
        program = self.program([program_path(), *args], separate_stderr=True)
        cache = os.path.join(program.home, ".cache")
        return program.start(XDG_CONFIG_HOME=os.path.join(program.home, ".config"), XDG_CACHE_HOME=cache,
                             GDK_SCALE="1", LANG="C.UTF-8", LC_ALL="C.UTF-8")

    def x(self, *cmd):
        """Runs an X tool that must succeed; its output."""
        return self.display.run(cmd, check=True).stdout

    def prop(self, wid, name):
        return parse_value(self.x("xprop", "-id", str(wid), "-notype", name))

    def root_prop(self, name):
        return parse_value(self.x("xprop", "-root", "-notype", name))

    def windows_of(self, pid):
        """Mapped windows carrying the process's _NET_WM_PID."""
        out = self.display.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)]).stdout
        return [int(w) for w in out.split()]

    def managed_windows_of(self, pid):
        """Top-level windows the window manager manages for the process."""
        ids = []
        # wmctrl fails while the client list is still empty.
        for line in self.display.run(["wmctrl", "-lp"]).stdout.splitlines():
            fields = line.split(None, 3)
            if len(fields) >= 3 and fields[2] == str(pid):
                ids.append(int(fields[0], 16))
        return ids

    def wait_dialog(self, program):
        def mapped_and_managed():
            if not program.running():
                self.fail(f"the program ended early: {program.describe()}")
            managed = self.managed_windows_of(program.proc.pid)
            return managed if managed and self.windows_of(program.proc.pid) else None
        return self.wait_for(mapped_and_managed, what="the dialog to be mapped and managed")[0]

    def active_window(self):
        match = re.search(r"window id # (0x[0-9a-f]+)", self.x("xprop", "-root", "-notype", "_NET_ACTIVE_WINDOW"))
        return int(match.group(1), 16) if match else None

    def wait_active(self, wid):
        self.wait_for(lambda: self.active_window() == wid, what=f"window {wid:#x} to become active")

    def geometry(self, wid):
        """(x, y, width, height) of the client area in root coordinates."""
        out = self.x("xwininfo", "-id", str(wid))

        def field(label):
            return int(re.search(label + r":\s+(-?\d+)", out).group(1))
        return (field("Absolute upper-left X"), field("Absolute upper-left Y"),
                field("Width"), field("Height"))

    def frame_geometry(self, wid):
        x, y, w, h = self.geometry(wid)
        extents = self.wait_for(lambda: self.prop(wid, "_NET_FRAME_EXTENTS"), what="frame extents")
        left, right, top, bottom = [int(v) for v in extents.split(",")]
        return x - left, y - top, w + left + right, h + top + bottom

    def base_units(self, width, height):
        units = base_units_from_size(width, height)
        self.assertIsNotNone(units, f"client area {width}x{height} is not 207x110 dialog units for any base units")
        return units

    def ok_button_centre(self, wid):
        x, y, width, height = self.geometry(wid)
        cx, cy = self.base_units(width, height)
        bx, by, bw, bh = OK_BUTTON_DU
        return (x + muldiv(bx, cx, 4) + muldiv(bw, cx, 4) // 2,
                y + muldiv(by, cy, 8) + muldiv(bh, cy, 8) // 2)

    def expect_exit_zero(self, program):
        rc = program.wait_exit()
        self.assertEqual(rc, 0, f"stderr: {program.error_text()}")

    def check_title(self, wid):
        for name in ("_NET_WM_NAME", "WM_NAME"):
            self.assertEqual(self.prop(wid, name), f'"{TITLE}"', name)

    def check_only_window(self, program, wid):
        self.assertEqual(self.managed_windows_of(program.proc.pid), [wid], "managed windows")
        self.assertEqual(self.windows_of(program.proc.pid), [wid], "mapped windows")

    # ---- cases

    def test_window_properties(self):
        program = self.launch()
        wid = self.wait_dialog(program)
        self.check_title(wid)
        self.check_only_window(program, wid)
        # DS_SETFOREGROUND: it takes the focus by itself.
        self.wait_active(wid)

        self.assertEqual(self.prop(wid, "WM_CLASS"), '"quorvel-error", "Quorvel-error"')
        self.assertIn("_NET_WM_WINDOW_TYPE_DIALOG", self.prop(wid, "_NET_WM_WINDOW_TYPE") or "")

        state = self.prop(wid, "_NET_WM_STATE") or ""
        self.assertIn("_NET_WM_STATE_ABOVE", state)
        self.assertNotIn("_NET_WM_STATE_SKIP_TASKBAR", state, "hidden from the taskbar")

        # Title and border only, moving only: no close, minimise or maximise
        # box and no window menu. (openbox keeps its own buttons regardless.)
        motif = self.prop(wid, "_MOTIF_WM_HINTS")
        self.assertTrue(motif, "no _MOTIF_WM_HINTS")
        flags, functions, decorations = [int(v, 16) for v in motif.split(",")[:3]]
        self.assertEqual(flags & 0x3, 0x3, f"_MOTIF_WM_HINTS flags {flags:#x}")
        self.assertEqual(functions, MWM_FUNC_MOVE, f"window functions {functions:#x}")
        self.assertEqual(decorations, MWM_DECOR_BORDER | MWM_DECOR_TITLE, f"decorations {decorations:#x}")
        hints = self.x("xprop", "-id", str(wid), "WM_NORMAL_HINTS")
        minimum = re.search(r"minimum size: (\d+) by (\d+)", hints)
        maximum = re.search(r"maximum size: (\d+) by (\d+)", hints)
        self.assertTrue(minimum and maximum and minimum.groups() == maximum.groups(), f"resizable: {hints}")

        # The embedded icon, at every size we ship.
        out = self.x("xprop", "-id", str(wid), "-notype", "-f", "_NET_WM_ICON", "32c", " = $0+\n", "_NET_WM_ICON")
        values = [int(v) for v in re.findall(r"\d+", out.partition("=")[2])]
        sizes = []
        while len(values) >= 2:
            width, height = values[0], values[1]
            sizes.append((width, height))
            values = values[2 + width * height:]
        self.assertEqual(sorted(sizes), [(16, 16), (32, 32), (48, 48), (128, 128)], "icon sizes")

    def test_layout(self):
        program = self.launch()
        wid = self.wait_dialog(program)
        x, y, width, height = self.geometry(wid)
        # The client area is exactly the template's 207 x 110 units; controls
        # spilling out of their rectangles would have grown it.
        self.base_units(width, height)

        # The client area is centred on the work area (one monitor here).
        wx, wy, ww, wh = [int(v) for v in self.root_prop("_NET_WORKAREA").split(",")[:4]]
        self.assertTrue(abs((x + width / 2) - (wx + ww / 2)) <= 1 and abs((y + height / 2) - (wy + wh / 2)) <= 1,
                        f"dialog {width}x{height}+{x}+{y} is not centred on work area {ww}x{wh}+{wx}+{wy}")

    def test_keep_above(self):
        program = self.launch()
        wid = self.wait_dialog(program)
        self.program(["xmessage", "-center", "another window raised after the dialog"]).start()
        other = int(self.x("xdotool", "search", "--sync", "--onlyvisible", "--classname", "xmessage").split()[0])
        self.x("xdotool", "windowactivate", "--sync", str(other))
        self.x("xdotool", "windowraise", str(other))
        self.wait_active(other)

        stacking = [int(w, 16) for w in re.findall(r"0x[0-9a-f]+", self.root_prop("_NET_CLIENT_LIST_STACKING"))]
        self.assertIn(wid, stacking)
        self.assertIn(other, stacking)
        self.assertGreater(stacking.index(wid), stacking.index(other),
                           "the dialog went below a window raised after it")
        self.assertTrue(program.running(), "the dialog exited")

    def close_with_key(self, key):
        program = self.launch()
        wid = self.wait_dialog(program)
        self.wait_active(wid)
        self.x("xdotool", "key", "--clearmodifiers", key)
        self.expect_exit_zero(program)

    def test_close_enter(self):
        self.close_with_key("Return")

    def test_close_escape(self):
        self.close_with_key("Escape")

    def test_close_click(self):
        program = self.launch()
        wid = self.wait_dialog(program)
        x, y = self.ok_button_centre(wid)
        self.x("xdotool", "mousemove", "--sync", str(x), str(y))
        self.x("xdotool", "click", "1")
        self.expect_exit_zero(program)

    def test_arguments(self):
        # Options GTK would act on if it saw them: a different display, class
        # and name, a missing module, and help output that would exit at once.
        program = self.launch("--foo", "bar", "-x", "--display", ":4242", "--class", "Other",
                              "--name", "other", "--gtk-module", "missing", "--help-all",
                              "--version", "--sync")
        wid = self.wait_dialog(program)
        self.check_title(wid)
        self.check_only_window(program, wid)
        self.assertEqual(self.prop(wid, "WM_CLASS"), '"quorvel-error", "Quorvel-error"')
        self.wait_active(wid)
        self.x("xdotool", "key", "--clearmodifiers", "Return")
        self.expect_exit_zero(program)
        self.assertEqual(program.output_text(), "", "printed something on stdout")

    def button_picture(self, wid, path):
        """A picture of the OK button (as drawn on the screen); its number of colours."""
        x, y = self.ok_button_centre(wid)
        self.x("import", "-window", "root", "-crop", f"40x16+{x - 20}+{y - 8}", "+repage", path)
        return int(self.x("identify", "-format", "%k", path))

    def test_refuses_wm_close(self):
        program = self.launch()
        wid = self.wait_dialog(program)
        self.x("xdotool", "mousemove", "--sync", "0", "0")
        resting = os.path.join(self.display.tmp, "resting.png")
        self.wait_for(lambda: self.button_picture(wid, resting) > 4, what="the button drawn")
        # openbox turns this into WM_DELETE_WINDOW, as its close button would.
        self.x("wmctrl", "-i", "-c", hex(wid))
        # openbox handles requests in turn: once it has handled a later one,
        # the close has reached the dialog, ahead of any input after it.
        self.x("wmctrl", "-i", "-r", hex(wid), "-b", "add,skip_pager")
        self.wait_for(lambda: "_NET_WM_STATE_SKIP_PAGER" in (self.prop(wid, "_NET_WM_STATE") or ""),
                      what="openbox to handle a request after the close")
        # The pointer on the button: the dialog has had the close, and lights the button.
        x, y = self.ok_button_centre(wid)
        self.x("xdotool", "mousemove", "--sync", str(x), str(y))
        lit = os.path.join(self.display.tmp, "lit.png")

        def lights():
            return self.button_picture(wid, lit) > 4 and subprocess.run(
                ["compare", "-metric", "AE", resting, lit, "null:"], capture_output=True, text=True).returncode == 1
        self.wait_for(lights, what="the button lit under the pointer")
        self.assertTrue(program.running(), f"exited on a close request: {program.describe()}")
        self.assertEqual(self.windows_of(program.proc.pid), [wid], "the dialog went away on a close request")
        self.wait_active(wid)
        self.x("xdotool", "key", "--clearmodifiers", "Escape")
        self.expect_exit_zero(program)

    def screenshot(self, out):
        """Saves the dialog with its frame as a PNG, then closes it."""
        program = self.launch()
        wid = self.wait_dialog(program)
        self.wait_active(wid)
        x, y, w, h = self.frame_geometry(wid)
        self.x("import", "-window", "root", "-crop", f"{w}x{h}+{x}+{y}", "+repage", out)
        self.x("xdotool", "key", "--clearmodifiers", "Escape")
        self.expect_exit_zero(program)


def main():
    parser = argparse.ArgumentParser(description="Saves a screenshot of the dialog.")
    parser.add_argument("--program", help="quorvel-error to run (default: QUORVEL_ERROR_PROGRAM or the build tree's)")
    parser.add_argument("command", choices=["screenshot"])
    parser.add_argument("output", help="PNG file")
    args = parser.parse_args()
    if args.program:
        os.environ["QUORVEL_ERROR_PROGRAM"] = os.path.abspath(args.program)
    case = ErrorDialog()
    try:
        case.setUp()
        case.screenshot(os.path.abspath(args.output))
    finally:
        case.tearDown()
        case.doCleanups()
    return 0


if __name__ == "__main__":
    if "screenshot" in sys.argv[1:]:
        sys.exit(main())
    unittest.main()
