#!/usr/bin/env python3
"""Caller-ID benchmark: UDP datagram sent -> the page's phoneCall running.

Runs the real client under Xvfb on a local page that switches caller-ID
capture on and defines phoneCall, and sends "tel:<number>" datagrams to
127.0.0.1:53526. Three figures, in one run:

  * latency: from just before sendto() to the first statement of phoneCall
    (median and p99, datagrams spaced out so none waits for another),
  * the highest rate, stepped up, at which every number arrives exactly once,
  * the reference: a UDP round trip between two Python sockets on 127.0.0.1
    (an echo in a child process), with the same spacing.

How latency is measured: the page is cross-origin isolated, which gives it a
20 us clock. phoneCall stamps performance.now() and keeps the stamp; the page
sends nothing until a flush datagram asks for the batch, so reporting never
overlaps the measured path. Page times are mapped onto the benchmark's
CLOCK_MONOTONIC through performance.timeOrigin (the engine's wall-clock reading
of its monotonic origin); the mapping is checked against server-side stamps of
XHR pings, and the bound that check gives is printed.

Python standard library only.
"""
import argparse
import fcntl
import http.server
import json
import os
import random
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.realpath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
from harness import Display, reply, serve_http, spawn, stop_tree  # noqa: E402

PORT = 53526
ADDRESS = ("127.0.0.1", PORT)
PINGS = 200

# Numbers: "1" + 10 digits are measured, "9" + 10 digits ask for the batch,
# "8" + 10 digits switch the busy page on (last digit 1) or off.
PAGE = """<!DOCTYPE html><meta charset="utf-8"><title>caller-ID bench</title><script>
var got = [], batch = 0, busyTimer = null;
function setBusy(on, busyMs, periodMs) {
  if (busyTimer !== null) clearInterval(busyTimer);
  busyTimer = null;
  if (!on) return;
  busyTimer = setInterval(function () {
    var end = performance.now() + busyMs;
    while (performance.now() < end) {}
  }, periodMs);
}
function post(path, value) {
  var x = new XMLHttpRequest();
  x.open('POST', path, true);
  x.send(JSON.stringify(value));
  return x;
}
function phoneCall(number) {
  var t = performance.now();
  if (number.charAt(0) === '8') {
    setBusy(number.charAt(10) === '1', %d, %d);
    return;
  }
  if (number.charAt(0) === '9') {
    post('/report', {seq: ++batch, flush: number, got: got});
    got = [];
    return;
  }
  got.push(number, t);
}
var pings = [];
function ping() {
  if (pings.length === %d) {
    var started = app.startListenPNThread();
    post('/report', {seq: 0, started: started, isolated: self.crossOriginIsolated,
                     timeOrigin: performance.timeOrigin, pings: pings});
    return;
  }
  var a = performance.now();
  var x = post('/sync', pings.length);
  x.onload = function () { pings.push([a, performance.now()]); ping(); };
}
ping();
</script>"""

ECHO = """
import socket, sys
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind(("127.0.0.1", 0))
print(s.getsockname()[1], flush=True)
while True:
    data, peer = s.recvfrom(2048)
    s.sendto(data, peer)
"""


class BenchServer:
    """Serves the page, stamps /sync pings on arrival, collects /report batches by sequence."""

    def __init__(self, page):
        self.cond = threading.Condition()
        self.reports = {}
        self.sync_stamps = []
        server = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def do_GET(self):
                # Cross-origin isolation: the page's clock gets 20 us steps, not 1 ms.
                reply(self, 200, page, headers=(("Cross-Origin-Opener-Policy", "same-origin"),
                                                ("Cross-Origin-Embedder-Policy", "require-corp")))

            def do_POST(self):
                now = time.monotonic()
                body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
                if self.path == "/sync":
                    with server.cond:
                        server.sync_stamps.append((int(body), now))
                elif self.path == "/report":
                    report = json.loads(body.decode("utf-8"))
                    with server.cond:
                        server.reports[report["seq"]] = report
                        server.cond.notify_all()
                reply(self, 204)

        self.httpd = serve_http(Handler)
        self.port = self.httpd.server_address[1]

    def wait(self, predicate, timeout):
        with self.cond:
            return self.cond.wait_for(lambda: predicate(self.reports), timeout)

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()


