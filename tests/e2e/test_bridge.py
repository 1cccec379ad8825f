"""The page bridge in the real client: the app object and the desktop's browser."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.realpath(__file__)))
from harness import REPORT_JS, ClientTestCase, DesktopRecorder  # noqa: E402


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
        # The desktop's default browser writes down what it was given.
        browser = DesktopRecorder(client, ["x-scheme-handler/http", "x-scheme-handler/https"])
        client.start(**browser.env)
        report = self.server.wait_report()
        self.assertEqual(report, {"web": True, "upper": True, "file": False, "path": False, "script": False,
                                  "none": False, "number": False})
        # Every start the page asked for has been made by the time it reported.
        self.assertEqual(sorted(browser.settled_lines()), ["HTTP://EXAMPLE.COM/UP", "https://example.com/x?y=1"])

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
