"""Upgrade packages in the real client: a package signed by the expected
publisher is started by the desktop's handler for its type and the client
closes; any other package is refused, renamed and explained in a box."""
import hashlib
import os
import shutil
import stat
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.realpath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "fixtures"))
import make_signed_pe  # noqa: E402
from harness import COMMANDS_JS, REPORT_JS, ClientTestCase, DesktopRecorder, wait_for  # noqa: E402
from test_downloads import DIALOG_PROBE, SHOTS  # noqa: E402

SIGNER = os.environ.get("QUORVEL_PACKAGE_SIGNER", make_signed_pe.SIGNER)
SITE = os.environ.get("QUORVEL_OFFICIAL_SITE_URL", "http://www.quorvel.cn")
# The types a Windows program may be given by shared-mime-info's versions.
EXE_TYPES = ("application/x-ms-dos-executable", "application/x-msdownload",
             "application/vnd.microsoft.portable-executable")
FAILURE_TEXT = ("\t\t\t此次软件升级失败\n\n"
                "（提示：若在升级过程中出现操作系统的提示框，为了避免升级失败，请点击 运行 按钮）\n\n"
                "对于升级失败的处理办法：\n"
                "1.在下次登录软件时，再升级\n"
                "2.在 电脑上的下载文件夹中 找到 Quorvel餐饮管理系统.exe ,然后双击它进行升级安装（安装前请关闭运行的此软件）\n"
                f"3.上官网下载最新版本（官网网址：{SITE}），下载完后进行手动升级安装（安装前请关闭运行的此软件）\n")