def port_bound():
    with open("/proc/net/udp") as f:
        next(f)
        return any(int(line.split()[1].rsplit(":", 1)[1], 16) == PORT for line in f)


def socket_drops():
    """Datagrams the kernel dropped for the listener's socket (its queue was full)."""
    with open("/proc/net/udp") as f:
        next(f)
        for line in f:
            fields = line.split()
            if int(fields[1].rsplit(":", 1)[1], 16) == PORT:
                return int(fields[-1])
    return 0


def pause_until(due):
    """Sleeps, then spins the last stretch: sleep alone overshoots by ~0.1 ms."""
    while True:
        ahead = due - time.monotonic()
        if ahead <= 0:
            return
        if ahead > 0.0003:
            time.sleep(ahead - 0.0002)


def percentile(values, p):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(round(p / 100 * (len(ordered) - 1))))]


class Bench:
    def __init__(self, server, sock):
        self.server = server
        self.sock = sock
        self.next_id = 0
        self.next_flush = 0
        self.last_seq = 0

    def number(self):
        self.next_id += 1
        return f"1{self.next_id:010d}"

    def flush(self):
        """Asks the page for everything it received since the last flush: {number: page ms}.

        The flush datagram takes the path of the numbers sent before it, which
        keeps their order (the socket's queue, the ring, the scripts run one
        after another), so its batch holds every one of them that was not lost."""
        for _ in range(5):
            self.next_flush += 1
            flush = f"9{self.next_flush:010d}"
            self.sock.sendto(b"tel:" + flush.encode(), ADDRESS)
            if self.server.wait(lambda r: any(v.get("flush") == flush for v in r.values()), 10):
                break
        else:
            raise RuntimeError("the page answered none of 5 flush datagrams")
        with self.server.cond:
            seq = next(s for s, v in self.server.reports.items() if v.get("flush") == flush)
        # Batches are separate requests and may overtake one another.
        if not self.server.wait(lambda r: all(s in r for s in range(self.last_seq + 1, seq + 1)), 10):
            raise RuntimeError("a batch report went missing")
        received = []
        with self.server.cond:
            for s in range(self.last_seq + 1, seq + 1):
                received.extend(self.server.reports.pop(s)["got"])
        self.last_seq = seq
        return list(zip(received[0::2], received[1::2]))

    def send_spaced(self, count, interval):
        """count numbers, interval apart plus up to half an interval of jitter: {number: send time}."""
        sent = {}
        due = time.monotonic() + 0.01
        for _ in range(count):
            number = self.number()
            payload = b"tel:" + number.encode()
            pause_until(due)
            sent[number] = time.monotonic()
            self.sock.sendto(payload, ADDRESS)
            due += interval * (1 + random.random() / 2)
        return sent

    def send_at_rate(self, count, rate):
        """count numbers at rate: ({number: send time}, the rate achieved)."""
        sent = {}
        start = time.monotonic() + 0.01
        for k in range(count):
            number = self.number()
            pause_until(start + k / rate)
            sent[number] = time.monotonic()
            self.sock.sendto(b"tel:" + number.encode(), ADDRESS)
        elapsed = time.monotonic() - start
        return sent, count / elapsed if elapsed > 0 else float("inf")

    def set_busy(self, on):
        """Switches the page's busy timer on or off; returns once the page has
        switched it (a flush after the switch is answered only after it ran)."""
        self.sock.sendto(b"tel:8" + (b"0" * 9) + (b"1" if on else b"0"), ADDRESS)
        self.flush()


def hold_port_lock():
    """Takes the lock every test and benchmark that binds the caller-ID port
    takes first, in every build tree on this machine, and holds it until this
    process ends."""
    path = os.path.join(os.environ.get("TMPDIR") or "/tmp", f"quorvel-udp-{PORT}.lock")
    fd = os.open(path, os.O_RDWR | os.O_CREAT, 0o666)
    try:
        fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
    except BlockingIOError:
        print(f"waiting for {path}: a test or benchmark is using UDP port {PORT}", flush=True)
        fcntl.flock(fd, fcntl.LOCK_EX)
    return fd


