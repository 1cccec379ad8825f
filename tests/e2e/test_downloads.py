"""The real client's downloads: upgrade packages saved without asking with a
progress dialog, other files through the save dialog and a notice."""
import http.server
import os
import select
import socket
import stat
import struct
import subprocess
import sys
import threading
import unittest
import urllib.parse

sys.path.insert(0, os.path.dirname(__file__))
from harness import BUILD_DIR, TITLE, ClientTestCase, serve_http, wait_for  # noqa: E402

DIALOG_PROBE = os.path.join(BUILD_DIR, "tests", "e2e", "libquorvel_e2e_dialog_probe.so")
PROGRESS_ROLE = "quorvel-dialog-130"
NOTICE_TITLE = "文件下载"
SAVE_TITLE = "另存为"
CHUNK = 64 * 1024
SPREADSHEET = "名称\t数量\n宫保鸡丁\t3\n".encode("utf-8")
# Screenshots for the documentation, when asked for.
SHOTS = os.environ.get("QUORVEL_E2E_SCREENSHOTS")


def near(a, b, delta):
    return all(abs(p - q) <= delta for p, q in zip(a, b))


def chunk(index):
    """Chunk `index` of a package: every byte tells where it belongs."""
    return bytes([index % 251]) * CHUNK


class DownloadServer:
    """Pages that start downloads, and the downloads themselves. A package
    stream pauses before the chunks the test names until shown(fraction) says
    the client shows that much of it, or until the client has gone. Records
    how each package stream ended."""

    def __init__(self):
        self.streams = []  # (path, chunks sent, how it ended: "complete", "client gone", "broken")
        self.lock = threading.Lock()
        self.shown = lambda fraction: False
        server = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def send_head(self, content_type, length, disposition=None):
                self.send_response(200)
                self.send_header("Content-Type", content_type)
                self.send_header("Content-Length", str(length))
                self.send_header("Cache-Control", "no-store")
                if disposition:
                    self.send_header("Content-Disposition", disposition)
                self.end_headers()

            def resume(self, fraction):
                """Waits until the client shows fraction of the package (True)
                or has closed the connection (False)."""
                def gone():
                    try:
                        if not select.select([self.connection], [], [], 0)[0]:
                            return False
                        return self.connection.recv(1, socket.MSG_PEEK) == b""
                    except OSError:
                        return True
                return wait_for(lambda: "client gone" if gone() else server.shown(fraction),
                                what=f"the client to show {fraction:.0%} of the package") is True

            def do_GET(self):
                url = urllib.parse.urlsplit(self.path)
                query = dict(urllib.parse.parse_qsl(url.query))
                if url.path.startswith("/start/"):
                    # Leaves the page where it is: the navigation becomes a
                    # download. (The client adds "?version=" to this address.)
                    target = urllib.parse.unquote(url.path[len("/start/"):])
                    body = f"<!DOCTYPE html><meta charset='utf-8'><title>downloads</title>" \
                           f"<p>downloads</p><script>location.href = {target!r};</script>"
                    data = body.encode("utf-8")
                    self.send_head("text/html; charset=utf-8", len(data))
                    self.wfile.write(data)
                elif url.path == "/setup.exe":
                    count = int(query.get("chunks", "16"))
                    pauses = {int(p) for p in query.get("pauses", "").split(",") if p}
                    # Resets the connection once the client shows this chunk's share.
                    reset = int(query.get("reset", "-1"))
                    self.send_head("application/octet-stream", count * CHUNK)
                    sent, ended = 0, "complete"
                    try:
                        for i in range(count):
                            if i in pauses and not self.resume(i / count):
                                ended = "client gone"
                                break
                            if i == reset:
                                if self.resume(i / count):
                                    self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER,
                                                               struct.pack("ii", 1, 0))
                                    self.connection.close()
                                    ended = "reset"
                                else:
                                    ended = "client gone"
                                break
                            self.wfile.write(chunk(i))
                            self.wfile.flush()
                            sent += 1
                    except OSError:
                        ended = "broken"
                    with server.lock:
                        server.streams.append((url.path, sent, ended))
                elif url.path == "/report.xls":
                    # A type the engine cannot show, without Content-Disposition.
                    self.send_head("application/vnd.ms-excel", len(SPREADSHEET))
                    self.wfile.write(SPREADSHEET)
                elif url.path == "/named":
                    data = b"MZ tricks"
                    self.send_head("text/plain", len(data), "attachment; " + query["disposition"])
                    self.wfile.write(data)
                else:
                    self.send_error(404)

        self.httpd = serve_http(Handler)
        self.port = self.httpd.server_address[1]

    def url(self, path):
        return f"http://127.0.0.1:{self.port}{path}"

    def start_url(self, target):
        return self.url("/start/" + urllib.parse.quote(target, safe=""))

    def ended_streams(self):
        with self.lock:
            return list(self.streams)

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()


