"""Printing from pages in the real client, against a print service of the test's own."""
import os
import socket
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.realpath(__file__)))
from harness import COMMANDS_JS, REPORT_JS, TITLE, ClientTestCase  # noqa: E402
from print_service import PrintService, page_size_mm, pdf_images, pdf_info, pdf_text  # noqa: E402

DEMO_PAGES = os.path.join(os.path.dirname(os.path.realpath(__file__)), "..", "..", "demo", "pages")

TICKET = """<meta charset='utf-8'>
<style>body { margin: 0; font: 12px sans-serif } @media print { .screen-only { display: none } }</style>
<p>TICKET 42 小票</p><p>Noodles x2</p><p class='screen-only'>NOT ON PAPER</p>
"""

# Collects app.print outcomes by token and reports them once those of the
# `expected` prints have come (the frames of the page's origin hear each
# other's outcomes too).
OUTCOMES_JS = REPORT_JS + """
var outcomes = {}, tokens = {}, expected = 0, extra = {};
app.setMessageCallback('app.print', function (name, args) {
  outcomes[args[0]] = {outcome: args[1], reason: args[2]};
  var labels = Object.keys(tokens);
  if (expected > 0 && labels.length === expected &&
      labels.every(function (k) { return tokens[k] in outcomes; })) {
    var named = {};
    for (var k in tokens) named[k] = outcomes[tokens[k]];
    report({outcomes: named, extra: extra});
  }
  return true;
});
function silent(label, options) { expected++; tokens[label] = app.print(options); }
function throws(f) { try { f(); return false; } catch (e) { return true; } }
"""


class PrintTestCase(ClientTestCase):
    """A print service with four queues: receipt80 (the default), receipt58, office, stopped."""

    def setUp(self):
        super().setUp()
        self.cups = PrintService()
        self.addCleanup(self.cups.close)
        self.cups.add_queue("receipt80", "Front desk 80 mm", default=True)
        self.cups.add_queue("receipt58", "Kitchen 58 mm")
        self.cups.add_queue("office", "Office A4")
        self.cups.add_queue("stopped", "Out of paper")
        self.cups.stop_queue("stopped")

    def client(self, path, html, *args):
        self.server.page(path, html)
        return self.start("--url=" + self.server.url(path), *args, **self.cups.client_env())

    def job_of(self, job_id):
        """The job's queue and copies."""
        attributes = self.cups.job(job_id)
        return attributes["job-printer-uri"].rsplit("/", 1)[-1], int(attributes["copies"])


