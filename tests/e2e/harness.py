"""Tools for end-to-end tests of the real programs under Xvfb, also used by the benchmarks.

Every test gets its own X display with a window manager, its own HOME, a
local HTTP test server that records what it was asked, and a private copy of
the client beside its own log folder, so tests can run side by side.

Waits poll until what they wait for has happened, so a fast machine never
waits longer than the event takes; none waits for time to pass. That nothing
happened is checked once something that must come after it has happened: a
page's round trip through the client (COMMANDS_JS), a marker, an exit.
Their bound only matters on a machine slowed down by other work, so it is
generous; a wait that runs out fails with what it saw last: the last value,
the windows on the display, and the state and output of every program the
test started.
"""
import contextlib
import datetime
import fcntl
import http.server
import json
import os
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import traceback
import unittest
import urllib.parse

HERE = os.path.dirname(os.path.realpath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "pylib"))
from httpreply import reply  # noqa: E402,F401  (the benchmarks take it from here)

BUILD_DIR = os.environ.get("QUORVEL_BUILD_DIR", os.path.join(HERE, "..", "..", "build"))
# The code-signature checker, in a folder of its own beside the program.
CHECKER = os.path.join("codesign", "libquorvel-codesign.so")

# Seconds any one wait may take. Events take about a second on an idle
# machine; the rest is room for one slowed down fifty times by other work.
# QUORVEL_TEST_TIME_SCALE stretches every bound (slower builds).
WAIT = 120.0
TIME_SCALE = float(os.environ.get("QUORVEL_TEST_TIME_SCALE") or 1)


def bound(seconds=None):
    return (WAIT if seconds is None else seconds) * TIME_SCALE


def wait_for(predicate, timeout=None, what="condition", seen=None):
    """Polls predicate until it returns a true value, which is returned.

    Polls space out as the wait grows (at most a tenth of the time waited so
    far), so a long wait takes little from a busy machine. After timeout
    seconds (default WAIT, scaled) it fails with the predicate's last value
    and whatever seen() describes.
    """
    limit = bound(timeout)
    start = time.monotonic()
    while True:
        value = predicate()
        if value:
            return value
        waited = time.monotonic() - start
        if waited > limit:
            message = f"timed out after {waited:.0f}s waiting for {what}; last value: {value!r}"
            if seen:
                message += "\n" + describe_safely(seen)
            raise AssertionError(message)
        time.sleep(min(0.5, max(0.05, waited / 10)))


def describe_safely(seen):
    try:
        return seen()
    except Exception as e:  # a broken display must not hide the original failure
        return f"(could not look: {e!r})"


# ---- processes

def spawn(args, **kwargs):
    """Popen for helpers and programs under test: they get SIGTERM when this
    process dies, even by SIGKILL, so nothing outlives a killed test."""
    return subprocess.Popen(["setpriv", "--pdeathsig", "TERM", "--", *args], **kwargs)


def _stat_fields(pid):
    """The fields of /proc/<pid>/stat after the name, or None once the process is gone."""
    try:
        with open(f"/proc/{pid}/stat", "rb") as f:
            stat = f.read()
    except OSError:
        return None
    # The name field is in parentheses and may itself hold spaces or ')'.
    return stat[stat.rfind(b")") + 2:].split()


def identity(pid):
    """(pid, start time) of a live process, or None once it is gone or a zombie.

    A later process given the same pid has another start time."""
    fields = _stat_fields(pid)
    if not fields or fields[0] in (b"Z", b"X"):
        return None
    return pid, int(fields[19])


def free_port():
    """A TCP port on 127.0.0.1 that nothing listens on right now."""
    import socket
    with contextlib.closing(socket.socket()) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


# Ports the client uses are one per machine: a test (of any build tree) whose
# client binds such a port, or whose server listens where the client expects
# it, holds that port's lock meanwhile. The C++ tests of the caller-ID
# listener take the same lock file.
CALLER_ID_PORT = 53526