def loopback_round_trips(count, interval):
    echo = spawn([sys.executable, "-c", ECHO], stdout=subprocess.PIPE, text=True)
    try:
        port = int(echo.stdout.readline())
        with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
            s.settimeout(2)
            s.connect(("127.0.0.1", port))
            payload = b"tel:" + b"1" * 11
            for _ in range(50):  # warm-up
                s.send(payload)
                s.recv(64)
            rtts = []
            due = time.monotonic() + 0.01
            for _ in range(count):
                pause_until(due)
                t0 = time.monotonic()
                s.send(payload)
                s.recv(64)
                rtts.append(time.monotonic() - t0)
                due += interval * (1 + random.random() / 2)
            return rtts
    finally:
        stop_tree(echo)
        echo.stdout.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build-dir", required=True, help="build tree holding quorvel-client")
    parser.add_argument("--count", type=int, default=2000, help="measured datagrams for latency (default 2000)")
    parser.add_argument("--warmup", type=int, default=200, help="uncounted datagrams first (default 200)")
    parser.add_argument("--interval-ms", type=float, default=4.0,
                        help="spacing of latency datagrams, plus up to half of it at random (default 4)")
    parser.add_argument("--step-seconds", type=float, default=3.0, help="length of each rate step (default 3)")
    parser.add_argument("--rates", default="500,1000,2000,3000,5000,7500,10000,15000,20000,30000,50000,75000,100000",
                        help="rate steps in datagrams/s, rising; stepping ends once a step loses over half")
    parser.add_argument("--sustained-rate", type=int, default=1000,
                        help="datagrams/s of the sustained step on a busy page (default 1000)")
    parser.add_argument("--sustained-seconds", type=float, default=10.0, help="its length (default 10)")
    parser.add_argument("--busy-ms", type=int, default=20, help="the page is busy this long ... (default 20)")
    parser.add_argument("--busy-period-ms", type=int, default=100, help="... in every this many ms (default 100)")
    parser.add_argument("--json", help="also write the figures to this file")
    parser.add_argument("--smoke", action="store_true",
                        help="a tiny run that only shows the benchmark still works (20 datagrams, 0.2 s sustained,"
                             " one rate step); its figures mean nothing")
    args = parser.parse_args()
    if args.smoke:
        args.count, args.warmup = 20, 5
        args.sustained_seconds = 0.2
        args.rates, args.step_seconds = "1000", 0.2
    elif args.count < 1000:
        parser.error("--count must be at least 1000")
    rates = [int(r) for r in args.rates.split(",")]

    build = os.path.abspath(args.build_dir)
    for name in ("quorvel-client", "libquorvel-renderer.so", "codesign/libquorvel-codesign.so"):
        if not os.path.exists(os.path.join(build, name)):
            parser.error(f"missing {os.path.join(build, name)}: build quorvel-client")
    hold_port_lock()
    if port_bound():
        sys.exit(f"UDP port {PORT} is in use; stop whatever holds it (ss -ulpn | grep {PORT})")

    page = PAGE % (args.busy_ms, args.busy_period_ms, PINGS)
    workdir = tempfile.mkdtemp(prefix="quorvel-bench-callerid-")
    app = os.path.join(workdir, "app")
    os.makedirs(os.path.join(app, "log"))  # the client logs beside its binary
    for name in ("quorvel-client", "libquorvel-renderer.so", "codesign/libquorvel-codesign.so"):
        os.makedirs(os.path.dirname(os.path.join(app, name)), exist_ok=True)
        shutil.copy2(os.path.join(build, name), os.path.join(app, name))
    home = os.path.join(workdir, "home")
    os.makedirs(home)

    display = Display()
    server = BenchServer(page)
    output = open(os.path.join(workdir, "output.txt"), "w")
    proc = spawn([os.path.join(app, "quorvel-client"), f"--url=http://127.0.0.1:{server.port}/page"],
                 env=display.env(HOME=home, XDG_RUNTIME_DIR=home), cwd=home, stdout=output, stderr=subprocess.STDOUT)
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    results = {}
    try:
        if not server.wait(lambda r: 0 in r, 60):
            raise RuntimeError("the page did not report within 60 s")
        # The engine's wall-clock reading of its origin, moved onto CLOCK_MONOTONIC.
        wall_minus_mono = statistics.median(time.time() - time.monotonic() for _ in range(9))
        with server.cond:
            ready = server.reports.pop(0)
        if not ready["started"] or not ready["isolated"]:
            raise RuntimeError(f"page not ready for measuring: {ready}")
        origin = ready["timeOrigin"] / 1000 - wall_minus_mono

        def mono(page_ms):
            return origin + page_ms / 1000

        # Each ping's server stamp must fall inside the page's [send, reply]:
        # that bounds the mapping's error.
        with server.cond:
            stamps = dict(server.sync_stamps)
        lo = max(stamps[i] - mono(b) for i, (a, b) in enumerate(ready["pings"]))
        hi = min(stamps[i] - mono(a) for i, (a, b) in enumerate(ready["pings"]))
        deadline = time.monotonic() + 10
        while not port_bound():
            if time.monotonic() > deadline:
                raise RuntimeError("the client did not bind the caller-ID port")
            time.sleep(0.05)

        bench = Bench(server, sock)
        interval = args.interval_ms / 1000
        bench.send_spaced(args.warmup, interval)
        bench.flush()
        sent = bench.send_spaced(args.count, interval)
        received = bench.flush()
        latencies = [mono(t) - sent[n] for n, t in received if n in sent]
        lost = len(sent) - len({n for n, _ in received})
        print(f"latency: {len(latencies)} of {len(sent)} numbers arrived", flush=True)

        rtts = loopback_round_trips(args.count, interval)

        # The goal's case: a sustained rate while the page's main thread is
        # busy part of every period.
        bench.set_busy(True)
        drops_before = socket_drops()
        count = int(args.sustained_rate * args.sustained_seconds)
        sent_times, achieved = bench.send_at_rate(count, args.sustained_rate)
        got = bench.flush()
        bench.set_busy(False)
        bench.flush()
        numbers = [n for n, _ in got if n in sent_times]
        ordered = all(a < b for a, b in zip(numbers, numbers[1:]))
        sustained = {"rate": args.sustained_rate, "achieved": achieved, "seconds": args.sustained_seconds,
                     "busy_ms": args.busy_ms, "busy_period_ms": args.busy_period_ms, "sent": count,
                     "lost": len(set(sent_times) - set(numbers)), "duplicates": len(numbers) - len(set(numbers)),
                     "unexpected": len({n for n, _ in got} - set(sent_times)), "in_order": ordered,
                     "kernel_drops": socket_drops() - drops_before,
                     "latency_s": [mono(t) - sent_times[n] for n, t in got if n in sent_times]}
        print(f"sustained {args.sustained_rate}/s for {args.sustained_seconds:g} s on a busy page: {count} sent, "
              f"{sustained['lost']} lost ({sustained['kernel_drops']} of them dropped by the kernel's socket queue), "
              f"{sustained['duplicates']} twice, {sustained['unexpected']} unexpected, "
              f"{'in order' if ordered else 'OUT OF ORDER'}", flush=True)
        if sustained["unexpected"]:
            print(f"    unexpected: {sorted({n for n, _ in got} - set(sent_times))[:5]}; "
                  f"sent {min(sent_times)}..{max(sent_times)}", flush=True)

        steps = []
        for rate in rates:
            count = max(500, int(rate * args.step_seconds))
            drops_before = socket_drops()
            sent_set, achieved = bench.send_at_rate(count, rate)
            got = [n for n, _ in bench.flush()]
            step = {"rate": rate, "achieved": achieved, "sent": count, "lost": len(set(sent_set) - set(got)),
                    "kernel_drops": socket_drops() - drops_before,
                    "duplicates": len(got) - len(set(got)), "unexpected": len(set(got) - set(sent_set))}
            steps.append(step)
            print(f"  step {rate:>6}/s (sent at {achieved:8.0f}/s): {count} sent, {step['lost']} lost "
                  f"({step['kernel_drops']} by the kernel), "
                  f"{step['duplicates']} twice, {step['unexpected']} unexpected", flush=True)
            if step["duplicates"] or step["unexpected"]:
                seen = set()
                twice = [n for n in got if n in seen or seen.add(n)]
                print(f"    twice: {twice[:5]} unexpected: {sorted(set(got) - set(sent_set))[:5]}; "
                      f"sent {min(sent_set)}..{max(sent_set)}", flush=True)
            if step["lost"] > count / 2:
                break
        if proc.poll() is not None:
            raise RuntimeError(f"the client exited with {proc.returncode}")
        results = {"latency_s": latencies, "latency_lost": lost, "loopback_rtt_s": rtts, "steps": steps,
                   "sustained_busy": sustained,
                   "mapping_error_bound_s": [lo, hi]}
    finally:
        sock.close()
        stop_tree(proc)
        output.close()
        server.close()
        display.close()
        shutil.rmtree(workdir, ignore_errors=True)

    print_table(results, args)
    if args.json:
        with open(args.json, "w") as f:
            json.dump(results, f, indent=1)
    return 0


