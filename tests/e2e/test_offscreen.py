"""The real client with --off-screen-rendering-enabled under Xvfb: the page is
drawn through OpenGL in the main window's widget, and the widget's clicks,
keys, wheel, select lists and the Shift+drag tilt reach the page."""
import os
import re
import shutil
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from harness import COMMANDS_JS, REPORT_JS, TITLE, ClientTestCase, require_tools  # noqa: E402

OFFSCREEN = "--off-screen-rendering-enabled"
DOCS = os.path.join(os.path.dirname(__file__), "..", "..", "docs")

# Fixed places, so that the test knows where to click: a button, a text
# field, a select list and a tall page to scroll.
PAGE = "<!DOCTYPE html><meta charset='utf-8'><title>offscreen</title><style>" + """
body { margin: 0; font: 16px sans-serif; background: #f4f0e6; height: 3000px; }
#b { position: absolute; left: 40px; top: 40px; width: 200px; height: 60px; background: #2a7; color: #fff; }
#t { position: absolute; left: 40px; top: 140px; width: 300px; height: 30px; }
#s { position: absolute; left: 40px; top: 210px; width: 160px; height: 30px; }
#stripe { position: absolute; left: 400px; top: 40px; width: 300px; height: 300px;
          background: linear-gradient(90deg, #c22, #22c); }
</style>
<button id="b">确定 OK</button>
<input id="t">
<select id="s"><option value="a">第一 A</option><option value="b">第二 B</option>
<option value="c">第三 C</option></select>
<div id="stripe"></div>
<script>""" + REPORT_JS + COMMANDS_JS + """
var b = document.getElementById('b'), downs = 0;
commands.downs = function () { return downs; };
b.addEventListener('mousedown', function (e) { downs++; report({down: e.detail, button: e.button}); });
b.addEventListener('mouseup', function (e) { report({up: e.detail, button: e.button}); });
b.addEventListener('click', function (e) { report({clicked: e.detail}); });
document.getElementById('t').addEventListener('input', function (e) { report({typed: e.target.value}); });
document.getElementById('s').addEventListener('change', function (e) { report({chosen: e.target.value}); });
var reported = 0;
window.addEventListener('scroll', function () {
  if (Math.abs(window.scrollY - reported) >= 40 || window.scrollY === 0 || window.scrollX) {
    reported = window.scrollY;
    report({scrolled: window.scrollY, x: window.scrollX});
  }
});
// Asked for, a popup: a windowless browser opens none.
window.addEventListener('load', function () {
  var w = null;
  if (location.search.indexOf('open') >= 0) {
    try { w = window.open('/other', 'other'); } catch (e) { }
  }
  report({loaded: true, popup: w === null ? 'null' : 'window'});
});
</script>"""


def pixel_difference(a, b, fuzz="8%"):
    """How many pixels of two same-sized images differ by more than fuzz."""
    result = subprocess.run(["compare", "-metric", "AE", "-fuzz", fuzz, a, b, "null:"], capture_output=True,
                            text=True)
    match = re.match(r"\s*([0-9.e+]+)", result.stderr)
    if not match:
        raise AssertionError(f"compare said {result.stderr!r}")
    return int(float(match.group(1)))


def pixel(path, x, y):
    out = subprocess.run(["convert", path, "-crop", f"1x1+{x}+{y}", "-depth", "8", "txt:-"], capture_output=True,
                         text=True).stdout
    match = re.search(r"\((\d+),(\d+),(\d+)", out.splitlines()[-1])
    return tuple(int(v) for v in match.groups())


BUTTON = (0x22, 0xAA, 0x77)
PAGE_BACKGROUND = (0xF4, 0xF0, 0xE6)


def near(a, b, tolerance=12):
    return all(abs(p - q) <= tolerance for p, q in zip(a, b))


def page_drawn(path):
    """The whole page is on the screen, not scrolled: the button with its
    border's top edge where it belongs (y 40), both ends of the stripe."""
    return (near(pixel(path, 60, 60), BUTTON) and near(pixel(path, 60, 39), PAGE_BACKGROUND)
            and not near(pixel(path, 60, 40), PAGE_BACKGROUND)
            and near(pixel(path, 405, 190), (0xCC, 0x22, 0x22), 40) and near(pixel(path, 695, 190), (0x22, 0x22, 0xCC), 40))


def list_open(path):
    """The select list's rows cover the page below it."""
    return not near(pixel(path, 150, 280), PAGE_BACKGROUND)


