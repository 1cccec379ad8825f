"""The page bridge in the real client: the app object and the desktop's browser."""
import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.realpath(__file__)))
from harness import REPORT_JS, ClientTestCase  # noqa: E402


class Bridge(ClientTestCase):
    def test_root_default_browser_hands_only_web_addresses_to_the_desktop(self):
        page = "<meta charset='utf-8'><script>" + REPORT_JS + """
          report({
            web: app.rootDefaultBrowser('https://example.com/x?y=1'),
            upper: app.rootDefaultBrowser('HTTP://EXAMPLE.COM/UP'),
            file: app.rootDefaultBrowser('file:///etc/passwd'),
            path: app.rootDefaultBrowser('/usr/bin/xterm'),
            script: app.rootDefaultBrowser('javascript:alert(1)'),
            none: app.rootDefaultBrowser(),
            number: app.rootDefaultBrowser(7),
          });</script>"""
        self.server.page("/client", page)
        client = self.new_client("--url=" + self.server.url("/client"))
        # The desktop's default browser: a script that writes down what it was given.
        opened = os.path.join(client.root, "opened.txt")
        apps = os.path.join(client.home, ".local", "share", "applications")
        os.makedirs(apps)
        recorder = os.path.join(client.root, "browser.sh")
        with open(recorder, "w") as f:
            f.write(f"#!/bin/sh\nprintf '%s\\n' \"$@\" >> {opened}\n")
        os.chmod(recorder, 0o755)
        with open(os.path.join(apps, "recording-browser.desktop"), "w") as f:
            f.write("[Desktop Entry]\nType=Application\nName=Recorder\n"
                    f"Exec={recorder} %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n")
        config = os.path.join(client.home, ".config")
        os.makedirs(config)
        with open(os.path.join(config, "mimeapps.list"), "w") as f:
            f.write("[Default Applications]\nx-scheme-handler/http=recording-browser.desktop\n"
                    "x-scheme-handler/https=recording-browser.desktop\n")
        client.start(XDG_DATA_HOME=os.path.join(client.home, ".local", "share"),
                          XDG_CONFIG_HOME=config, XDG_DATA_DIRS="/usr/share")
        report = self.server.wait_report()
        self.assertEqual(report, {"web": True, "upper": True, "file": False, "path": False, "script": False,
                                  "none": False, "number": False})
        def opened_lines():
            if not os.path.exists(opened):
                return []
            with open(opened) as f:
                return f.read().splitlines()
        self.wait_for(lambda: len(opened_lines()) >= 2, what="the desktop browser to be started")
        time.sleep(0.5)  # nothing else may follow
        self.assertEqual(sorted(opened_lines()), ["HTTP://EXAMPLE.COM/UP", "https://example.com/x?y=1"])

    def test_binding_test_and_soft_info_in_the_real_client(self):
        page = "<meta charset='utf-8'><script>" + REPORT_JS + """
          app.setMessageCallback('binding_test', function (name, args) {
            report({name: name, args: args, info: app.getSoftInfo()});
            return true;
          });
          app.sendMessage('binding_test', ['你好 hello']);
        </script>"""
        self.server.page("/client", page)
        self.start("--url=" + self.server.url("/client"))
        report = self.server.wait_report()
        self.assertEqual(report["name"], "binding_test")
        self.assertEqual(report["args"], ["olleh 好你"])
        self.assertTrue(report["info"].startswith("soft_sign:quorvel_desk soft_name:Quorvel餐饮管理系统 soft_url:"))
        self.assertTrue(report["info"].endswith(" soft_version:2.2.1"))


if __name__ == "__main__":
    unittest.main()