def digest(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


# The page the client starts on: it goes for the package, which becomes a
# download, so the page stays and keeps taking the test's commands.
START_PAGE = ("<!DOCTYPE html><title>upgrade</title><p>upgrade</p><script>" + REPORT_JS + COMMANDS_JS +
              "location.href = '/setup.exe';</script>")


# A frame's page that asks for the package itself: the request's Referer
# is the frame's address.
FETCH_PAGE = "<!DOCTYPE html><p>fetch</p><script>location.href = '/setup.exe';</script>"


def frames_page(count, site=""):
    """A page that asks for the package count times at once, each from a frame
    of its own: the page itself when site is empty, else frames of site."""
    target = f"{site}/fetch" if site else "/setup.exe"
    frames = "".join(f"<iframe src='{target}?n={i}'></iframe>" for i in range(count))
    return ("<!DOCTYPE html><title>upgrade</title><p>upgrade</p>" + frames + "<script>" + REPORT_JS +
            COMMANDS_JS + "</script>")


class Upgrade(ClientTestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.fixtures = tempfile.mkdtemp(prefix="quorvel-e2e-packages-")
        subprocess.run([sys.executable, make_signed_pe.__file__, cls.fixtures], check=True,
                       stdout=subprocess.DEVNULL)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.fixtures, ignore_errors=True)
        super().tearDownClass()

    def start_client(self, fixture, handler=True, page=START_PAGE):
        """A client whose page offers the fixture as its upgrade package, with
        the test root as the only trusted one and a recording desktop handler
        for Windows programs (or, without handler, no application at all)."""
        self.assertEqual(SIGNER, make_signed_pe.SIGNER, "the fixtures are signed for another publisher")
        with open(os.path.join(self.fixtures, fixture), "rb") as f:
            self.server.page("/setup.exe", f.read(), content_type="application/octet-stream")
        self.server.page("/start", page)
        self.server.page("/fetch", FETCH_PAGE)
        client = self.new_client("--url=" + self.server.url("/start"))
        self.dialog_log = os.path.join(client.root, "dialogs.txt")
        self.installer = None
        if handler:
            self.installer = DesktopRecorder(client, EXE_TYPES, cwd=True, field="%f", name="installer")
            env = self.installer.env
        else:
            # The system's data (types, schemas, fonts) without its applications.
            system_data = os.path.join(client.root, "share")
            os.makedirs(system_data)
            for name in os.listdir("/usr/share"):
                if name != "applications":
                    os.symlink(os.path.join("/usr/share", name), os.path.join(system_data, name))
            env = {"XDG_DATA_HOME": os.path.join(client.home, ".local", "share"),
                   "XDG_CONFIG_HOME": os.path.join(client.home, ".config"), "XDG_DATA_DIRS": system_data}
        client.start(LD_PRELOAD=DIALOG_PROBE, QUORVEL_E2E_DIALOG_LOG=self.dialog_log,
                     SSL_CERT_FILE=os.path.join(self.fixtures, "root.pem"), **env)
        return client

    def still_running(self, client):
        """Dismisses the failure box; the client goes on: it answers its page."""
        self.display.key(self.display.window("提示"), "Return")
        self.server.command("ui")
        self.assertTrue(client.running())

    def package(self, client):
        return os.path.join(client.home, "Documents", "Downloads", "setup.exe")

    def landed(self, client):
        folder = os.path.dirname(self.package(client))
        return sorted(os.listdir(folder)) if os.path.isdir(folder) else []

    def boxes(self):
        try:
            with open(self.dialog_log, encoding="utf-8") as f:
                return [tuple(r.split("\x1f", 1)) for r in f.read().split("\x1e") if r]
        except FileNotFoundError:
            return []

    def test_signed_package_is_started_from_a_private_copy_and_the_client_exits(self):
        client = self.start_client("valid_sha256.exe")
        wait_for(self.installer.lines, timeout=60, what="the installer to be started")
        self.assertEqual(client.wait_exit(), 0)
        folder, *args = self.installer.settled_lines()
        self.assertEqual(folder, os.path.join(client.home, "Desktop"))
        self.assertEqual(len(args), 1, args)
        copy = args[0]
        packages = os.path.join(client.home, ".local", "share", "quorvel", "packages")
        self.assertEqual(os.path.dirname(os.path.dirname(copy)), packages)
        self.assertEqual(os.path.basename(copy), "setup.exe")
        for private in (packages, os.path.dirname(copy)):
            self.assertEqual(stat.S_IMODE(os.stat(private).st_mode), 0o700, private)
        self.assertEqual(digest(copy), digest(os.path.join(self.fixtures, "valid_sha256.exe")))
        self.assertEqual(digest(self.package(client)), digest(copy))
        self.assertEqual(self.boxes(), [])
        self.assertIn("升级包已启动：" + copy, client.log_text())

    def test_tampered_and_other_signers_packages_are_refused_renamed_and_explained(self):
        for fixture, reason in (("tampered.exe", "bad digest"), ("other_signer.exe", "other signer")):
            with self.subTest(fixture=fixture):
                client = self.start_client(fixture)
                wait_for(lambda: self.boxes(), timeout=60, what="the failure box")
                self.assertEqual(self.boxes(), [("提示", FAILURE_TEXT)])
                package = self.package(client)
                self.assertEqual(os.listdir(os.path.dirname(package)), ["setup.exe.untrusted"])
                self.assertEqual(digest(package + ".untrusted"), digest(os.path.join(self.fixtures, fixture)))
                self.assertIn(f"升级包签名无效（{reason}）：{package}", client.log_text())
                if SHOTS and fixture == "tampered.exe":
                    os.makedirs(SHOTS, exist_ok=True)
                    self.display.screenshot(os.path.join(SHOTS, "upgrade-failure-box.png"),
                                            self.display.window("提示"))
                self.still_running(client)
                self.assertEqual(self.installer.settled_lines(), [])
                packages = os.path.join(client.home, ".local", "share", "quorvel", "packages")
                self.assertEqual([n for _, _, names in os.walk(packages) for n in names], [])
                client.stop()

    def test_signed_package_without_a_desktop_application_is_kept_and_explained(self):
        client = self.start_client("valid_sha256.exe", handler=False)
        wait_for(lambda: self.boxes(), timeout=60, what="the failure box")
        self.assertEqual(self.boxes(), [("提示", FAILURE_TEXT)])
        # Trusted, so left where the text says it is.
        self.assertEqual(os.listdir(os.path.dirname(self.package(client))), ["setup.exe"])
        self.assertRegex(client.log_text(), r"升级包无法启动：\S+/setup\.exe：no application for ")
        self.still_running(client)

    def test_packages_asked_for_at_once_are_one_upgrade(self):
        """The same package from many frames at once: one is downloaded and
        checked, every other request refused; a signed one starts its
        installer once and the client exits, a refused one brings one box."""
        refused = "升级包下载已拒绝：另一个升级正在进行：setup.exe"
        for count, fixture in ((2, "valid_sha256.exe"), (3, "valid_sha256.exe"), (50, "valid_sha256.exe"),
                               (3, "tampered.exe"), (50, "tampered.exe")):
            with self.subTest(count=count, fixture=fixture):
                client = self.start_client(fixture, page=frames_page(count))
                if fixture.startswith("valid"):
                    self.assertEqual(client.wait_exit(), 0)
                    lines = self.installer.settled_lines()
                    self.assertEqual(len(lines), 2, lines)  # one start: its folder and the copy
                    self.assertEqual(self.landed(client), ["setup.exe"])
                    # Requests still on their way at the exit are never answered.
                    self.assertLessEqual(client.log_text().count(refused), count - 1)
                else:
                    wait_for(lambda: client.log_text().count(refused) == count - 1, timeout=120,
                             what=f"{count - 1} refusals")
                    wait_for(lambda: self.boxes(), timeout=60, what="the failure box")
                    self.assertEqual(self.landed(client), ["setup.exe.untrusted"])
                    self.still_running(client)
                    self.assertEqual(self.boxes(), [("提示", FAILURE_TEXT)])
                    self.assertEqual(self.installer.settled_lines(), [])
                self.assertEqual(client.log_text().count("升级包已下载："), 1)
                client.stop()

    def test_package_from_another_site_is_an_ordinary_download(self):
        """A frame of another site (localhost is not the start address's
        127.0.0.1) asks for a package: the save dialog asks the user, nothing
        lands in the package folder, nothing is checked or started."""
        site = f"http://localhost:{self.server.port}"
        client = self.start_client("valid_sha256.exe", page=frames_page(1, site))
        self.display.window("另存为")
        self.assertIn(f"升级包不是来自服务的网站，按普通文件下载：setup.exe（来源：{site}/", client.log_text())
        self.server.command("ui")
        self.assertEqual(self.landed(client), [])
        self.assertNotIn("升级包已下载", client.log_text())
        self.assertEqual(self.installer.settled_lines(), [])
        self.assertTrue(client.running())


if __name__ == "__main__":
    unittest.main()