@contextlib.contextmanager
def port_lock(port, protocol="udp"):
    """Holds the machine-wide lock of a port until the block ends (waits for it first)."""
    path = os.path.join(os.environ.get("TMPDIR") or "/tmp", f"quorvel-{protocol}-{port}.lock")
    # Reading is enough for flock(2). The file may be another user's: in a
    # sticky folder, opening it with O_CREAT would then be refused.
    try:
        fd = os.open(path, os.O_RDONLY | os.O_CLOEXEC)
    except FileNotFoundError:
        fd = os.open(path, os.O_RDONLY | os.O_CREAT | os.O_CLOEXEC, 0o666)
    try:
        try:
            fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
        except BlockingIOError:
            # A test that times out here was kept waiting by another run.
            print(f"waiting for {path}: another test run holds it", file=sys.stderr, flush=True)
            fcntl.flock(fd, fcntl.LOCK_EX)
        yield
    finally:
        os.close(fd)  # and the lock with it


def process_tree(root):
    """root and all its live descendants, from /proc."""
    children = {}
    for name in os.listdir("/proc"):
        if name.isdigit():
            fields = _stat_fields(name)
            if fields:
                children.setdefault(int(fields[1]), []).append(int(name))
    found, todo = [], [root]
    while todo:
        pid = todo.pop()
        found.append(pid)
        todo.extend(children.get(pid, ()))
    return found


def running_with_argument(text):
    """Pids of live processes whose command line holds text."""
    found = []
    needle = text.encode()
    for name in os.listdir("/proc"):
        if name.isdigit():
            try:
                with open(f"/proc/{name}/cmdline", "rb") as f:
                    if needle in f.read():
                        found.append(int(name))
            except OSError:
                pass
    return found


def comm(pid):
    try:
        with open(f"/proc/{pid}/comm") as f:
            return f.read().strip()
    except OSError:
        return None


def stop_tree(proc, grace=10.0, known=()):
    """Ends a program started with Popen and every process under it; returns its exit code.

    The program gets SIGTERM, and SIGKILL after grace seconds. Its helpers
    (the web engine's processes, say) end with it by themselves; whichever is
    still there grace seconds later is killed. known: identities of processes
    seen under the program earlier, which may have been orphaned already.
    """
    helpers = {identity(pid) for pid in process_tree(proc.pid)[1:]} | set(known)
    helpers.discard(None)
    if proc.poll() is None:
        proc.terminate()
        try:
            proc.wait(grace)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()
    left = _wait_gone(helpers, grace)
    for pid, _ in left:
        try:
            os.kill(pid, signal.SIGKILL)
        except OSError:
            pass
    _wait_gone(left, grace)  # killing takes effect a moment later
    return proc.returncode


def _wait_gone(processes, seconds):
    """Waits up to seconds for the processes (identities) to end; those left."""
    deadline = time.monotonic() + seconds
    while True:
        processes = {p for p in processes if identity(p[0]) == p}
        if not processes or time.monotonic() > deadline:
            return processes
        time.sleep(0.05)


def status_kib(pid, key="VmRSS:"):
    """A kB figure from /proc/<pid>/status; 0 when the process is gone."""
    try:
        with open(f"/proc/{pid}/status") as f:
            return next((int(line.split()[1]) for line in f if line.startswith(key)), 0)
    except (OSError, ValueError, IndexError):
        return 0


def tree_rss_kib(root):
    return sum(status_kib(pid) for pid in process_tree(root))


def tail(path, lines=30):
    """The last lines of a text file (all of it for None); "" when there is none."""
    try:
        with open(path, errors="replace") as f:
            text = f.readlines()
    except OSError:
        return ""
    return "".join(text if lines is None else text[-lines:])


# ---- the display

# Debian package of each tool the harness and its users run.
_PACKAGES = {"Xvfb": "xvfb", "openbox": "openbox", "xprop": "x11-utils", "xwininfo": "x11-utils",
             "xmessage": "x11-utils", "wmctrl": "wmctrl", "xdotool": "xdotool", "import": "imagemagick",
             "setpriv": "util-linux"}


def require_tools(*names):
    missing = [n for n in names if shutil.which(n) is None]
    if missing:
        packages = sorted({_PACKAGES.get(n, n) for n in missing})
        raise AssertionError(f"missing tools: {', '.join(missing)} (scripts/install-deps installs "
                             f"{' '.join(packages)})")