def image_size(path):
    out = subprocess.run(["identify", "-format", "%w %h", path], capture_output=True, text=True).stdout
    w, h = out.split()
    return int(w), int(h)


class Offscreen(ClientTestCase):
    def setUp(self):
        require_tools("xdotool", "xwininfo", "import")
        super().setUp()
        self.server.page("/client", PAGE)
        self.server.page("/other", "<title>other</title>")

    def programs_seen(self):
        with self.server.lock:
            reports = list(self.server.reports)
        return super().programs_seen() + f"\nreports: {reports}"

    def start_client(self, *extra, path="/client"):
        client = self.start("--url=" + self.server.url(path), *extra)
        report = self.server.wait_report(lambda r: r.get("loaded"))
        window = self.display.window(TITLE)
        return client, window, report

    def xdo(self, window, *args):
        self.display.run(["xdotool", "windowactivate", "--sync", str(int(window, 16))], check=True)
        self.display.run(["xdotool", *args], check=True)

    def move(self, window, x, y):
        self.display.run(["xdotool", "mousemove", "--window", str(int(window, 16)), str(x), str(y)], check=True)

    def reports(self, key):
        with self.server.lock:
            return [r for r in self.server.reports if key in r]

    def shot(self, window, name, shows, what):
        """A screenshot of the window once it shows(path) what the test waits for."""
        path = os.path.join(self.display.tmp, name)

        def taken():
            self.display.screenshot(path, window)
            return shows(path)
        self.wait_for(taken, what=f"{what} ({name})")
        return path

    def keep(self, path, name):
        """Screenshots the docs show."""
        if os.environ.get("QUORVEL_KEEP_SCREENSHOTS"):
            shutil.copy(path, os.path.join(DOCS, name))

    def test_page_is_drawn_clicks_and_keys_reach_it_and_popups_are_refused(self):
        client, window, loaded = self.start_client(OFFSCREEN, path="/client?open")
        # Refused while the page waited for it: no window was made.
        self.assertEqual(loaded["popup"], "null")
        self.assertEqual(self.display.run(["xdotool", "search", "--name", "^other$"]).stdout, "")
        offscreen = self.shot(window, "offscreen.png", page_drawn, "the page on the screen")
        self.keep(offscreen, "offscreen-page.png")

        # Click the button: one press, one release, one click, count 1.
        self.move(window, 100, 70)
        self.xdo(window, "click", "1")
        clicked = self.server.wait_report(lambda r: "clicked" in r)
        self.assertEqual(clicked["clicked"], 1)
        self.assertEqual([r["down"] for r in self.reports("down")], [1])
        # Two quick clicks elsewhere on the button (too far for a second
        # click of the first): a double click.
        self.move(window, 200, 70)
        self.xdo(window, "click", "--repeat", "2", "--delay", "80", "1")
        self.wait_for(lambda: len(self.reports("clicked")) >= 3, what="two more clicks")
        self.assertEqual(sorted(r["down"] for r in self.reports("down")), [1, 1, 2])

        # Typing into the text field.
        self.move(window, 120, 155)
        self.xdo(window, "click", "1")
        self.xdo(window, "type", "--delay", "30", "table 12")
        typed = self.server.wait_report(lambda r: r.get("typed") == "table 12")
        self.assertEqual(typed["typed"], "table 12")

        # Closing the window ends the program as without the switch.
        self.display.close_window(window)
        self.assertEqual(client.wait_exit(), 0)
        self.assertNotIn("WARNING", client.output_text())

        # The same page in a window of its own: nearly the same picture.
        _, normal_window, _ = self.start_client()
        normal = self.shot(normal_window, "normal.png", page_drawn, "the page on the screen")
        self.keep(normal, "offscreen-reference.png")
        self.assertEqual(image_size(offscreen), image_size(normal))
        w, h = image_size(normal)
        different = pixel_difference(offscreen, normal)
        self.assertLess(different, w * h // 100, f"{different} of {w * h} pixels differ")

    def test_wheel_select_list_and_tilt(self):
        _, window, _ = self.start_client(OFFSCREEN)
        # The wheel scrolls down; Shift turns it sideways (the page is not
        # wider than the window, so only the vertical one moves it).
        self.move(window, 600, 600)
        self.xdo(window, "click", "5", "click", "5", "click", "5")
        scrolled = self.server.wait_report(lambda r: r.get("scrolled", 0) > 0)
        self.assertGreater(scrolled["scrolled"], 0)
        self.xdo(window, "click", "4", "click", "4", "click", "4", "click", "4", "click", "4")
        self.server.wait_report(lambda r: "scrolled" in r and r["scrolled"] == 0)

        # The select list opens as a popup drawn into the page; a click on
        # its third row chooses.
        flat = self.shot(window, "flat.png", lambda p: page_drawn(p) and not list_open(p), "the page back at the top")
        self.move(window, 100, 225)
        self.xdo(window, "click", "1")
        opened = self.shot(window, "opened.png", list_open, "the list")
        self.keep(opened, "offscreen-select-open.png")
        self.assertGreater(pixel_difference(flat, opened), 500, "no list appeared")
        # Rows are 22 pixels high below the 30 pixel high element at y 210.
        self.move(window, 80, 240 + 1 + 22 * 2 + 11)
        self.xdo(window, "click", "1")
        chosen = self.server.wait_report(lambda r: "chosen" in r)
        self.assertEqual(chosen["chosen"], "c")
        # The list is gone again: the page shows where it was.
        before = self.shot(window, "closed.png", lambda p: page_drawn(p) and not list_open(p), "the list gone")

        # Shift+drag tilts the page while held; release snaps it back. No
        # press reaches the page.
        downs = self.server.command("downs")
        self.move(window, 500, 400)
        self.xdo(window, "keydown", "shift", "mousedown", "1")
        for x in range(510, 660, 15):
            self.move(window, x, 400 + (x - 500) // 3)
        tilted = self.shot(window, "tilted.png", lambda p: pixel_difference(before, p) > 10000, "the page tilted")
        self.keep(tilted, "offscreen-tilt.png")
        self.xdo(window, "mouseup", "1", "keyup", "shift")
        self.shot(window, "after-tilt.png", lambda p: pixel_difference(before, p) < 2000, "the page back in place")
        self.server.command("ui")  # a press would have reached the page by now
        self.assertEqual(self.server.command("downs"), downs)


def options(prefix, count, special=None):
    """Option elements built by the page's script: value prefix+i, label "Item i"."""
    special = special or {}
    return (f"(function () {{ var s = document.getElementById('{prefix}'), special = {special!r};"
            f" for (var i = 0; i < {count}; i++) {{ var o = document.createElement('option');"
            f" o.value = '{prefix}' + i; o.text = special[i] || ('Item ' + i); s.appendChild(o); }} }})();")


# Two lists at fixed places: 100 options (two of them start with K), and 10 000.
LISTS_PAGE = "<!DOCTYPE html><meta charset='utf-8'><title>lists</title><style>" + """
body { margin: 0; font: 16px sans-serif; background: #f4f0e6; }
select { position: absolute; top: 60px; width: 220px; height: 30px; }
#l { left: 40px; } #h { left: 400px; }
</style>
<select id="l"></select><select id="h"></select>
<script>""" + REPORT_JS + options("l", 100, {57: "Kiwi 57", 73: "Kohlrabi 73"}) + options("h", 10000) + """
['l', 'h'].forEach(function (id) {
  document.getElementById(id).addEventListener('change', function (e) { report({chosen: e.target.value}); });
});
window.addEventListener('load', function () { report({loaded: true}); });
</script>"""

HIGHLIGHT = (51, 102, 217)  # the list's highlighted row
THUMB, TRACK = (140, 140, 140), (235, 235, 235)  # its scroll bar
ROW = 22


class OffscreenLists(ClientTestCase):
    """Long select lists in off-screen mode: they fit the view, scroll, and
    every option can be reached and chosen."""

    def setUp(self):
        require_tools("xdotool", "xwininfo", "import")
        super().setUp()
        self.server.page("/lists", LISTS_PAGE)
        self.choices = 0  # the page's choices seen so far

    def xdo(self, *args):
        self.display.run(["xdotool", *args], check=True)

    def at(self, x, y):
        self.xdo("mousemove", "--window", str(int(self.window, 16)), str(x), str(y))

    def chosen(self, value):
        """Waits for the page's next choice, which must be value (a wrong
        one fails at once); every choice so far."""
        def choices():
            with self.server.lock:
                return [r["chosen"] for r in self.server.reports if "chosen" in r]
        done = self.choices
        self.choices += 1
        every = self.wait_for(lambda: (lambda c: c if len(c) > done else None)(choices()), what=f"{value} chosen")
        self.assertEqual(every[done:], [value])
        return every

    def screen(self, name="screen.png"):
        path = os.path.join(self.display.tmp, name)
        self.display.screenshot(path, self.window)
        return path

    def open_list(self, x, lit_y):
        """Opens the list whose control is at (x, 75); waits for the lit row
        (the option selected) at lit_y on the screen."""
        self.at(x, 75)
        self.xdo("click", "1")
        self.wait_for(lambda: near(pixel(self.screen(), x, lit_y), HIGHLIGHT), what=f"the list open, lit at {lit_y}")

    def thumb_at_the_end(self, first, last):
        """The scroll bar of the list by the first control (right edge at
        260) shows its thumb by the bottom row and its track by the top one."""
        path = self.screen()
        return near(pixel(path, 253, last), THUMB) and near(pixel(path, 253, first), TRACK)

    def test_long_lists_scroll_and_every_option_is_reached(self):
        self.start("--url=" + self.server.url("/lists"), OFFSCREEN)
        self.server.wait_report(lambda r: r.get("loaded"))
        self.window = self.display.window(TITLE)
        _, height = image_size(self.screen())
        # The list opens below its control (bottom at y 90): whole rows of the
        # room down to the bottom of the view, inside a one-pixel frame.
        rows = (height - 90 - 2) // ROW
        first = 91 + ROW // 2
        last = 91 + rows * ROW - ROW // 2
        self.assertLess(rows, 100)

        # The wheel over the list scrolls it to its end; a click on the bottom
        # row chooses the last option.
        self.open_list(100, first)
        self.at(100, 300)
        self.xdo("click", "--repeat", "40", "--delay", "10", "5")
        self.wait_for(lambda: self.thumb_at_the_end(first, last), what="the list scrolled to its end")
        self.keep(self.screen("long-list.png"), "offscreen-select-long.png")
        self.at(100, last)
        self.xdo("click", "1")
        self.assertEqual(self.chosen("l99"), ["l99"])

        # Keys: Home goes to the first option, Page Down pages to the last;
        # letters typed in quick succession find "Kohlrabi".
        # Opened again, the chosen option is lit, at the bottom.
        self.open_list(100, last)
        self.xdo("key", "--delay", "50", "Home", "Return")
        self.chosen("l0")
        self.open_list(100, first)
        self.xdo("key", "--delay", "50", *["Next"] * 10, "Return")
        self.chosen("l99")
        self.open_list(100, last)
        self.xdo("type", "--delay", "60", "koh")
        self.xdo("key", "Return")
        self.assertEqual(self.chosen("l73"), ["l99", "l0", "l99", "l73"])

        # Ten thousand options open, never past the view; End reaches the
        # last, which a click on the bottom row chooses.
        self.open_list(500, first)
        # Its frame's bottom edge lies where the room below the control ends.
        self.assertTrue(near(pixel(self.screen("huge.png"), 500, 91 + rows * ROW), (128, 128, 128)))
        self.xdo("key", "End")
        self.wait_for(lambda: near(pixel(self.screen(), 500, last), HIGHLIGHT), what="the last row lit")
        self.at(500, last)
        self.xdo("click", "1")
        self.chosen("h9999")

    def keep(self, path, name):
        if os.environ.get("QUORVEL_KEEP_SCREENSHOTS"):
            shutil.copy(path, os.path.join(DOCS, name))


SIZE_PAGE = "<!DOCTYPE html><title>size</title><style>" + """
body { margin: 0; background: #f4f0e6; }
#b { position: absolute; left: 40px; top: 40px; width: 200px; height: 60px; background: #2a7; }
#c { position: fixed; right: 0; bottom: 0; width: 40px; height: 40px; background: #22c; }
</style><div id="b"></div><div id="c"></div>
<script>""" + REPORT_JS + """
// The size once a frame of it has been drawn.
function tell() {
  requestAnimationFrame(function () { requestAnimationFrame(function () {
    report({width: innerWidth, height: innerHeight});
  }); });
}
window.addEventListener('resize', tell);
window.addEventListener('load', function () { report({loaded: true}); tell(); });
</script>"""


def resident_kib(pid):
    """Resident kB of a process, and a list of (size in bytes, resident kB)
    of its System V shared-memory mappings."""
    total, shm, current = 0, [], None
    try:
        with open(f"/proc/{pid}/smaps") as f:
            for line in f:
                fields = line.split()
                if "-" in fields[0] and not fields[0].endswith(":"):
                    start, end = (int(v, 16) for v in fields[0].split("-"))
                    current = [end - start, 0] if len(fields) >= 6 and fields[5].startswith("/SYSV") else None
                    if current:
                        shm.append(current)
                elif fields[0] == "Rss:":
                    total += int(fields[1])
                    if current:
                        current[1] += int(fields[1])
    except OSError:
        pass
    return total, shm


class Reading:
    """Resident kB, true when within its bound: a wait that times out shows it."""

    def __init__(self, kib, within):
        self.kib, self.within = kib, within

    def __bool__(self):
        return self.within

    def __repr__(self):
        return f"{self.kib} kB"


class OffscreenMemory(ClientTestCase):
    """What a large view takes is given back when the view is small again."""

    def setUp(self):
        require_tools("xdotool", "wmctrl", "import")
        super().setUp()
        self.server.page("/size", SIZE_PAGE)

    def size_to(self, width, height):
        with self.server.lock:
            seen = len(self.server.reports)
        self.display.run(["xdotool", "windowsize", str(int(self.window, 16)), str(width), str(height)], check=True)

        def reported():
            with self.server.lock:
                return next((r for r in self.server.reports[seen:]
                             if r.get("width") == width and r.get("height") == height), None)
        return self.wait_for(reported, what=f"the page drawn at {width}x{height}")

    def drawn_small(self):
        """The window on the screen at 800x600 with the page's corner box in place."""
        path = os.path.join(self.display.tmp, "small.png")
        self.display.screenshot(path, self.window)
        return (image_size(path) == (800, 600) and near(pixel(path, 60, 60), BUTTON)
                and near(pixel(path, 780, 580), (0x22, 0x22, 0xCC)))

    def test_memory_comes_back_after_an_8k_view(self):
        client = self.start("--url=" + self.server.url("/size"), OFFSCREEN)
        self.server.wait_report(lambda r: r.get("loaded"))
        self.window = self.display.window(TITLE)
        self.display.run(["wmctrl", "-i", "-r", self.window, "-b", "remove,maximized_vert,maximized_horz"],
                         check=True)
        pid = client.proc.pid

        # Mesa's software rasteriser (llvmpipe on Xvfb) keeps the window's
        # front and back buffers of the size before last, shared with the X
        # server, until the window changes size again. Those two, a window of
        # 8K each, are the driver's and left out until then; any other shared
        # memory (cairo's pools for reading X pixmaps were the fault) counts.
        # One more change of size later, the whole resident size counts.
        window_bytes = 7680 * 4320 * 4

        def own_kib():
            total, shm = resident_kib(pid)
            buffers = sorted(kib for size, kib in shm if window_bytes <= size <= window_bytes * 1.05)[-2:]
            return total - sum(buffers)

        self.size_to(800, 600)
        self.wait_for(self.drawn_small, what="the page at 800x600 on the screen")
        before = own_kib()
        whole_before = resident_kib(pid)[0]
        web_before = sum(resident_kib(p)[0] for p in client.web_processes())

        self.size_to(7680, 4320)
        # Held at that size: the page's image and its texture, a view each.
        view_kib = window_bytes // 1024
        largest = self.wait_for(lambda: (lambda k: Reading(k, k > before + view_kib))(own_kib()),
                                what="the UI process holding the 8K view").kib
        web_largest = sum(resident_kib(p)[0] for p in client.web_processes())

        self.size_to(800, 600)
        self.wait_for(self.drawn_small, what="the page back at 800x600 on the screen")
        after = self.wait_for(lambda: (lambda k: Reading(k, k <= before * 1.10))(own_kib()),
                              what=f"the UI process back within 10 % of {before} kB (at 8K: {largest} kB)").kib
        web_after = sum(resident_kib(p)[0] for p in client.web_processes())
        whole_after = resident_kib(pid)[0]

        self.size_to(820, 620)
        self.size_to(800, 600)
        self.wait_for(self.drawn_small, what="the page at 800x600 again")
        whole_again = self.wait_for(lambda: (lambda k: Reading(k, k <= whole_before * 1.10))(resident_kib(pid)[0]),
                                    what=f"the whole UI process back within 10 % of {whole_before} kB").kib
        print(f"UI process kB: before {before}, at 8K {largest}, after {after}; whole, with the rasteriser's "
              f"window buffers: before {whole_before}, after {whole_after}, after one more size {whole_again}; "
              f"web process kB: {web_before}, {web_largest}, {web_after}", flush=True)


if __name__ == "__main__":
    unittest.main()
