#!/usr/bin/env python3
"""Checks of the Debian package made by `cpack` in the build folder.

    package_test.py lint DEB        lintian: no errors; warnings are printed
    package_test.py metadata DEB    desktop-file-validate, appstreamcli validate
    package_test.py install DEB     install, run as a new user, purge (root only)

`install` changes the machine (a package, a user) and puts it back as it was.
It exits with 77, which CTest reports as skipped, when not run as root.
"""
import configparser
import contextlib
import datetime
import fcntl
import glob
import os
import pwd
import secrets
import signal
import stat
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.realpath(__file__))
SOURCE = os.path.join(HERE, "..", "..")
PACKAGE = "quorvel-client"
PROGRAM_DIR = "/opt/quorvel"
# The dialog the client shows while its start page loads.
LOADING_ROLE = '"quorvel-dialog-132"'
SKIP = 77
TIME_SCALE = float(os.environ.get("QUORVEL_TEST_TIME_SCALE") or 1)


class Failure(Exception):
    pass


def run(args, **kwargs):
    """Runs a command; its output is returned, a non-zero exit fails with it."""
    result = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, **kwargs)
    if result.returncode != 0:
        raise Failure(f"{' '.join(args)} exited with {result.returncode}:\n{result.stdout}")
    return result.stdout


def wait_for(predicate, what, timeout=120, seen=lambda: ""):
    deadline = time.monotonic() + timeout * TIME_SCALE
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failure(f"timed out waiting for {what}\n{seen()}")
        time.sleep(0.2)


def read(path):
    try:
        with open(path, "rb") as f:
            return f.read().decode("utf-8", "replace")
    except OSError:
        return ""


# ---- lintian and metadata