class Printing(PrintTestCase):
    """app.print and app.getPrinters."""

    def test_silent_prints_reach_their_queue_failures_print_nothing(self):
        page = TICKET + "<script>" + OUTCOMES_JS + """
          extra.printers = app.getPrinters();
          extra.bad = [null, 5, 'receipt80', {printer: ''}, {printer: 7}, {printer: 'a b'},
                       {copies: 0}, {copies: 100}, {copies: 1.5}, {copies: '2'}, {paperWidthMm: 5},
                       {paperWidthMm: 'wide'}, {paperWidthMm: NaN}].map(function (o) {
            return throws(function () { app.print(o); });
          });
          silent('default', undefined);
          silent('named', {printer: 'office', copies: 3});
          silent('roll', {printer: 'receipt58', paperWidthMm: 58});
          silent('unknown', {printer: 'nowhere'});
          silent('stopped', {printer: 'stopped'});
        </script>"""
        client = self.client("/ticket", page)
        report = self.server.wait_report(lambda r: "outcomes" in r)
        printers = {p["name"]: p for p in report["extra"]["printers"]}
        self.assertEqual(set(printers), {"receipt80", "receipt58", "office", "stopped"})
        self.assertEqual(printers["receipt80"], {"name": "receipt80", "description": "Front desk 80 mm",
                                                 "isDefault": True, "state": "idle", "accepting": True})
        self.assertEqual((printers["stopped"]["state"], printers["office"]["isDefault"]), ("stopped", False))
        self.assertEqual(report["extra"]["bad"], [True] * 13)

        outcomes = report["outcomes"]
        for label in ("default", "named", "roll"):
            self.assertEqual(outcomes[label], {"outcome": "queued", "reason": ""}, label)
        self.assertEqual(outcomes["unknown"], {"outcome": "failed", "reason": "no such printer"})
        self.assertEqual(outcomes["stopped"], {"outcome": "failed", "reason": "printer stopped"})

        # Exactly three documents arrived: nothing for the failures.
        documents = self.cups.documents()
        jobs = {self.job_of(job_id): path for job_id, path in documents.items()}
        self.assertEqual(set(jobs), {("receipt80", 1), ("office", 3), ("receipt58", 1)})
        for path in jobs.values():
            text = pdf_text(path)
            self.assertIn("TICKET 42 小票", text)
            self.assertNotIn("NOT ON PAPER", text)  # the page's print styles
        width, length = page_size_mm(jobs[("receipt58", 1)])
        self.assertAlmostEqual(width, 58, delta=0.5)
        # As long as the ticket needs: a few lines, rounded up to the probe's 25 mm.
        self.assertLessEqual(length, 50.5)
        self.assertEqual(pdf_info(jobs[("receipt58", 1)])["Pages"], "1")

        log = client.log_text()
        self.assertIn("打印：打印机 office，份数 3，页数 1，queued", log)
        self.assertIn("打印：打印机 nowhere，份数 1，页数 0，failed：no such printer", log)
        self.assertIn("打印：打印机 stopped，份数 1，页数 0，failed：printer stopped", log)
        self.assertEqual(log.count("打印：打印机 "), 5)

    def test_an_80_mm_ticket_arrives_80_mm_wide_however_long(self):
        lines = "".join(f"<p>line {i}</p>" for i in range(60))
        page = TICKET + lines + "<script>" + OUTCOMES_JS + """
          silent('roll', {paperWidthMm: 80, copies: 2});
        </script>"""
        self.client("/long", page)
        report = self.server.wait_report(lambda r: "outcomes" in r)
        self.assertEqual(report["outcomes"]["roll"]["outcome"], "queued")
        [(job_id, path)] = self.cups.documents().items()
        self.assertEqual(self.job_of(job_id), ("receipt80", 2))
        width, length = page_size_mm(path)
        self.assertAlmostEqual(width, 80, delta=0.5)
        self.assertEqual(pdf_info(path)["Pages"], "1")
        self.assertGreater(length, 300)  # sixty lines on one page
        text = pdf_text(path)
        self.assertIn("line 0", text)
        self.assertIn("line 59", text)

    def test_foreign_frames_cannot_print_or_list_printers(self):
        # 127.0.0.1 serves the client; "localhost" is another site.
        foreign = self.server.url("/foreign").replace("127.0.0.1", "localhost")
        attempts = "<meta charset='utf-8'><script>" + REPORT_JS + """
          function throws(f) { try { f(); return false; } catch (e) { return true; } }
          // To a queue that is not there: the service's own frame may print,
          // and its refusal arrives on no paper.
          var seen = {where: location.host, print: throws(function () { app.print({printer: 'nowhere'}); }),
                      list: throws(function () { app.getPrinters(); })};
          // The message the bridge would send, sent as a page message.
          if (location.hostname === 'localhost') app.sendMessage('ClientRenderer.Print', ['forged', '', 1, 0.5]);
          parent.postMessage(seen, '*');
        </script>"""
        self.server.page("/foreign", attempts)
        self.server.page("/own", attempts)
        page = TICKET + "<script>" + OUTCOMES_JS + """
          extra.frames = {};
          window.addEventListener('message', function (e) {
            extra.frames[e.data.where.split(':')[0]] = {print: e.data.print, list: e.data.list};
            // After both frames' attempts, the page's own print: the one that arrives.
            if (Object.keys(extra.frames).length === 2) { silent('own', {}); extra.token = tokens.own; }
          });
        </script><iframe src='""" + foreign + "'></iframe><iframe src='/own'></iframe>"
        client = self.client("/host", page)
        report = self.server.wait_report(lambda r: "outcomes" in r)
        self.assertEqual(report["extra"]["frames"], {"localhost": {"print": True, "list": True},
                                                     "127.0.0.1": {"print": False, "list": False}})
        self.assertEqual(report["outcomes"]["own"]["outcome"], "queued")
        [(job_id, path)] = self.cups.documents().items()
        self.assertEqual(self.cups.job(job_id)["job-name"], "app.print " + report["extra"]["token"])
        log = client.log_text()
        self.assertIn("已拒绝：不是服务的页面要求打印（http://localhost:", log)
        self.assertIn("打印：打印机 nowhere，份数 1，页数 0，failed：no such printer", log)
        self.assertEqual(log.count("打印：打印机 "), 2)


    def test_a_frame_prints_its_own_document_as_it_stands(self):
        # The frame's document as its script left it, with its stylesheet
        # (a relative address), its print styles and what was typed; not
        # what stands in for scripts, not the page around it, not a reload.
        self.server.page("/frame.css", ".sheet::before { content: 'STYLED BY SHEET' }",
                         content_type="text/css; charset=utf-8")
        frame = """<meta charset='utf-8'><link rel='stylesheet' href='frame.css'>
          <style>@media print { .screen-only { display: none } }</style>
          <p>FRAME TICKET 小票</p><p class='sheet'></p><p class='screen-only'>NOT ON PAPER</p>
          <noscript>NO SCRIPT</noscript><input id='note' size='30'><canvas id='mark' width='40' height='40'></canvas>
          <script>""" + REPORT_JS + """
            var p = document.createElement('p');
            p.textContent = 'BUILT BY SCRIPT';
            document.body.appendChild(p);
            document.getElementById('note').value = 'TYPED NOTE';
            var g = document.getElementById('mark').getContext('2d');
            g.fillStyle = '#000';
            g.fillRect(0, 0, 40, 40);
            app.setMessageCallback('app.print', function (name, args) {
              report({outcome: args[1], reason: args[2]});
              return true;
            });
            app.print({paperWidthMm: 80});
          </script>"""
        self.server.page("/frame", frame)
        client = self.client("/main", "<meta charset='utf-8'><p>MAIN PAGE</p><iframe src='/frame'></iframe>")
        self.assertEqual(self.server.wait_report(lambda r: "outcome" in r), {"outcome": "queued", "reason": ""})
        [(job_id, path)] = self.cups.documents().items()
        self.assertEqual(self.job_of(job_id), ("receipt80", 1))
        text = pdf_text(path)
        for shown in ("FRAME TICKET 小票", "STYLED BY SHEET", "BUILT BY SCRIPT", "TYPED NOTE"):
            self.assertIn(shown, text)
        for left_out in ("MAIN PAGE", "NOT ON PAPER", "NO SCRIPT"):
            self.assertNotIn(left_out, text)
        self.assertEqual(len(pdf_images(path)), 1)  # what the script drew
        width, _ = page_size_mm(path)
        self.assertAlmostEqual(width, 80, delta=0.5)
        self.assertEqual(pdf_info(path)["Pages"], "1")
        self.assertEqual(self.server.paths().count("/frame"), 1)
        self.assertIn("打印：打印机 receipt80，份数 1，页数 1，queued", client.log_text())