def print_table(r, args):
    lat = [v * 1000 for v in r["latency_s"]]
    rtt = [v * 1000 for v in r["loopback_rtt_s"]]
    lo, hi = (v * 1000 for v in r["mapping_error_bound_s"])
    print()
    print(f"Caller-ID benchmark: {len(lat)} datagrams, ~{args.interval_ms:g} ms apart (+0-50% jitter),"
          f" after {args.warmup} uncounted; /dev/dri {'present' if os.path.exists('/dev/dri') else 'absent'};"
          f" {os.cpu_count()} CPUs")
    print(f"page clock mapped onto CLOCK_MONOTONIC; ping check bounds its error to [{lo:+.3f}, {hi:+.3f}] ms")
    print()
    header = f"{'path':<40} {'samples':>7} {'min':>9} {'median':>9} {'p99':>9}  unit"
    print(header)
    print("-" * len(header))
    print(f"{'client: sendto -> phoneCall runs':<40} {len(lat):7d} {min(lat):9.3f} {statistics.median(lat):9.3f}"
          f" {percentile(lat, 99):9.3f}  ms")
    print(f"{'loopback UDP round trip (Python echo)':<40} {len(rtt):7d} {min(rtt):9.3f} {statistics.median(rtt):9.3f}"
          f" {percentile(rtt, 99):9.3f}  ms")
    print(f"{'ratio client / loopback':<40} {'':>7} {'':>9} {statistics.median(lat) / statistics.median(rtt):8.1f}x"
          f" {percentile(lat, 99) / percentile(rtt, 99):8.1f}x")
    if r["latency_lost"]:
        print(f"({r['latency_lost']} latency datagrams lost)")
    b = r["sustained_busy"]
    blat = [v * 1000 for v in b["latency_s"]] or [float("nan")]
    print()
    print(f"sustained {b['rate']}/s (sent at {b['achieved']:.0f}/s) for {b['seconds']:g} s, page busy {b['busy_ms']} ms"
          f" in every {b['busy_period_ms']} ms:")
    print(f"  {b['sent']} sent, {b['lost']} lost ({b['kernel_drops']} dropped by the kernel's socket queue),"
          f" {b['duplicates']} twice, {b['unexpected']} unexpected, "
          f"{'in order' if b['in_order'] else 'OUT OF ORDER'}; sendto -> phoneCall median "
          f"{statistics.median(blat):.3f} ms, p99 {percentile(blat, 99):.3f} ms (the busy page holds numbers back)")
    verdict = "met" if not (b["lost"] or b["duplicates"] or b["unexpected"]) and b["in_order"] else "NOT met"
    print(f"  every number exactly once, in order: {verdict}")
    print()
    print(f"rate steps, {args.step_seconds:g} s each:")
    print(f"  {'rate/s':>8} {'sent at/s':>10} {'sent':>7} {'lost':>7} {'kernel':>7} {'twice':>6} {'unexpected':>10}")
    for s in r["steps"]:
        print(f"  {s['rate']:8d} {s['achieved']:10.0f} {s['sent']:7d} {s['lost']:7d} {s['kernel_drops']:7d}"
              f" {s['duplicates']:6d} {s['unexpected']:10d}")
    print("  (kernel: of the lost, dropped because the socket's receive queue was full)")
    clean = []
    for s in r["steps"]:
        if s["lost"] or s["duplicates"] or s["unexpected"]:
            break
        clean.append(s)
    best = f"{clean[-1]['rate']} datagrams/s" if clean else "none (the first step already lost numbers)"
    print(f"highest sustained rate, every number exactly once in it and every slower step: {best}")
    if len(clean) == len(r["steps"]) and r["steps"][-1]["lost"] <= r["steps"][-1]["sent"] / 2:
        print("  no step lost a number; raise --rates to find the limit")

if __name__ == "__main__":
    sys.exit(main())