class DownloadTestCase(ClientTestCase):
    def setUp(self):
        super().setUp()
        self.downloads = DownloadServer()
        self.addCleanup(self.downloads.close)
        # Percentages are whole: a fraction shows as its percent rounded down.
        self.downloads.shown = lambda fraction: max(self.progress_values(), default=0) >= int(fraction * 100) / 100
        self.client = None
        self.before_start = None

    def start_client(self, target):
        self.assertTrue(os.path.exists(DIALOG_PROBE), f"{DIALOG_PROBE} is not built")
        self.client = self.new_client("--url=" + self.downloads.start_url(target))
        os.makedirs(self.desktop())
        self.progress_log = os.path.join(self.client.root, "progress.txt")
        self.dialog_log = os.path.join(self.client.root, "dialogs.txt")
        if self.before_start:
            self.before_start(self.client)
        self.client.start(LD_PRELOAD=DIALOG_PROBE, QUORVEL_E2E_PROGRESS_LOG=self.progress_log,
                          QUORVEL_E2E_DIALOG_LOG=self.dialog_log)
        self.main_window = self.display.window(TITLE)
        return self.client

    def desktop(self):
        return os.path.join(self.client.home, "Desktop")

    def files_under(self, folder):
        return sorted(os.path.relpath(os.path.join(d, n), folder) for d, _, names in os.walk(folder) for n in names)

    def package_folder(self):
        return os.path.join(self.client.home, "Documents", "Downloads")

    def progress_values(self):
        """Values the progress dialog's bar was set to, in order."""
        try:
            with open(self.progress_log) as f:
                lines = f.read().split()
        except FileNotFoundError:
            return []
        return [float(v) for role, v in zip(lines[::2], lines[1::2]) if role == PROGRESS_ROLE]

    def boxes(self):
        """(caption, text) of every box the client showed, in order."""
        try:
            with open(self.dialog_log, encoding="utf-8") as f:
                return [tuple(r.split("\x1f", 1)) for r in f.read().split("\x1e") if r]
        except FileNotFoundError:
            return []

    def window_with_role(self, role):
        for window, _ in self.display.windows():
            if f'"{role}"' in self.display.prop(window, "WM_WINDOW_ROLE"):
                return window
        return None

    def geometry(self, window):
        """(x, y, width, height) of a window's client area on screen."""
        out = self.display.run(["xwininfo", "-id", window]).stdout
        values = {}
        for line in out.splitlines():
            key, _, value = line.strip().partition(":")
            values[key] = value.strip()
        return (int(values["Absolute upper-left X"]), int(values["Absolute upper-left Y"]),
                int(values["Width"]), int(values["Height"]))

    def shot(self, name, window=None):
        if SHOTS:
            os.makedirs(SHOTS, exist_ok=True)
            self.display.screenshot(os.path.join(SHOTS, name), window)