# What points a program at the desktop it was started from.
_DESKTOP_VARIABLES = ("DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY", "SESSION_MANAGER", "GTK_MODULES", "GTK_THEME")


def base_env(**extra):
    """This process's environment, cut off from the desktop and session it runs in."""
    env = {k: v for k, v in os.environ.items() if k not in _DESKTOP_VARIABLES and not k.startswith("GDK_")}
    env.update({"NO_AT_BRIDGE": "1", "GSETTINGS_BACKEND": "memory", "DBUS_SESSION_BUS_ADDRESS": "disabled:",
                "GTK_A11Y": "none"})
    env.update(extra)
    return env


def _bind_spare_keys(display_name, letters):
    """Binds each letter to a key code that has no symbols yet (Xlib through ctypes)."""
    import ctypes
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XGetKeyboardMapping.restype = ctypes.POINTER(ctypes.c_ulong)
    x11.XGetKeyboardMapping.argtypes = [ctypes.c_void_p, ctypes.c_ubyte, ctypes.c_int, ctypes.POINTER(ctypes.c_int)]
    x11.XChangeKeyboardMapping.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int,
                                           ctypes.POINTER(ctypes.c_ulong), ctypes.c_int]
    x11.XDisplayKeycodes.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int)]
    x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    x11.XFree.argtypes = [ctypes.c_void_p]
    display = x11.XOpenDisplay(display_name.encode())
    if not display:
        raise AssertionError(f"cannot open display {display_name}")
    try:
        low, high = ctypes.c_int(), ctypes.c_int()
        x11.XDisplayKeycodes(display, ctypes.byref(low), ctypes.byref(high))
        per = ctypes.c_int()
        count = high.value - low.value + 1
        symbols = x11.XGetKeyboardMapping(display, low.value, count, ctypes.byref(per))
        spare = [low.value + i for i in range(count)
                 if not any(symbols[i * per.value + j] for j in range(per.value))]
        x11.XFree(symbols)
        if len(spare) < len(letters):
            raise AssertionError(f"{len(spare)} spare keys for {len(letters)} letters")
        for code, letter in zip(spare, letters):
            keysym = ord(letter) if ord(letter) < 0x100 else 0x01000000 + ord(letter)
            row = (ctypes.c_ulong * per.value)(*([keysym] * per.value))
            x11.XChangeKeyboardMapping(display, code, per.value, row, 1)
        x11.XSync(display, 0)
    finally:
        x11.XCloseDisplay(display)


