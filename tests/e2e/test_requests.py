"""Requests of the real client: its headers, the names it answers itself, the
client:// scheme and the links it hands to the desktop."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.realpath(__file__)))
from harness import BUILD_DIR, COMMANDS_JS, REPORT_JS, ClientTestCase, DesktopRecorder, on_key  # noqa: E402

ERROR_PAGE_TITLE = "加载失败. . ."

CLIENT_HEADERS = {"My-Header": "Mervik Client", "My-Version": "2.2.1"}


def client_headers(request):
    return {k: v for k, v in request["headers"].items() if k in CLIENT_HEADERS}


class Headers(ClientTestCase):
    def test_every_kind_of_request_carries_both_headers_once(self):
        s = self.server
        s.page("/img.png", b"\x89PNG", content_type="image/png")
        s.page("/fetched", "f")
        s.page("/own", "o")
        s.page("/redirect", "", status=302, headers=[("Location", "/after")])
        s.page("/after", "a")
        s.page("/popup", "<title>popup</title><img src='/popup.png'>")
        s.page("/popup.png", b"\x89PNG", content_type="image/png")
        self.start_on("/client", "<img src='/img.png'><iframe name=sink></iframe>"
                                 "<form method=POST action='/form' target=sink><input name=f value=1></form><script>"
                                 "fetch('/fetched'); fetch('/own', {headers: {'My-Version': '1.0'}});"
                                 "var x = new XMLHttpRequest(); x.open('GET', '/xhr'); x.send();"
                                 "fetch('/redirect'); document.forms[0].submit();</script>"
                                 + on_key("window.open('/popup');"))
        self.press_key()
        expected = ["/client?version=2.2.1", "/img.png", "/fetched", "/own", "/xhr", "/redirect", "/after",
                    "/form", "/popup", "/popup.png"]
        self.wait_for(lambda: set(expected) <= set(s.paths()), what="every request")
        with s.lock:
            seen = {r["path"]: r for r in s.requests}
        self.assertEqual(seen["/form"]["method"], "POST")
        for path in expected:
            with self.subTest(path=path):
                # A header the page sent itself stays, the client's value beside it.
                want = dict(CLIENT_HEADERS, **({"My-Version": "1.0, 2.2.1"} if path == "/own" else {}))
                self.assertEqual(client_headers(seen[path]), want)


class LocalAnswers(ClientTestCase):
    def test_dump_and_logo_come_from_the_client_other_names_from_the_server(self):
        self.server.page("/a/logo.png", b"server", content_type="image/png")
        self.start_on("/client", "<meta charset='utf-8'><script>" + REPORT_JS + """
          document.cookie = 'sid=secret';
          async function get(path, init) {
            try { var r = await fetch(path, init); return {status: r.status, url: r.url, type: r.headers.get('Content-Type'),
                                                            body: Array.from(new Uint8Array(await r.arrayBuffer()))}; }
            catch (e) { return {error: String(e)}; }
          }
          (async function () {
            var img = new Image(); img.src = '/logo.png';
            await new Promise(function (done) { img.onload = img.onerror = done; });
            var text = function (r) { return String.fromCharCode.apply(null, r.body); };
            var dump = await get('/request'), post = await get('/request.html', {method: 'POST', body: 'a=1&b=2'});
            var logo = await get('/logo.png'), deeper = await get('/a/logo.png'), upper = await get('/LOGO.PNG');
            report({dump: text(dump), dumpUrl: dump.url, dumpType: dump.type, post: text(post), logo: logo.body,
                    logoType: logo.type, image: img.naturalWidth + 'x' + img.naturalHeight,
                    deeper: text(deeper), upper: upper.status});
          })();</script>""")
        r = self.server.wait_report()
        origin = self.server.url("")
        self.assertTrue(r["dump"].startswith(f"URL: {origin}/request\nMethod: GET\nHeaders:\n"), r["dump"])
        self.assertIn("\n\tMy-Header: Mervik Client\n\tMy-Version: 2.2.1\n", r["dump"])
        self.assertNotIn("secret", r["dump"])
        self.assertEqual(r["dumpUrl"], f"quorvel-local:{origin}/request")
        self.assertEqual(r["dumpType"], "text/plain")
        self.assertTrue(r["post"].startswith(f"URL: {origin}/request.html\nMethod: POST\n"), r["post"])
        self.assertTrue(r["post"].endswith("\nPost Data:\n\tBytes: a=1&b=2"), r["post"])
        with open(os.path.join(BUILD_DIR, "generated", "resources", "logo.png"), "rb") as f:
            self.assertEqual(bytes(r["logo"]), f.read())
        self.assertEqual(r["logoType"], "image/png")
        self.assertEqual(r["image"], "256x256")
        self.assertEqual(r["deeper"], "server")
        self.assertEqual(r["upper"], 404)
        paths = self.server.paths()
        self.assertIn("/a/logo.png", paths)
        self.assertIn("/LOGO.PNG", paths)
        self.assertFalse([p for p in paths if p.startswith(("/request", "/logo.png"))], paths)


class Schemes(ClientTestCase):
    def test_client_scheme_page_opens_in_a_popup(self):
        self.start_on("/client", on_key("window.open('client://tests/handler.html');"))
        self.press_key()
        self.display.window("Client Scheme Handler")

    def start_with_scheme_handler(self, page):
        """A client whose desktop has a handler for "spotify:" and "foo-unknown:"
        that writes down what it was given (returned), with page's script in
        a popup, whose window shows the title of the page it ends on."""
        client = self.new_client("--url=" + self.server.url("/client"))
        handler = DesktopRecorder(client, ["x-scheme-handler/spotify", "x-scheme-handler/foo-unknown"])
        self.server.page("/client", on_key("window.open('/links');"))
        self.server.page("/links", "<title>links</title><a id=s href='spotify:track:1'>s</a>"
                                   "<a id=u href='foo-unknown:bar'>u</a><script>" + REPORT_JS + COMMANDS_JS +
                                   page + "</script>")
        client.start(**handler.env)
        self.press_key()
        return handler

    def test_only_spotify_links_go_to_the_desktop(self):
        # The page stays where it was, also once the client has decided on
        # the link; the other link then leaves it, for the error page.
        handler = self.start_with_scheme_handler("""
          document.getElementById('s').click();
          commands.other = function () {
            window.afterReport = function () { document.getElementById('u').click(); };
            return location.href;
          };""")
        self.wait_for(handler.lines, what="the desktop's handler")
        self.server.command("ui")
        self.assertEqual(self.server.command("other"), self.server.url("/links"))
        self.display.window(ERROR_PAGE_TITLE)
        self.assertEqual(handler.settled_lines(), ["spotify:track:1"])

    def test_other_unknown_schemes_fail_with_the_error_page(self):
        handler = self.start_with_scheme_handler("document.getElementById('u').click();")
        self.display.window(ERROR_PAGE_TITLE)
        self.assertEqual(handler.settled_lines(), [])

if __name__ == "__main__":
    unittest.main()