class SilentService(ClientTestCase):
    """A print service that takes connections and never answers."""

    def test_the_client_stays_responsive_and_the_print_fails_when_the_service_gives_no_answer(self):
        silent = socket.socket()
        self.addCleanup(silent.close)
        silent.bind(("127.0.0.1", 0))
        silent.listen(64)  # never accepted: connections wait in the queue
        page = "<meta charset='utf-8'><p>TICKET</p><script>" + REPORT_JS + COMMANDS_JS + """
          var outcome = null;
          app.setMessageCallback('app.print', function (name, args) {
            outcome = {token: args[0], outcome: args[1], reason: args[2]};
            report({outcome: outcome});
            return true;
          });
          commands.print = function () { return app.print({}); };
          commands.pending = function () { return outcome === null; };
          commands.list = function () {
            var start = Date.now(), printers = app.getPrinters();
            return {printers: printers, ms: Date.now() - start};
          };
        </script>"""
        self.server.page("/silent", page)
        client = self.start("--url=" + self.server.url("/silent"),
                            CUPS_SERVER=f"127.0.0.1:{silent.getsockname()[1]}")
        # The page's list waits a bounded while for the service, not libcups's minute.
        listed = self.server.command("list")
        self.assertEqual(listed["printers"], [])
        self.assertLess(listed["ms"], 8000)
        token = self.server.command("print")
        # The client answers the page while the service keeps the print waiting.
        self.assertEqual(self.server.command("ui"), "ui")
        self.assertTrue(self.server.command("pending"))
        outcome = self.server.wait_report(lambda r: "outcome" in r)["outcome"]
        self.assertEqual(outcome, {"token": token, "outcome": "failed",
                                   "reason": "the print service did not answer"})
        self.wait_for(lambda: "打印：打印机 ，份数 1，页数 0，failed：the print service did not answer"
                      in client.log_text(), what="the failed print in the log")