class Display:
    """An Xvfb server with a window manager (openbox), torn down on close.

    openbox_rc: an openbox configuration to use instead of its defaults.
    context: set to a callable that adds to what a failed wait reports.
    """

    def __init__(self, width=1280, height=1024, window_manager=True, openbox_rc=None):
        require_tools("setpriv", "Xvfb", "xprop", "wmctrl", *(["openbox"] if window_manager else []))
        self.tmp = tempfile.mkdtemp(prefix="quorvel-display-")
        self.xvfb = self.wm = None
        self.name = None
        self.context = None
        try:
            self._start_xvfb(width, height)
            if window_manager:
                self._start_wm(openbox_rc)
        except BaseException:
            self.close()
            raise

    def _log(self, name):
        return os.path.join(self.tmp, name + ".log")

    def _start_xvfb(self, width, height):
        read_fd, write_fd = os.pipe()
        with open(self._log("xvfb"), "wb") as log:
            self.xvfb = spawn(["Xvfb", "-displayfd", str(write_fd), "-screen", "0", f"{width}x{height}x24",
                               "-nolisten", "tcp", "-noreset"],
                              pass_fds=(write_fd,), stdout=log, stderr=log, env=base_env(HOME=self.tmp))
        os.close(write_fd)
        with os.fdopen(read_fd) as f:
            # Xvfb writes its display number once it accepts clients.
            ready = select.select([f], [], [], bound())[0]
            number = f.readline().strip() if ready else ""
        if not number.isdigit():
            raise AssertionError(f"Xvfb gave no display number within {bound():.0f}s; "
                                 f"{self.state(self.xvfb)}; its output:\n{tail(self._log('xvfb'))}")
        self.name = ":" + number

    def _start_wm(self, openbox_rc):
        args = ["openbox", "--sm-disable"]
        if openbox_rc:
            path = os.path.join(self.tmp, "openbox-rc.xml")
            with open(path, "w") as f:
                f.write(openbox_rc)
            args += ["--config-file", path]
        with open(self._log("openbox"), "wb") as log:
            self.wm = spawn(args, env=self.env(HOME=self.tmp), stdout=log, stderr=log)
        last = {}

        def managing():
            # The manager owns the screen once it has set its check window.
            if self.wm.poll() is not None:
                raise AssertionError(f"openbox exited with {self.wm.returncode}:\n{tail(self._log('openbox'))}")
            last["xprop"] = self.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"]).stdout.strip()
            return "window id #" in last["xprop"]
        wait_for(managing, what="window manager",
                 seen=lambda: f"xprop -root said {last.get('xprop')!r}; openbox {self.state(self.wm)}, "
                              f"its output:\n{tail(self._log('openbox'))}")

    @staticmethod
    def state(proc):
        if proc is None:
            return "not started"
        return "running" if proc.poll() is None else f"exited with {proc.returncode}"

    def env(self, **extra):
        return base_env(DISPLAY=self.name, GDK_BACKEND="x11", **extra)

    def run(self, args, check=False, timeout=None):
        """Runs an X tool on the display; with check, fails unless it succeeds."""
        try:
            result = subprocess.run(args, env=self.env(), capture_output=True, text=True, timeout=bound(timeout))
        except subprocess.TimeoutExpired:
            raise AssertionError(f"{' '.join(args)} did not finish within {bound(timeout):.0f}s") from None
        if check and result.returncode != 0:
            raise AssertionError(f"{' '.join(args)} failed ({result.returncode}): {result.stderr.strip()}")
        return result

    def windows(self, timeout=None):
        """(id, title) of every managed top-level window."""
        out = self.run(["wmctrl", "-l"], timeout=timeout).stdout
        result = []
        for line in out.splitlines():
            parts = line.split(None, 3)
            if len(parts) >= 3:
                result.append((parts[0], parts[3] if len(parts) > 3 else ""))
        return result

    def seen(self):
        """What a failed wait reports: the windows, and what context adds."""
        text = f"windows on {self.name}: {self.windows(timeout=10)}"
        if self.context:
            text += "\n" + describe_safely(self.context)
        return text

    def wait_for(self, predicate, timeout=None, what="condition"):
        return wait_for(predicate, timeout, what, seen=self.seen)

    def window(self, title, timeout=None):
        return self.wait_for(lambda: next((w for w, t in self.windows() if t == title), None), timeout,
                             what=f"window {title!r}")

    def prop(self, window_id, name):
        return self.run(["xprop", "-id", window_id, name]).stdout

    def close_window(self, window_id):
        """Asks the window to close the way its close box does."""
        self.run(["wmctrl", "-i", "-c", window_id])

    def key(self, window_id, *keys):
        self.run(["xdotool", "windowactivate", "--sync", str(int(window_id, 16)), "key", *keys])

    def type(self, text, delay_ms=20):
        """Types text into the focused window, as xdotool does, also letters
        no key on the keyboard has.

        xdotool types those by binding a spare key to each in turn; a
        program that reads the keyboard map only after the next change
        (GTK does, when busy) then sees other letters. Here each such letter
        gets a key of its own first, so the map stays the same while typing.
        """
        letters = sorted({c for c in text if ord(c) > 0x7E})
        if letters:
            _bind_spare_keys(self.name, letters)
        self.run(["xdotool", "type", "--delay", str(delay_ms), text], check=True)

    def save_as(self, chooser, name, attempts=5):
        """Saves under name in GTK's save dialog `chooser` (ASCII names), as a
        person would. Now and then the dialog takes the first keys after it
        opens elsewhere than in its name field, or lets Enter pass right after
        the typing; a person then focuses the field (its mnemonic), types the
        name and presses Enter again while the dialog stays open. Returns how
        many times that was needed."""
        def is_open():
            return any(w == chooser for w, _ in self.windows())
        for again in range(attempts):
            self.run(["xdotool", "windowactivate", "--sync", str(int(chooser, 16)),
                      "key", "--clearmodifiers", "alt+n", "ctrl+a", "BackSpace"])
            self.run(["xdotool", "type", "--delay", "20", name])
            self.run(["xdotool", "key", "Return"])
            try:
                wait_for(lambda: not is_open(), timeout=10, what="the save dialog to close")
                return again
            except AssertionError:
                if not is_open():
                    return again
        raise AssertionError(f"the save dialog stayed open after {attempts} tries to save {name}")

    def screenshot(self, path, window_id=None):
        self.run(["import", "-window", window_id or "root", path])

    def close(self):
        for p in (self.wm, self.xvfb):
            if p:
                stop_tree(p, grace=5)
        shutil.rmtree(self.tmp, ignore_errors=True)


