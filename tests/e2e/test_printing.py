"""Printing from pages in the real client, against a print service of the test's own."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.realpath(__file__)))
from harness import REPORT_JS, ClientTestCase  # noqa: E402
from print_service import PrintService, page_size_mm, pdf_info, pdf_text  # noqa: E402

TICKET = """<meta charset='utf-8'>
<style>body { margin: 0; font: 12px sans-serif } @media print { .screen-only { display: none } }</style>
<p>TICKET 42 小票</p><p>Noodles x2</p><p class='screen-only'>NOT ON PAPER</p>
"""

# Collects app.print outcomes by token and reports them once `expected` have come.
OUTCOMES_JS = REPORT_JS + """
var outcomes = {}, tokens = {}, expected = 0, extra = {};
app.setMessageCallback('app.print', function (name, args) {
  outcomes[args[0]] = {outcome: args[1], reason: args[2]};
  if (Object.keys(outcomes).length === expected) {
    var named = {};
    for (var k in tokens) named[k] = outcomes[tokens[k]];
    report({outcomes: named, extra: extra});
  }
  return true;
});
function print(label, options) { expected++; tokens[label] = app.print(options); }
function throws(f) { try { f(); return false; } catch (e) { return true; } }
"""


class Printing(ClientTestCase):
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
        """The job's queue and copies, and its document's path."""
        attributes = self.cups.job(job_id)
        return attributes["job-printer-uri"].rsplit("/", 1)[-1], int(attributes["copies"])

    def test_silent_prints_reach_their_queue_failures_print_nothing(self):
        page = TICKET + "<script>" + OUTCOMES_JS + """
          extra.printers = app.getPrinters();
          extra.bad = [null, 5, 'receipt80', {printer: ''}, {printer: 7}, {printer: 'a b'},
                       {copies: 0}, {copies: 100}, {copies: 1.5}, {copies: '2'}, {paperWidthMm: 5},
                       {paperWidthMm: 'wide'}, {paperWidthMm: NaN}].map(function (o) {
            return throws(function () { app.print(o); });
          });
          print('default', undefined);
          print('named', {printer: 'office', copies: 3});
          print('roll', {printer: 'receipt58', paperWidthMm: 58});
          print('unknown', {printer: 'nowhere'});
          print('stopped', {printer: 'stopped'});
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
          print('roll', {paperWidthMm: 80, copies: 2});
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
        self.server.page("/foreign", "<meta charset='utf-8'><script>" + REPORT_JS + """
          function throws(f) { try { f(); return false; } catch (e) { return true; } }
          var seen = {print: throws(function () { app.print(); }),
                      list: throws(function () { app.getPrinters(); })};
          // The message the bridge would send, sent as a page message.
          app.sendMessage('ClientRenderer.Print', ['forged', '', 1, 0]);
          parent.postMessage(seen, '*');
        </script>""")
        page = TICKET + "<script>" + OUTCOMES_JS + """
          window.addEventListener('message', function (e) {
            extra.foreign = e.data;
            // After the frame's attempts, the page's own print: the one that arrives.
            print('own', {});
          });
        </script><iframe src='""" + foreign + "'></iframe>"
        client = self.client("/host", page)
        report = self.server.wait_report(lambda r: "outcomes" in r)
        self.assertEqual(report["extra"]["foreign"], {"print": True, "list": True})
        self.assertEqual(report["outcomes"]["own"]["outcome"], "queued")
        self.wait_for(lambda: len(self.cups.documents()) == 1, what="the page's own job")
        [(job_id, path)] = self.cups.documents().items()
        self.assertIn("TICKET 42", pdf_text(path))
        log = client.log_text()
        self.assertIn("已拒绝：不是服务的页面要求打印（http://localhost:", log)
        self.assertEqual(log.count("打印：打印机 "), 1)


if __name__ == "__main__":
    unittest.main()