class WindowPrint(PrintTestCase):
    """window.print(): the system's dialog over the main window, or none in kiosk mode."""

    def dialog(self):
        """The print dialog: a titled window beside the client's (the loading notice has no title)."""
        return self.wait_for(lambda: next((w for w, t in self.display.windows() if t not in (TITLE, "")), None),
                             what="the print dialog")

    def test_the_dialog_is_modal_to_the_main_window_and_escape_prints_nothing(self):
        page = TICKET + "<script>" + OUTCOMES_JS + """
          setTimeout(function () {
            window.print();  // returns once the dialog has gone
            silent('after', {});
          }, 0);
        </script>"""
        client = self.client("/dialog", page)
        dialog = self.dialog()
        main = self.display.window(TITLE)
        shot = os.environ.get("QUORVEL_PRINT_SCREENSHOT")
        if shot:
            self.display.screenshot(shot)
        # Owned by the main window (GTK runs it modal: the page waits for it).
        self.assertIn(f"window id # {hex(int(main, 16))}", self.display.prop(dialog, "WM_TRANSIENT_FOR"))
        self.display.key(dialog, "Escape")
        report = self.server.wait_report(lambda r: "outcomes" in r)
        self.assertEqual(report["outcomes"]["after"]["outcome"], "queued")
        # The one document is the silent print that came after the dialog.
        [job_id] = self.cups.documents()
        self.assertEqual(self.cups.job(job_id)["job-name"], "app.print print-1")
        self.assertNotIn("打印对话框", client.log_text())

    def test_a_frame_prints_its_own_document(self):
        self.server.page("/frame", "<meta charset='utf-8'><p>FRAME ONLY</p>"
                                   "<script>setTimeout(function () { window.print(); }, 0);</script>")
        client = self.client("/main", "<meta charset='utf-8'><p>MAIN PAGE</p><iframe src='/frame'></iframe>")
        dialog = self.dialog()
        # Print, once the dialog has found the default printer and lets it.
        def printed():
            if any(w == dialog for w, _ in self.display.windows()):
                self.display.key(dialog, "Return")
                return False
            return bool(self.cups.documents())
        self.wait_for(printed, what="the dialog to print")
        [path] = self.cups.documents().values()
        text = pdf_text(path)
        self.assertIn("FRAME ONLY", text)
        self.assertNotIn("MAIN PAGE", text)
        self.wait_for(lambda: "打印（打印对话框）：打印机 receipt80，份数 1，queued" in client.log_text(),
                      what="the dialog's print in the log")

    def test_kiosk_printing_prints_to_the_default_printer_without_a_dialog(self):
        # The page prints, then its frame (of the service's site) prints its own document.
        self.server.page("/kiosk-frame", "<meta charset='utf-8'><p>FRAME ONLY</p><script>"
                                         "window.addEventListener('message', function () { window.print(); });"
                                         "</script>")
        page = TICKET + "<iframe src='/kiosk-frame'></iframe><script>window.addEventListener('load', function () {" \
                        "window.print(); frames[0].postMessage('print', '*'); });</script>"
        client = self.client("/kiosk", page, "--kiosk-printing")
        self.wait_for(lambda: len(self.cups.documents()) == 2, what="the page's and the frame's documents")
        texts = [pdf_text(path) for _, path in sorted(self.cups.documents().items())]
        for job_id in self.cups.documents():
            self.assertEqual(self.job_of(job_id), ("receipt80", 1))
            self.assertEqual(self.cups.job(job_id)["job-name"], "window.print")
        self.assertIn("TICKET 42 小票", texts[0])  # the page, its frame within it
        self.assertIn("FRAME ONLY", texts[1])
        self.assertNotIn("TICKET 42", texts[1])
        self.assertEqual([t for _, t in self.display.windows()], [TITLE])
        self.wait_for(lambda: client.log_text().count("打印：打印机 receipt80，份数 1，页数 1，queued") == 2,
                      what="both prints in the log")

    def test_kiosk_printing_prints_nothing_for_a_frame_of_another_site(self):
        # 127.0.0.1 serves the client; "localhost" is another site. Its frame
        # tries both ways to the engine's print, then tells the page.
        foreign = self.server.url("/foreign").replace("127.0.0.1", "localhost")
        self.server.page("/foreign", "<meta charset='utf-8'><p>FOREIGN</p><script>"
                                     "window.print(); document.execCommand('print');"
                                     "parent.postMessage('done', '*');</script>")
        # Then the page's own window.print and a silent print: one document
        # each, in that order, so both are there when the silent one is told.
        page = TICKET + "<script>" + OUTCOMES_JS + """
          window.addEventListener('message', function () { window.print(); silent('after', {}); });
        </script><iframe src='""" + foreign + "'></iframe>"
        client = self.client("/kiosk-host", page, "--kiosk-printing")
        report = self.server.wait_report(lambda r: "outcomes" in r)
        self.assertEqual(report["outcomes"]["after"]["outcome"], "queued")
        names = sorted(self.cups.job(job_id)["job-name"] for job_id in self.cups.documents())
        self.assertEqual(names, ["app.print print-1", "window.print"])
        for path in self.cups.documents().values():
            self.assertIn("TICKET 42 小票", pdf_text(path))
        log = client.log_text()
        self.assertIn("已拒绝：无法确定哪个框架要求打印（--kiosk-printing）", log)
        self.assertEqual([t for _, t in self.display.windows()], [TITLE])