# ---- programs on the display

class Program:
    """A program started on a display with a HOME of its own. Its output is
    kept in files; stop() ends it with every process it started."""

    def __init__(self, display, argv, separate_stderr=False):
        self.root = tempfile.mkdtemp(prefix="quorvel-e2e-")
        self.home = os.path.join(self.root, "home")
        os.makedirs(self.home, mode=0o700)
        self.display = display
        self.argv = list(argv)
        self.separate_stderr = separate_stderr
        self.proc = None
        self._files = []

    def start(self, **env):
        env.setdefault("XDG_RUNTIME_DIR", self.home)
        stdout = open(os.path.join(self.root, "output.txt"), "w")
        self._files.append(stdout)
        stderr = subprocess.STDOUT
        if self.separate_stderr:
            stderr = open(os.path.join(self.root, "stderr.txt"), "w")
            self._files.append(stderr)
        self.proc = spawn(self.argv, env=self.display.env(HOME=self.home, **env), cwd=self.root,
                          stdout=stdout, stderr=stderr)
        return self

    def running(self):
        return self.proc is not None and self.proc.poll() is None

    def wait_exit(self, timeout=None):
        """The exit code once the program has ended by itself."""
        try:
            return self.proc.wait(bound(timeout))
        except subprocess.TimeoutExpired:
            raise AssertionError(f"did not exit within {bound(timeout):.0f}s: {self.describe()}") from None

    def output_text(self):
        """What it printed (and, unless kept apart, its errors)."""
        return tail(os.path.join(self.root, "output.txt"), None)

    def error_text(self):
        return tail(os.path.join(self.root, "stderr.txt"), None)

    def describe(self, lines=30):
        name = os.path.basename(self.argv[0])
        pid = f" (pid {self.proc.pid})" if self.proc else ""
        output = tail(os.path.join(self.root, "output.txt"), lines)
        text = f"{name}{pid}: {Display.state(self.proc)}; last output:\n{output}"
        if self.separate_stderr:
            text += f"\nlast errors:\n{tail(os.path.join(self.root, 'stderr.txt'), lines)}"
        return text

    def stop(self):
        if self.proc:
            stop_tree(self.proc)
        for f in self._files:
            f.close()
        self._files = []
        shutil.rmtree(self.root, ignore_errors=True)


class Client(Program):
    """A private copy of the client (with its log folder) started on a display."""

    def __init__(self, display, args, log_folder=True):
        super().__init__(display, [])
        self.dir = os.path.join(self.root, "app")
        os.makedirs(self.dir)
        # The program with the modules it loads from its own folder.
        for name in ("quorvel-client", "libquorvel-renderer.so", CHECKER):
            os.makedirs(os.path.dirname(os.path.join(self.dir, name)), exist_ok=True)
            shutil.copy2(os.path.join(BUILD_DIR, name), os.path.join(self.dir, name))
        if log_folder:
            os.makedirs(os.path.join(self.dir, "log"))
        self.argv = [os.path.join(self.dir, "quorvel-client"), *args]

    def children(self):
        """{pid: name} of the client's own child processes."""
        named = {}
        for pid in process_tree(self.proc.pid)[1:]:
            fields = _stat_fields(pid)
            if fields and int(fields[1]) == self.proc.pid:
                named[pid] = comm(pid)
        return named

    def windows_with_role(self, role):
        """X ids of the client's top-level windows with that WM_WINDOW_ROLE, shown or not."""
        ids = self.display.run(["xdotool", "search", "--pid", str(self.proc.pid)]).stdout.split()
        return [w for w in ids if f'"{role}"' in self.display.prop(hex(int(w)), "WM_WINDOW_ROLE")]

    def wait_start_loaded(self):
        """Waits until the start address has loaded, or failed into the error
        page: the main window is there and the loading dialog it opened with
        has gone."""
        self.display.window(TITLE)
        self.display.wait_for(lambda: not self.windows_with_role(LOADING_ROLE), what="the start address to load")

    def web_processes(self):
        return [pid for pid, name in self.children().items() if name and name.startswith("WebKitWebProces")]

    def log_path(self, day=None):
        day = day or datetime.date.today()
        return os.path.join(self.dir, "log", f"log{day.year}{day.month:02d}{day.day:02d}.txt")

    def log_text(self):
        try:
            with open(self.log_path(), "rb") as f:
                return f.read().decode("utf-8", "replace")
        except OSError:
            return ""