def lint(deb):
    # lintian exits non-zero when it finds errors (its --fail-on default);
    # overridden tags (packaging/lintian-overrides) are not shown.
    result = subprocess.run(["lintian", "--info", deb],
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    print(result.stdout)
    errors = [line for line in result.stdout.splitlines() if line.startswith("E:")]
    if errors or result.returncode != 0:
        raise Failure(f"lintian exited with {result.returncode}:\n" + "\n".join(errors))


def metadata(deb):
    with tempfile.TemporaryDirectory() as root:
        run(["dpkg-deb", "-x", deb, root])
        desktops = sorted(glob.glob(os.path.join(root, "usr/share/applications/*.desktop")))
        metainfos = sorted(glob.glob(os.path.join(root, "usr/share/metainfo/*.metainfo.xml")))
        if len(desktops) < 2 or len(metainfos) < 2:
            raise Failure(f"expected the client's and the notice's metadata, found {desktops} {metainfos}")
        for path in desktops:
            out = run(["desktop-file-validate", path])
            if out.strip():  # hints and warnings are printed, errors fail
                raise Failure(f"desktop-file-validate {path}:\n{out}")
        for path in metainfos:
            print(run(["appstreamcli", "validate", "--no-net", "--pedantic", path]))
        for path in desktops:
            icon = dict(line.split("=", 1) for line in read(path).splitlines() if "=" in line)["Icon"]
            if not glob.glob(os.path.join(root, "usr/share/icons/hicolor/*/apps", icon + ".*")):
                raise Failure(f"{os.path.basename(path)} names icon {icon}, which the package lacks")
        for program in ("quorvel-client", "quorvel-error"):
            if not os.path.exists(os.path.join(root, "usr/share/man/man1", program + ".1.gz")):
                raise Failure(f"no manual page for {program}")


# ---- install, run, purge

def installed():
    result = subprocess.run(["dpkg-query", "-W", "-f=${Status}", PACKAGE], stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL, text=True)
    return result.returncode == 0 and "installed" in result.stdout.split()[-1:]


def snapshot(folder):
    """Every path under folder with its type, size and modification time."""
    entries = {}
    for dirpath, dirnames, filenames in os.walk(folder):
        for name in dirnames + filenames:
            path = os.path.join(dirpath, name)
            st = os.lstat(path)
            entries[path] = (stat.S_IFMT(st.st_mode), st.st_size, st.st_mtime_ns)
    return entries


@contextlib.contextmanager
def machine_lock():
    # Other build trees on this machine may run the same test.
    with open("/run/lock/quorvel-package-test.lock", "w") as f:
        fcntl.flock(f, fcntl.LOCK_EX)
        yield


@contextlib.contextmanager
def ordinary_user():
    name = "qvpkg" + secrets.token_hex(3)
    run(["useradd", "--create-home", "--shell", "/bin/sh", name])
    user = pwd.getpwnam(name)
    try:
        yield user
    finally:
        # Whatever still runs as the test's own user was started by the test.
        for pid in processes_of(user.pw_uid):
            with contextlib.suppress(ProcessLookupError):
                os.kill(pid, signal.SIGKILL)
        subprocess.run(["userdel", "--remove", name], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


@contextlib.contextmanager
def started(args, **kwargs):
    """A process in a session of its own, ended with everything it started."""
    proc = subprocess.Popen(args, start_new_session=True, **kwargs)
    try:
        yield proc
    finally:
        # Asked first, so an X server removes its lock and socket.
        for sig in (signal.SIGTERM, signal.SIGKILL):
            with contextlib.suppress(ProcessLookupError):
                os.killpg(proc.pid, sig)
            with contextlib.suppress(subprocess.TimeoutExpired):
                proc.wait(timeout=5)
                break
        proc.wait()


def processes_of(uid, name=None):
    found = []
    for entry in os.listdir("/proc"):
        try:
            if entry.isdigit() and os.stat(f"/proc/{entry}").st_uid == uid and \
                    (name is None or read(f"/proc/{entry}/comm").strip() == name):
                found.append(int(entry))
        except OSError:
            continue
    return found


def install_run_purge(deb):
    deb = os.path.realpath(deb)
    if installed():
        raise Failure(f"{PACKAGE} is installed on this machine already; remove it before running this test")
    env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
    try:
        print(run(["apt-get", "install", "-y", "--no-install-recommends", "./" + os.path.basename(deb)],
                  cwd=os.path.dirname(deb), env=env)[-2000:])
        files = run(["dpkg-query", "-L", PACKAGE]).split()
        for path in ("/usr/bin/quorvel-client", "/usr/bin/quorvel-error", PROGRAM_DIR + "/libquorvel-renderer.so",
                     PROGRAM_DIR + "/codesign/libquorvel-codesign.so"):
            if not os.path.exists(path):
                raise Failure(f"{path} missing after install")
        before = snapshot(PROGRAM_DIR)
        with ordinary_user() as user:
            run_as_user(user, os.path.join(os.path.dirname(deb), "installed-client.png"))
        after = snapshot(PROGRAM_DIR)
        if after != before:
            changed = sorted(p for p in set(before) | set(after) if before.get(p) != after.get(p))
            raise Failure(f"the client changed {PROGRAM_DIR} at run time: {changed}")

        print(run(["apt-get", "purge", "-y", PACKAGE], env=env)[-1000:])
        left = [p for p in files if os.path.lexists(p) and not os.path.isdir(p)]
        left += [PROGRAM_DIR] if os.path.lexists(PROGRAM_DIR) else []
        if left or installed():
            raise Failure(f"purge left behind: {left}")
    finally:
        if installed() or subprocess.run(["dpkg-query", "-W", PACKAGE], stdout=subprocess.DEVNULL,
                                         stderr=subprocess.DEVNULL).returncode == 0:
            subprocess.run(["apt-get", "purge", "-y", PACKAGE], env=env, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)


def run_as_user(user, shot):
    home = user.pw_dir
    # A firewall front end that records its runs: the client must not start
    # it (an ordinary user would get a password prompt) but explain instead.
    fakebin = os.path.join(home, "fakebin")
    os.makedirs(fakebin)
    tool = os.path.join(fakebin, "firewall-cmd")
    with open(tool, "w") as f:
        f.write(f'#!/bin/sh\necho "$*" >> {fakebin}/calls\n')
    os.chmod(tool, 0o755)
    os.chown(fakebin, user.pw_uid, user.pw_gid)
    os.chown(tool, user.pw_uid, user.pw_gid)

    with tempfile.TemporaryDirectory() as tmp, \
            started([sys.executable, os.path.join(SOURCE, "demo", "server.py"), "--port", "0"],
                    stdout=subprocess.PIPE, stderr=open(os.path.join(tmp, "demo.log"), "wb"), text=True) as demo:
        url = demo.stdout.readline().strip()
        if not url.startswith("http://"):
            raise Failure(f"demo service did not start: {url!r}\n{read(os.path.join(tmp, 'demo.log'))}")
        user_env = {
            "HOME": home, "USER": user.pw_name, "LOGNAME": user.pw_name, "SHELL": "/bin/sh",
            "PATH": f"{fakebin}:/usr/local/bin:/usr/bin:/bin", "LANG": "C.UTF-8",
            "GSETTINGS_BACKEND": "memory", "DBUS_SESSION_BUS_ADDRESS": "disabled:", "NO_AT_BRIDGE": "1",
        }
        client_log = os.path.join(tmp, "client.log")
        as_user = ["runuser", "-u", user.pw_name, "--", "env", "-i", *[f"{k}={v}" for k, v in user_env.items()]]
        # The user's own X server, on a display no other server claims: X
        # servers started with -nolock leave only their socket behind.
        free = next(n for n in range(200 + secrets.randbelow(300), 1000)
                    if not os.path.lexists(f"/tmp/.X{n}-lock") and not os.path.lexists(f"/tmp/.X11-unix/X{n}"))
        # -noreset: the client's first look at the display must not reset it.
        with started([*as_user, "Xvfb", f":{free}", "-displayfd", "1", "-screen", "0", "1280x800x24",
                      "-nolisten", "tcp", "-noreset"],
                     stdout=subprocess.PIPE, stderr=open(os.path.join(tmp, "xvfb.log"), "wb"), text=True) as xvfb:
            display = xvfb.stdout.readline().strip()
            if not display.isdigit():
                raise Failure(f"Xvfb did not start (exit {xvfb.poll()})")
            with open(client_log, "wb") as out, \
                    started([*as_user, f"DISPLAY=:{display}", "quorvel-client", "--url=" + url],
                            stdout=out, stderr=out) as proc:
                check_client(user, proc, url, client_log, tmp, fakebin, display, shot)


def check_client(user, proc, url, client_log, tmp, fakebin, display, shot):
    """The running client's page, log, flag and close."""
    home = user.pw_dir
    today = datetime.date.today()
    log = os.path.join(home, ".local/state/quorvel/log", f"log{today:%Y%m%d}.txt")
    ini = os.path.join(home, ".config/quorvel/qvdesk.ini")

    def seen():
        return (f"client exit: {proc.poll()}; its output:\n{read(client_log)[-3000:]}\n"
                f"X server :{display}:\n{read(os.path.join(tmp, 'xvfb.log'))[-2000:]}\n"
                f"demo service:\n{read(os.path.join(tmp, 'demo.log'))[-2000:]}\nlog:\n{read(log)}")

    loaded = f"demo client page loaded: {url}?version=2.2.1"
    wait_for(lambda: loaded in read(log) or proc.poll() is not None, "the page's console line", seen=seen)
    if loaded not in read(log):
        raise Failure("the client ended before the page loaded\n" + seen())
    if "GET /client.js" not in read(os.path.join(tmp, "demo.log")):
        raise Failure("the page's script was not fetched\n" + seen())

    text = read(log)
    if "sudo firewall-cmd --permanent --add-port=53526/udp" not in text:
        raise Failure("the log does not say how to open the port by hand\n" + seen())
    if os.path.exists(os.path.join(fakebin, "calls")):
        raise Failure("the client started the firewall tool as an ordinary user: " + read(fakebin + "/calls"))
    flags = configparser.ConfigParser()
    flags.read(ini)
    if flags.get("addFirewall", "isAdd", fallback=None) != "1":
        raise Failure(f"no firewall flag in {ini}: {read(ini)!r}\n" + seen())
    for path in (log, ini, os.path.dirname(log)):
        st = os.stat(path)
        if st.st_uid != user.pw_uid:
            raise Failure(f"{path} does not belong to the user")
    if stat.S_IMODE(os.stat(os.path.dirname(log)).st_mode) & 0o077:
        raise Failure("the user's log folder is open to others")

    clients = processes_of(user.pw_uid, "quorvel-client")
    if len(clients) != 1:
        raise Failure(f"expected one client process, found {clients}\n" + seen())

    # For a look at the installed client on the demo page, once the loading
    # dialog has gone (the page has loaded) and the page is drawn (more than
    # the screen's and an empty window's colours).
    x_env = dict(os.environ, DISPLAY=f":{display}")

    def loading_dialog_gone():
        windows = subprocess.run(["xdotool", "search", "--pid", str(clients[0])], env=x_env,
                                 stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True).stdout.split()
        return not any(LOADING_ROLE in subprocess.run(["xprop", "-id", w, "WM_WINDOW_ROLE"], env=x_env,
                                                      stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                                      text=True).stdout for w in windows)
    wait_for(loading_dialog_gone, "the loading dialog to close", seen=seen)

    def page_drawn():
        subprocess.run(["import", "-window", "root", shot], env=x_env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        colours = subprocess.run(["identify", "-format", "%k", shot], stdout=subprocess.PIPE,
                                 stderr=subprocess.DEVNULL, text=True).stdout
        return colours.isdigit() and int(colours) > 16
    wait_for(page_drawn, "the page to be drawn", seen=seen)

    # SIGTERM closes the client as its close box does.
    os.kill(clients[0], signal.SIGTERM)
    wait_for(lambda: proc.poll() is not None, "the client to close", timeout=60, seen=seen)
    if proc.returncode != 0:
        raise Failure(f"the client exited with {proc.returncode}\n" + seen())
    print(f"page loaded, console line in {log}, flag in {ini}; client closed with 0")


def main():
    if len(sys.argv) != 3 or sys.argv[1] not in ("lint", "metadata", "install"):
        print(__doc__, file=sys.stderr)
        return 2
    command, deb = sys.argv[1:]
    if not os.path.exists(deb):
        print(f"no package at {deb}", file=sys.stderr)
        return 1
    try:
        if command == "lint":
            lint(deb)
        elif command == "metadata":
            metadata(deb)
        else:
            if os.geteuid() != 0:
                print("SKIPPED: installs a package system-wide and creates a user: run as root "
                      "(CI does)", file=sys.stderr)
                return SKIP
            with machine_lock():
                install_run_purge(deb)
    except Failure as e:
        print(f"FAILED: {e}", file=sys.stderr)
        return 1
    print("passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