class DemoTicket(PrintTestCase):
    """The demo page's ticket button, pressed as a user would."""

    def test_the_ticket_button_prints_an_80_mm_ticket_to_the_chosen_printer(self):
        def demo(name):
            with open(os.path.join(DEMO_PAGES, name), encoding="utf-8") as f:
                return f.read()
        # The demo's own files; the test's script gives the button the
        # keyboard's focus and reports what the page shows.
        watch = "<script>" + REPORT_JS + """
          var select = document.getElementById('printer'), result = document.getElementById('print-result');
          new MutationObserver(function () { report({result: result.textContent}); })
            .observe(result, {childList: true, characterData: true, subtree: true});
          select.value = 'receipt58';
          document.getElementById('print-ticket').focus();
          report({printers: Array.prototype.map.call(select.options, function (o) { return o.value; }),
                  focused: document.activeElement.id});
        </script></body>"""
        self.server.page("/client.js", demo("client.js"), content_type="application/javascript; charset=utf-8")
        self.server.page("/callerid.js", demo("callerid.js"), content_type="application/javascript; charset=utf-8")
        self.server.page("/style.css", demo("style.css"), content_type="text/css; charset=utf-8")
        client = self.client("/client", demo("client.html").replace("</body>", watch))
        shown = self.server.wait_report(lambda r: "printers" in r)
        self.assertEqual(sorted(shown["printers"]), ["office", "receipt58", "receipt80", "stopped"])
        self.assertEqual(shown["focused"], "print-ticket")
        self.display.key(self.display.window(TITLE), "space")
        self.server.wait_report(lambda r: r.get("result") == "已送到打印机")
        [(job_id, path)] = self.cups.documents().items()
        self.assertEqual(self.job_of(job_id), ("receipt58", 1))
        width, _ = page_size_mm(path)
        self.assertAlmostEqual(width, 80, delta=0.5)
        self.assertEqual(pdf_info(path)["Pages"], "1")
        text = pdf_text(path)
        self.assertIn("结账小票", text)
        self.assertIn("合计：¥ 74.00", text)
        self.assertNotIn("来电显示", text)  # the ticket alone, not the page
        self.wait_for(lambda: "打印：打印机 receipt58，份数 1，页数 1，queued" in client.log_text(),
                      what="the ticket in the log")


if __name__ == "__main__":
    unittest.main()