# ---- the web service the client talks to

class _Server(http.server.ThreadingHTTPServer):
    def handle_error(self, request, client_address):
        # A program stopped by its test drops the requests it had open.
        if not isinstance(sys.exc_info()[1], ConnectionError):
            super().handle_error(request, client_address)


def serve_http(handler_class, port=0):
    """Serves handler_class on a loopback port (0: a free one) from a daemon thread."""
    httpd = _Server(("127.0.0.1", port), handler_class)
    threading.Thread(target=httpd.serve_forever, daemon=True).start()
    return httpd


class TestServer:
    """A local web service whose pages the test sets and whose requests it records."""

    def __init__(self, port=0):
        self.pages = {}
        self.redirects = {}
        self.requests = []
        self.reports = []
        self.lock = threading.Lock()
        self.context = None  # as Display.context
        self.sequence = 0  # of commands
        server = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def _record(self, body=b""):
                with server.lock:
                    server.requests.append({"method": self.command, "path": self.path,
                                            "headers": dict(self.headers.items()), "body": body})

            def do_GET(self):
                self._record()
                route = urllib.parse.urlsplit(self.path).path
                if route in server.redirects:
                    self.send_response(302)
                    self.send_header("Location", server.redirects[route])
                    self.send_header("Content-Length", "0")
                    self.end_headers()
                    return
                page = server.pages.get(route)
                if page is None:
                    self.send_error(404)
                    return
                status, content_type, body, headers = page
                reply(self, status, body, content_type, headers)

            def do_POST(self):
                body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
                self._record(body)
                if urllib.parse.urlsplit(self.path).path == "/report":
                    with server.lock:
                        server.reports.append(json.loads(body.decode("utf-8") or "null"))
                reply(self, 204, headers=(("Access-Control-Allow-Origin", "*"),))

        self.httpd = serve_http(Handler, port)
        self.port = self.httpd.server_address[1]

    def url(self, path):
        return f"http://127.0.0.1:{self.port}{path}"

    def page(self, path, html, status=200, content_type="text/html; charset=utf-8", headers=()):
        self.pages[path] = (status, content_type, html, tuple(headers))

    def redirect(self, path, location):
        self.redirects[path] = location

    def paths(self):
        with self.lock:
            return [r["path"] for r in self.requests]

    def wait_report(self, predicate=lambda r: True, timeout=None):
        def find():
            with self.lock:
                return next((r for r in self.reports if predicate(r)), None)
        return wait_for(find, timeout, what="a report from the page", seen=self.context)

    def command(self, op, arg=None, path="/cmd", timeout=None):
        """Has a page with COMMANDS_JS run op (with arg) and returns its result.

        op "ui" makes a round trip through the client: whatever the page
        sent the client before, the client has handled when it returns."""
        with self.lock:
            self.sequence += 1
            seq = self.sequence
        self.page(path, json.dumps({"seq": seq, "op": op, "arg": arg}), content_type="application/json")
        return self.wait_report(lambda r: isinstance(r, dict) and r.get("seq") == seq, timeout)["result"]

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()


# A page script that sends a JSON report back to the test server.
REPORT_JS = """
function report(value, then) {
  var x = new XMLHttpRequest();
  x.open('POST', '/report', true);
  if (then) x.onloadend = then;
  x.send(JSON.stringify(value));
}
"""

