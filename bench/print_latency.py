#!/usr/bin/env python3
"""Silent printing: time from app.print to the job completed by the print service.

Runs a CUPS scheduler of its own (tests/e2e/print_service.py) and the client
on a one-page ticket. Each round the page tells this script it is about to
call app.print (a request to /go, which starts the clock), prints, and then
asks for /next, answered once the print service reports the job completed.
The reference is `lp` of the very document the client handed over, timed the
same way in the same run. Prints the medians and their ratio.

    print_latency.py --build-dir BUILD [--rounds N]
"""
import argparse
import os
import statistics
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.realpath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
import harness  # noqa: E402
from harness import Client, Display, reply, serve_http, wait_for  # noqa: E402
from print_service import PrintService  # noqa: E402

TICKET = """<meta charset='utf-8'><style>body { margin: 0; font: 12px sans-serif }</style>
<p>TICKET 小票</p><p>Noodles x2 ¥ 24.00</p><script>
var rounds = %d, round = 0;
function get(path) { var x = new XMLHttpRequest(); x.open('GET', path, false); x.send(); }
app.setMessageCallback('app.print', function (name, args) {
  setTimeout(function () { get('/next?' + round); if (++round < rounds) go(); }, 0);
  return true;
});
function go() { get('/go?' + round); app.print({paperWidthMm: 80}); }
go();
</script>"""


def completed(cups, job_id):
    """Waits for the job to be completed; the moment it was seen so."""
    wait_for(lambda: cups.job_state(job_id) == "completed", what=f"job {job_id} to complete")
    return time.monotonic()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build-dir", required=True)
    parser.add_argument("--rounds", type=int, default=10)
    args = parser.parse_args()
    harness.BUILD_DIR = args.build_dir

    cups = PrintService()
    display = Display()
    httpd = None
    try:
        cups.add_queue("receipt80", "Front desk 80 mm", default=True)
        started = {}
        client_times = []
        done = threading.Event()

        class Handler(harness.http.server.BaseHTTPRequestHandler):
            def log_message(self, *a):
                pass

            def do_GET(self):
                path, _, query = self.path.partition("?")
                if path == "/ticket":
                    return reply(self, 200, (TICKET % args.rounds).encode(), "text/html; charset=utf-8")
                if path == "/go":
                    started[int(query)] = time.monotonic()
                elif path == "/next":
                    i = int(query)
                    # Jobs are numbered from 1 in a fresh scheduler, one per round.
                    client_times.append(completed(cups, i + 1) - started[i])
                    if len(client_times) == args.rounds:
                        done.set()
                reply(self, 200, b"", "text/plain")

        httpd = serve_http(Handler)
        client = Client(display, [f"--url=http://127.0.0.1:{httpd.server_port}/ticket"])
        client.start(**cups.client_env())
        wait_for(done.is_set, what="the client's rounds")
        client.stop()

        document = cups.documents()[1]
        lp_times = []
        for _ in range(args.rounds):
            start = time.monotonic()
            out = subprocess.run(["lp", "-d", "receipt80", document], env=cups.env(), capture_output=True,
                                 text=True, check=True).stdout
            job_id = int(out.split("receipt80-")[1].split()[0])
            lp_times.append(completed(cups, job_id) - start)
    finally:
        if httpd:
            httpd.shutdown()
        display.close()
        cups.close()

    client_ms = statistics.median(client_times) * 1000
    lp_ms = statistics.median(lp_times) * 1000
    print(f"one-page 80 mm ticket to job completed, {args.rounds} rounds (median)")
    print(f"  app.print   {client_ms:8.1f} ms")
    print(f"  lp          {lp_ms:8.1f} ms")
    print(f"  app.print / lp {client_ms / lp_ms:8.2f}")


if __name__ == "__main__":
    main()
