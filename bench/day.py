#!/usr/bin/env python3
"""A front-desk day, compressed, in one client: navigations, bridge round
trips, caller numbers, spreadsheet exports through the save dialog, script
dialogs, web-process crashes and network outages; every tenth of the day the
UI, web and network processes' RSS, open file descriptors and threads.

    day.py --build-dir BUILD [--scale S] [--json FILE]

--scale multiplies every count (1: 1 000 navigations, 10 000 round trips,
5 000 numbers, 100 exports, 50 dialogs, 10 crashes, 5 outages). Each count is
spread over the ten tenths; whatever a tenth gets, it does in that order,
but the crashes come first.
The service is a local page with a command channel standing in for the
vendor's client page (the demo's pages have none); it is stopped and started
again for each outage, and the error page brings the page back by itself.
"""
import argparse
import json
import math
import os
import signal
import socket
import sys
import threading
import time
import urllib.parse

HERE = os.path.dirname(os.path.realpath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
import harness  # noqa: E402
from harness import COMMANDS_JS, REPORT_JS, TITLE, Client, Display, TestServer, port_lock, wait_for  # noqa: E402

CALLER_PORT = 53526
TOTALS = {"navigations": 1000, "round trips": 10000, "numbers": 5000, "exports": 100, "dialogs": 50,
          "crashes": 10, "outages": 5}
SAVE_TITLE = "另存为"
NOTICE_TITLE = "文件下载"
# The engine reloads a dead page three times a minute at most, then shows the
# error page; crashes are spaced so that each is reloaded.
CRASH_SPACING = 21.0

# The page at /desk?n=N takes its commands at /cmd/N (the start address at
# /cmd/0), a path that answers "null" before the page can ask for it and
# again once a command's report is in: a page that replaces another never
# sees the command meant for the one before (it would run it again), and the
# page a crash reloads finds nothing to run. A command that leaves the page
# does so once its report has arrived (a navigation ends a report on its way).
DESK = "<script>" + REPORT_JS + """
var calls = 0, load = String(Math.random()), n = new URLSearchParams(location.search).get('n') || '0';
window.commandPath = '/cmd/' + n;
""" + COMMANDS_JS + """
function phoneCall(number) { calls++; }
app.startListenPNThread();  // caller ID on, as the service's page turns it on
// Round trips through the client in a row; the last one reports.
function bridge(count, token) {
  var left = count;
  app.removeMessageCallback('binding_test');  // the command channel's own, unused here
  app.setMessageCallback('binding_test', function () {
    if (--left > 0) app.sendMessage('binding_test', ['1']); else report({bridged: token});
    return true;
  });
  app.sendMessage('binding_test', ['1']);
}
commands.bridge = function (arg) { setTimeout(function () { bridge(arg[0], arg[1]); }, 0); return 'started'; };
commands.calls = function () { return calls; };
commands.go = function (where) { window.afterReport = function () { location.href = where; }; return 'going'; };
// For an outage: leaves for `where` once the service stops answering, so
// that the navigation surely fails.
commands.goWhenDown = function (where) {
  (function probe() {
    fetch(window.commandPath, {cache: 'no-store'}).then(function () { setTimeout(probe, 50); },
                                                       function () { location.href = where; });
  })();
  return 'watching';
};
commands.alert = function (token) {
  setTimeout(function () { alert('今日第' + token + '位客人'); report({alerted: token}); }, 0); return 'alerting';
};
report({loaded: load, path: location.pathname + location.search});
</script>"""
SPREADSHEET = "桌台\t金额\nA01\t84.00\n".encode("utf-16")


def status(pid):
    fields = {}
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                key, _, value = line.partition(":")
                fields[key] = value.split()
    except OSError:
        return None
    try:
        fds = len(os.listdir(f"/proc/{pid}/fd"))
    except OSError:
        fds = 0
    return {"rss_kib": int(fields["VmRSS"][0]), "fds": fds, "threads": int(fields["Threads"][0])}


def sample(client):
    """RSS, fds and threads of the UI process, its web processes (summed) and network process."""
    groups = {"ui": [client.proc.pid], "web": [], "network": []}
    for pid, name in client.children().items():
        if name and name.startswith("WebKitWebProces"):
            groups["web"].append(pid)
        elif name and name.startswith("WebKitNetwork"):
            groups["network"].append(pid)
    result = {}
    for group, pids in groups.items():
        total = {"rss_kib": 0, "fds": 0, "threads": 0}
        for pid in pids:
            for key, value in (status(pid) or {}).items():
                total[key] += value
        result[group] = total
    return result


class Refusing:
    """The service while it is down: takes each connection and drops it;
    counts the requests for `path` (the navigation that failed, then the
    error page's retries)."""

    def __init__(self, port, path):
        self.count = 0
        self.request_line = f"{path} HTTP/".encode()
        self.sock = socket.create_server(("127.0.0.1", port))
        self.sock.settimeout(0.2)
        self.stopping = False
        self.thread = threading.Thread(target=self._serve, daemon=True)
        self.thread.start()

    def _serve(self):
        while not self.stopping:
            try:
                conn, _ = self.sock.accept()
            except socket.timeout:
                continue
            with conn:
                conn.settimeout(5)
                try:
                    head = conn.recv(4096)
                except OSError:
                    head = b""
            if self.request_line in head.split(b"\r\n", 1)[0]:
                self.count += 1

    def close(self):
        self.stopping = True
        self.thread.join()
        self.sock.close()


class Day:
    def __init__(self, display, client, server):
        self.display, self.client, self.server = display, client, server
        self.seq = 0
        self.page = 0  # the n of the page shown: its commands go to /cmd/n
        self.udp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.numbers_sent = 0
        self.last_crash = 0.0
        self.export_retries = 0

    def serve(self, server):
        server.page("/desk", DESK)
        server.page("/report.xls", SPREADSHEET, content_type="application/vnd.ms-excel",
                    headers=(("Content-Disposition", 'attachment; filename="report.xls"'),))
        server.page(f"/cmd/{self.page}", "null", content_type="application/json")
        server.context = lambda: self.seen(server)
        self.server = server

    def seen(self, server):
        """For a wait that failed: the page's latest requests but its command polls."""
        with server.lock:
            latest = [r for r in server.requests if not (r["method"] == "GET" and r["path"].startswith("/cmd/"))]
        return f"page n={self.page}; the server's latest requests:\n" + "\n".join(
            f"  {r['method']} {r['path']} {r['body'][:100]!r}" for r in latest[-20:])

    def cmd(self, op, arg=None):
        """Runs a command in the page shown; then takes it away, so that the
        page a crash reloads does not run it again."""
        path = f"/cmd/{self.page}"
        result = self.server.command(op, arg, path=path)
        self.server.page(path, "null", content_type="application/json")
        return result

    def token(self):
        self.seq += 1
        return self.seq

    def next_page(self):
        """The n of a page to go to, its command path ready."""
        n = self.token()
        self.server.page(f"/cmd/{n}", "null", content_type="application/json")
        return n

    def navigate(self):
        n = self.next_page()
        self.cmd("go", f"/desk?n={n}")
        self.server.wait_report(lambda r: r.get("path") == f"/desk?n={n}")
        self.page = n

    def round_trips(self, count):
        token = self.token()
        self.cmd("bridge", [count, token])
        self.server.wait_report(lambda r: r.get("bridged") == token)

    def numbers(self, count):
        before = self.cmd("calls")
        for i in range(count):
            self.numbers_sent += 1
            self.udp.sendto(b"tel:1380000%04d" % (self.numbers_sent % 10000), ("127.0.0.1", CALLER_PORT))
            if i % 50 == 49:
                # Paced as lines deliver them, in bursts the ring holds.
                wait_for(lambda: self.cmd("calls") >= before + i + 1, what="the numbers to arrive")
        wait_for(lambda: self.cmd("calls") >= before + count, what="the numbers to arrive")

    def export(self):
        token = self.token()
        self.cmd("go", "/report.xls")
        chooser = self.display.window(SAVE_TITLE)
        self.export_retries += self.display.save_as(chooser, f"day{token}.xls")
        notice = self.display.window(NOTICE_TITLE)
        self.display.close_window(notice)
        wait_for(lambda: all(t != NOTICE_TITLE for _, t in self.display.windows()), what="the notice to close")

        def saved():
            for folder, _, names in os.walk(self.client.home):
                for name in names:
                    if name.startswith(f"day{token}") or name.startswith("report"):
                        return os.path.join(folder, name)
        os.remove(wait_for(saved, what=f"day{token}.xls saved"))

    def dialog(self):
        token = self.token()
        self.cmd("alert", token)
        box = self.display.window("提示")
        self.display.key(box, "Return")
        self.server.wait_report(lambda r: r.get("alerted") == token)

    def crash(self):
        wait = self.last_crash + CRASH_SPACING - time.monotonic()
        if wait > 0:
            time.sleep(wait)  # the engine's own limit on reloads, not a wait for an event
        with self.server.lock:
            self.server.reports.clear()
        for pid in self.client.web_processes():
            os.kill(pid, signal.SIGKILL)
        self.last_crash = time.monotonic()
        # The engine reloads the start address.
        loaded = self.server.wait_report(lambda r: r.get("loaded"))
        self.page = int(urllib.parse.parse_qs(urllib.parse.urlsplit(loaded["path"]).query).get("n", ["0"])[0])

    def outage(self):
        port = self.server.port
        n = self.token()
        where = f"/desk?n={n}"
        self.cmd("goWhenDown", where)
        self.server.close()
        down = Refusing(port, where)
        # The navigation fails into the error page, which retries: twice refused.
        wait_for(lambda: down.count >= 3, what="the error page's retries")
        down.close()
        self.page = n
        server = TestServer(port)
        self.serve(server)
        server.wait_report(lambda r: r.get("path") == where)


def share(total, k, slices):
    return round(total * (k + 1) / slices) - round(total * k / slices)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build-dir", required=True)
    parser.add_argument("--scale", type=float, default=1.0)
    parser.add_argument("--json", help="also write the samples to this file")
    args = parser.parse_args()
    os.environ["QUORVEL_BUILD_DIR"] = os.path.abspath(args.build_dir)
    harness.BUILD_DIR = os.path.abspath(args.build_dir)
    totals = {k: max(1, math.ceil(v * args.scale)) for k, v in TOTALS.items()}
    print("the day: " + ", ".join(f"{v} {k}" for k, v in totals.items()), flush=True)

    with port_lock(CALLER_PORT):
        display = Display()
        server = TestServer()
        client = Client(display, ["--url=" + server.url("/desk")])
        day = Day(display, client, server)
        day.serve(server)
        started = time.monotonic()
        try:
            # The outage step retries fast: a compressed day, not a slow service.
            client.start(QUORVEL_ERROR_RETRY_MS="500")
            display.window(TITLE)
            server.wait_report(lambda r: r.get("loaded"))
            samples = [{"percent": 0, "seconds": 0.0, **sample(client)}]
            for k in range(10):
                # A killed web process first: the one sampled at the end of
                # the tenth has lived through the rest of it.
                for _ in range(share(totals["crashes"], k, 10)):
                    day.crash()
                for _ in range(share(totals["navigations"], k, 10)):
                    day.navigate()
                left = share(totals["round trips"], k, 10)
                while left > 0:
                    day.round_trips(min(left, 1000))
                    left -= 1000
                day.numbers(share(totals["numbers"], k, 10))
                for _ in range(share(totals["exports"], k, 10)):
                    day.export()
                for _ in range(share(totals["dialogs"], k, 10)):
                    day.dialog()
                for _ in range(share(totals["outages"], k, 10)):
                    day.outage()
                samples.append({"percent": (k + 1) * 10, "seconds": round(time.monotonic() - started, 1),
                                **sample(client)})
                print(f"{(k + 1) * 10:3d} %  {samples[-1]['seconds']:7.1f} s  " + "  ".join(
                    f"{g} {s['rss_kib'] / 1024:.0f} MiB {s['fds']} fds {s['threads']} thr"
                    for g, s in samples[-1].items() if isinstance(s, dict)), flush=True)
        finally:
            client.stop()
            day.server.close()
            display.close()

    print_table(samples)
    print(f"save dialog answered again: {day.export_retries} times in {totals['exports']} exports")
    if args.json:
        with open(args.json, "w") as f:
            json.dump({"totals": totals, "samples": samples, "export_retries": day.export_retries}, f, indent=1)


def print_table(samples):
    print()
    print(f"{'process':<8} {'figure':<8} {'start':>9} {'10 %':>9} {'end':>9} {'peak':>9} {'after 10 %':>11}")
    for group in ("ui", "web", "network"):
        for key, unit in (("rss_kib", "MiB"), ("fds", ""), ("threads", "")):
            values = [s[group][key] for s in samples]
            scale = 1024 if unit else 1

            def fmt(v):
                return f"{v / scale:.1f}" if unit else str(v)
            base = values[1] if len(values) > 1 else values[0]
            growth = ((values[-1] - base) / base * 100) if base else 0.0
            label = "RSS MiB" if unit else key
            print(f"{group:<8} {label:<8} {fmt(values[0]):>9} {fmt(base):>9} {fmt(values[-1]):>9} "
                  f"{fmt(max(values)):>9} {growth:>+10.1f}%")


if __name__ == "__main__":
    main()