# With REPORT_JS: runs the commands TestServer.command posts at /cmd (or at
# window.commandPath), each once, and reports {seq, result}; a page adds its
# own to `commands`; a command that leaves the page sets window.afterReport
# to do so once its report has arrived (a navigation ends a report still on
# its way). reportAfterClient(value) reports value once the client
# has answered a page message sent now: the client has then handled
# everything this page sent it before (console lines, key and drop answers,
# requests to its windows), and everything it sent the page before the
# answer has reached the page. Command "ui" is that round trip.
COMMANDS_JS = """
var commands = {}, reportAfterClient;
(function () {
  var last = 0, waiting = {}, next = 0;
  reportAfterClient = function (value) {
    waiting[++next] = value;
    app.sendMessage('binding_test', [String(next)]);
  };
  app.setMessageCallback('binding_test', function (name, args) {
    var id = Number(String(args[0]).split('').reverse().join(''));
    if (id in waiting) { var value = waiting[id]; delete waiting[id]; report(value); }
    return true;
  });
  function run(c) {
    if (c.op === 'ui') return reportAfterClient({seq: c.seq, result: 'ui'});
    var result;
    try { result = commands[c.op](c.arg); } catch (e) { result = 'error: ' + e; }
    var then = window.afterReport;
    window.afterReport = null;
    report({seq: c.seq, result: result === undefined ? null : result}, then);
  }
  (function poll() {
    var x = new XMLHttpRequest();
    x.open('GET', window.commandPath || '/cmd', true);
    x.onloadend = function () {
      var c = null;
      try { c = JSON.parse(x.responseText); } catch (e) { }
      if (c && c.seq > last) { last = c.seq; run(c); }
      setTimeout(poll, 50);
    };
    x.send();
  })();
})();
"""

TITLE = "Quorvel餐饮管理系统 (版本2.2.1)"
# The dialog the client shows while its start address loads.
LOADING_ROLE = "quorvel-dialog-132"


class DesktopRecorder:
    """The desktop's application for the given types (MIME types or
    x-scheme-handler/...) in a client's HOME: a script that writes down each
    argument it is started with, one a line, its working folder first with
    cwd; field is how its Exec line takes them. env holds what the client
    needs to find it."""

    def __init__(self, client, types, cwd=False, field="%u", name="recorder"):
        self.output = os.path.join(client.root, name + ".txt")
        self.script = os.path.join(client.root, name + ".sh")
        with open(self.script, "w") as f:
            pwd = '"$PWD" ' if cwd else ""
            f.write(f"#!/bin/sh\nprintf '%s\\n' {pwd}\"$@\" >> {self.output}\n")
        os.chmod(self.script, 0o755)
        share = os.path.join(client.home, ".local", "share")
        config = os.path.join(client.home, ".config")
        os.makedirs(os.path.join(share, "applications"), exist_ok=True)
        os.makedirs(config, exist_ok=True)
        with open(os.path.join(share, "applications", name + ".desktop"), "w") as f:
            f.write(f"[Desktop Entry]\nType=Application\nName={name}\nExec={self.script} {field}\n"
                    f"MimeType={';'.join(types)};\n")
        with open(os.path.join(config, "mimeapps.list"), "w") as f:
            f.write("[Default Applications]\n" + "".join(f"{t}={name}.desktop\n" for t in types))
        self.env = {"XDG_DATA_HOME": share, "XDG_CONFIG_HOME": config, "XDG_DATA_DIRS": "/usr/share"}

    def lines(self):
        """What it was started with so far."""
        return tail(self.output, None).splitlines()

    def starts_running(self):
        """Pids of its starts that have not finished (the desktop's launcher included)."""
        return running_with_argument(self.script)

    def settled_lines(self, timeout=None):
        """What it was started with, once every start so far has finished.

        A start the client asked for before now has been made already (a
        launch returns once the program runs), so this is final for them."""
        wait_for(lambda: not self.starts_running(), timeout, what=f"{self.script} to finish")
        return self.lines()


# ---- test cases

# Frames of the test runner, left out of where a test was when its time ran out.
_RUNNER_FILES = ("<frozen runpy>",) + tuple(
    os.path.join("unittest", name) for name in ("__main__.py", "main.py", "runner.py", "suite.py", "case.py"))