class Packages(DownloadTestCase):
    def test_package_lands_in_documents_with_rising_progress(self):
        # The stream waits at a third, two thirds and five sixths until the
        # dialog shows so much: three values at least, whatever the pace.
        chunks = 48
        client = self.start_client(f"/setup.exe?chunks={chunks}&pauses=16,32,40")
        path = os.path.join(self.package_folder(), "setup.exe")
        # Written where ID_UPGRADE_INSTALL is posted, with the path it carries.
        wait_for(lambda: f"升级包已下载：{path}\n" in client.log_text(), timeout=60, what="the package")
        # Not a signed program: the upgrade moves it out of the way (test_upgrade.py).
        untrusted = path + ".untrusted"
        wait_for(lambda: os.path.exists(untrusted), what="the refused package to be renamed")
        with open(untrusted, "rb") as f:
            self.assertEqual(f.read(), b"".join(chunk(i) for i in range(chunks)))
        self.assertEqual(stat.S_IMODE(os.stat(self.package_folder()).st_mode), 0o700)
        values = self.progress_values()
        self.assertGreaterEqual(len(set(values)), 3, values)
        self.assertEqual(values, sorted(values))
        self.assertGreater(values[-1], values[0])
        # No save dialog for a package.
        self.assertFalse(any(title == SAVE_TITLE for _, title in self.display.windows()))
        self.assertEqual(os.listdir(self.package_folder()), ["setup.exe.untrusted"])

    def test_cancelled_upgrade_stops_download_and_leaves_no_file(self):
        # The stream holds at a quarter until the client has gone: the
        # cancel comes before the end.
        self.downloads.shown = lambda fraction: False
        client = self.start_client("/setup.exe?chunks=400&pauses=100")
        dialog = wait_for(lambda: self.window_with_role(PROGRESS_ROLE), what="the progress dialog")
        wait_for(lambda: max(self.progress_values(), default=0) >= 0.25, what="a quarter of the package")
        self.shot("upgrade-progress-dialog.png", dialog)
        self.display.key(dialog, "Return")  # its one button is the default
        wait_for(lambda: self.window_with_role(PROGRESS_ROLE) is None, what="the dialog to close")
        shown = len(self.progress_values())
        stream = wait_for(lambda: self.downloads.ended_streams(), what="the server to see the end")[0]
        self.assertEqual(stream[1:], (100, "client gone"))
        wait_for(lambda: "升级已取消：" in client.log_text(), what="the cancel in the log")
        wait_for(lambda: os.listdir(self.package_folder()) == [], what="no file left in the folder")
        # Closed by its close box, the client has handled all that came
        # before: nothing more of the download, and no dialog again.
        self.display.close_window(self.main_window)
        self.assertEqual(client.wait_exit(), 0)
        self.assertEqual(os.listdir(self.package_folder()), [])
        self.assertNotIn("升级包已下载", client.log_text())
        self.assertEqual(len(self.progress_values()), shown, "the progress dialog came back")

    def test_names_with_path_tricks_stay_inside_the_folder(self):
        cases = [('filename="../../evil.exe"', "evil.exe"),
                 ("filename*=UTF-8''..%2F..%2F%2Fetc%2Fsecond.exe", "second.exe")]
        for disposition, expected in cases:
            with self.subTest(disposition=disposition):
                target = "/named?" + urllib.parse.urlencode({"disposition": disposition})
                client = self.start_client(target)
                path = os.path.join(self.package_folder(), expected)
                wait_for(lambda: f"升级包已下载：{path}\n" in client.log_text(), what=expected)
                # Refused as unsigned and renamed, in the same folder.
                path += ".untrusted"
                wait_for(lambda: os.path.exists(path), what=f"{expected} renamed")
                with open(path, "rb") as f:
                    self.assertEqual(f.read(), b"MZ tricks")
                # Nothing anywhere else under the test's folder.
                found = [os.path.join(d, n) for d, _, names in os.walk(client.root) for n in names
                         if ".exe" in n]
                self.assertEqual(found, [path])
                client.stop()

    def test_failed_package_closes_the_dialog_and_says_why(self):
        """The server resets the connection at 99 %, or the package folder
        fills up: the progress dialog closes, one box says the upgrade
        download failed and why, the log says so, nothing is left."""
        cases = [("reset at 99 %", "/setup.exe?chunks=100&reset=99", None, "网络连接中断"),
                 ("full disk", "/setup.exe?chunks=64", self.small_package_folder,
                  "文件无法写入，磁盘空间不足或没有写入权限")]
        for name, target, prepare, reason in cases:
            with self.subTest(name):
                self.before_start = prepare
                client = self.start_client(target)
                wait_for(lambda: self.boxes(), timeout=60, what="the failure box")
                self.assertTrue(self.progress_values(), "the progress dialog never showed")
                wait_for(lambda: self.window_with_role(PROGRESS_ROLE) is None, what="the progress dialog to close")
                self.assertEqual(self.boxes(), [("提示", f"升级包下载失败：{reason}\n\n"
                                                       "请检查网络和磁盘空间后，重新登录软件再升级")])
                path = os.path.join(self.package_folder(), "setup.exe")
                self.assertIn(f"升级包下载失败：{path}：{reason}", client.log_text())
                self.display.key(self.display.window("提示"), "Return")
                wait_for(lambda: os.listdir(self.package_folder()) == [], what="nothing left in the folder")
                self.assertNotIn("升级包已下载", client.log_text())
                if name.startswith("reset"):
                    self.assertEqual([s[2] for s in self.downloads.ended_streams()], ["reset"])
                client.stop()

    def small_package_folder(self, client):
        """The package folder as a file system of 512 KiB (a tmpfs; mounting
        one needs root)."""
        if os.geteuid() != 0:
            self.skipTest("mounting a small file system needs root")
        os.makedirs(self.package_folder(), mode=0o700)
        subprocess.run(["mount", "-t", "tmpfs", "-o", "size=512k,mode=700", "tmpfs", self.package_folder()],
                       check=True)
        self.addCleanup(subprocess.run, ["umount", "-l", self.package_folder()])

    def test_overlong_package_name_is_shortened_and_checked(self):
        """245 bytes and the engine's temporary name would pass the file
        system's 255: saved under a shortened name, then checked."""
        long_name = "a" * 241 + ".exe"
        client = self.start_client("/named?" + urllib.parse.urlencode({"disposition": f'filename="{long_name}"'}))
        path = os.path.join(self.package_folder(), "a" * 240 + ".exe")
        wait_for(lambda: f"升级包已下载：{path}\n" in client.log_text(), what="the shortened package")
        self.assertIn(f"升级包文件名过长，已缩短：{path}\n", client.log_text())
        wait_for(lambda: os.path.exists(path + ".untrusted"), what="the unsigned package renamed")
        self.assertEqual(os.listdir(self.package_folder()), [os.path.basename(path) + ".untrusted"])