class DisplayTestCase(unittest.TestCase):
    """A display of its own and the programs a test starts, all ended after it.

    Subclasses that override tearDown call this one's. A test nearing the
    limit CTest gives it (QUORVEL_TEST_TIMEOUT seconds) fails with what it
    saw instead of being killed without a word.
    """

    display_options = {}

    def setUp(self):
        signal.signal(signal.SIGTERM, lambda *_: self._abort(f"{self.id()}: terminated", 128 + signal.SIGTERM))
        self._arm_time_limit()
        self.programs = []
        self.display = Display(**self.display_options)
        self.addCleanup(self.display.close)
        self.display.context = self.programs_seen

    def tearDown(self):
        signal.setitimer(signal.ITIMER_REAL, 0)

    def _arm_time_limit(self):
        limit = float(os.environ.get("QUORVEL_TEST_TIMEOUT") or 0)
        if limit <= 0:
            return
        # Leave time for stopping everything before CTest kills the test.
        fire = max(1.0, min(limit * 0.9, limit - 20))

        def expired(signum, frame):
            stack = [f for f in traceback.extract_stack(frame) if not f.filename.endswith(_RUNNER_FILES)]
            self._abort(f"FAIL: {self.id()} still running after {fire:.0f}s of its {limit:.0f}s, at\n"
                        + "".join(traceback.format_list(stack)) + describe_safely(self.seen), 1)
        signal.signal(signal.SIGALRM, expired)
        signal.setitimer(signal.ITIMER_REAL, fire)
        self.addCleanup(signal.setitimer, signal.ITIMER_REAL, 0)

    def _abort(self, message, code):
        """Stops everything the test started and exits. (An exception would
        not do: a subtest records it and the test carries on.)"""
        signal.setitimer(signal.ITIMER_REAL, 0)
        print(message, file=sys.stderr, flush=True)
        self.doCleanups()
        os._exit(code)

    def programs_seen(self):
        return "\n".join(p.describe() for p in self.programs)

    def seen(self):
        return self.display.seen()

    def hold_port(self, port, protocol="udp"):
        """Holds the machine-wide lock of a port until what the test starts
        from now on has stopped (waiting for it first)."""
        self.enterContext(port_lock(port, protocol))

    def wait_for(self, predicate, timeout=None, what="condition"):
        return wait_for(predicate, timeout, what, seen=self.seen)

    def program(self, argv, separate_stderr=False):
        """A program not started yet, stopped with the test."""
        return self._track(Program(self.display, argv, separate_stderr))

    def _track(self, program):
        self.programs.append(program)
        self.addCleanup(program.stop)
        return program


class ClientTestCase(DisplayTestCase):
    """A display, a test server and the clients a test starts, all torn down after it."""

    def setUp(self):
        super().setUp()
        self.server = TestServer()
        self.addCleanup(self.server.close)
        self.server.context = self.seen
        self.clients = []

    def programs_seen(self):
        paths = self.server.paths()
        return super().programs_seen() + f"\nlast requests to the test server: {paths[-15:]}"

    def new_client(self, *args, log_folder=True):
        """A client not started yet, stopped with the test."""
        client = self._track(Client(self.display, list(args), log_folder=log_folder))
        self.clients.append(client)
        return client

    def start(self, *args, log_folder=True, **env):
        return self.new_client(*args, log_folder=log_folder).start(**env)

    def start_on(self, path, html, *extra):
        self.server.page(path, html)
        return self.start("--url=" + self.server.url(path), *extra)

    def press_key(self, title=TITLE, key="space", armed="/armed"):
        """Once the page has asked for `armed` (see on_key), presses a key in
        the window: what the page does then, the user asked for."""
        self.wait_for(lambda: armed in self.server.paths(), what=f"the page to ask for {armed}")
        self.display.key(self.display.window(title), key)


def on_key(script, armed="/armed"):
    """A page script that runs `script` at the first key the user presses,
    and asks for `armed` once it waits for it (ClientTestCase.press_key)."""
    return ("<script>addEventListener('keydown', function () { " + script + " }, {once: true});"
            f"fetch('{armed}');</script>")