class OtherFiles(DownloadTestCase):
    def test_spreadsheet_goes_where_chosen_and_a_notice_is_centred(self):
        self.start_client("/report.xls")
        chooser = self.display.window(SAVE_TITLE)
        # As a person would: the dialog opens on the desktop folder; replace
        # the proposed name and save.
        self.display.save_as(chooser, "monthly.xls")
        notice = self.display.window(NOTICE_TITLE, timeout=30)
        chosen = os.path.join(self.desktop(), "monthly.xls")
        self.assertTrue(os.path.exists(chosen), self.files_under(self.client.home))
        with open(chosen, "rb") as f:
            self.assertEqual(f.read(), SPREADSHEET)
        # Centred on the main window, once the window manager has placed it.
        def centres():
            (nx, ny, nw, nh), (mx, my, mw, mh) = self.geometry(notice), self.geometry(self.main_window)
            return (nx + nw / 2, ny + nh / 2), (mx + mw / 2, my + mh / 2)
        wait_for(lambda: near(*centres(), 40), what="the notice centred on the main window",
                 seen=lambda: f"centres of the notice and the main window: {centres()}")
        self.shot("download-done-notice.png")
        # A dialog frame: moving and closing only (openbox draws its own
        # buttons whatever the hints say).
        flags, functions, decorations = [int(v, 16) for v in
                                          self.display.prop(notice, "_MOTIF_WM_HINTS").split("=")[1].split(",")[:3]]
        self.assertEqual((flags & 3, functions, decorations), (3, 0x4 | 0x20, 0x2 | 0x8 | 0x10))
        self.display.close_window(notice)
        wait_for(lambda: all(t != NOTICE_TITLE for _, t in self.display.windows()), what="the notice to close")
        self.assertEqual(os.listdir(self.desktop()), ["monthly.xls"])
        self.assertTrue(self.client.running())

    def test_overlong_name_is_refused_and_the_dialog_asks_again(self):
        """247 bytes (81 Chinese characters and ".xls"), as the page names it:
        the file would fit, the engine's temporary name would not."""
        name = "报" * 81 + ".xls"
        disposition = "filename*=UTF-8''" + urllib.parse.quote(name)
        client = self.start_client("/named?" + urllib.parse.urlencode({"disposition": disposition}))
        chooser = self.display.window(SAVE_TITLE)
        # Save as proposed: no typing, so no completion popup can take the key.
        self.display.key(chooser, "Return")
        # A name that was saved after all would be there: say so rather than wait.
        wait_for(lambda: self.boxes() or os.listdir(self.desktop()), what="the too-long box")
        self.assertEqual(os.listdir(self.desktop()), [], "saved under a name the engine could not have used")
        self.assertEqual(self.boxes(), [("提示", "文件名太长，无法保存，请输入较短的文件名")])
        self.assertIn("文件名太长，无法保存：" + os.path.join(self.desktop(), name), client.log_text())
        self.display.key(self.display.window("提示"), "Return")
        # A new dialog, not the first one while the window manager still lists it.
        first = chooser
        chooser = wait_for(lambda: next((w for w, t in self.display.windows() if t == SAVE_TITLE and w != first),
                                        None), what="the save dialog again")
        self.display.run(["xdotool", "windowactivate", "--sync", str(int(chooser, 16)),
                          "key", "--clearmodifiers", "ctrl+a", "BackSpace"])
        self.display.run(["xdotool", "type", "--delay", "20", "short.xls"])
        self.display.run(["xdotool", "key", "Return"])
        self.display.window(NOTICE_TITLE, timeout=30)
        self.assertEqual(os.listdir(self.desktop()), ["short.xls"])
        self.assertEqual(len(self.boxes()), 1)

    def test_dismissed_save_dialog_cancels_the_download(self):
        client = self.start_client("/report.xls")
        chooser = self.display.window(SAVE_TITLE)
        self.display.key(chooser, "Escape")
        wait_for(lambda: all(t != SAVE_TITLE for _, t in self.display.windows()), what="the dialog to close")
        # The page again, and the same download again: the client hears of
        # it after the end of the first, and asks again.
        self.display.key(self.main_window, "F5")
        chooser = self.display.window(SAVE_TITLE)
        self.assertFalse(any(t == NOTICE_TITLE for _, t in self.display.windows()))
        self.assertEqual([n for n in self.files_under(client.home) if "report" in n], [])
        self.display.key(chooser, "Escape")
        self.display.close_window(self.main_window)
        self.assertEqual(client.wait_exit(), 0)


if __name__ == "__main__":
    unittest.main()
