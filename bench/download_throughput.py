#!/usr/bin/env python3
"""Download benchmark: an upgrade package over loopback, the client against
curl writing to a file, and against the engine alone.

A local server streams a package of --size MiB (default 1024) from memory.
Rounds rotate who goes first. Each round:

  * curl -o FILE fetches it; the time runs from the server seeing the request
    to curl's exit;
  * the bare WebKit download program (bare_download.cc, --bare) fetches it
    the same way: what the engine's download path costs by itself;
  * a private copy of the client, on a page that waits for the benchmark's
    word, fetches it as an upgrade package (saved without a dialog into
    Documents/Downloads, progress dialog shown); the time runs from the
    server seeing the request to the client's log line that the package is
    complete (written where ID_UPGRADE_INSTALL is posted).

Files go to the same file system (the temporary folder) and are deleted after
each run. The client's memory: the resident size of its whole process tree
(UI, web and network processes) sampled every 50 ms during the download,
against its median over the 2 s before the download starts. An
uncounted first start with a tiny download builds GStreamer's plugin
registry, which every measured client finds in its HOME, so no scanner
process runs meanwhile.

Prints throughput per program (median over the rounds), their ratio, and the
peak growth of the client's memory. Python standard library only.
"""
import argparse
import http.server
import glob
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
import harness  # noqa: E402
from harness import Display, process_tree, reply, serve_http, status_kib, wait_for  # noqa: E402

MIB = 1024 * 1024
BLOCK = bytes(range(256)) * (MIB // 256)

PAGE = """<!DOCTYPE html><meta charset="utf-8"><title>bench</title><p>download bench</p>
<script>
function poll() {
  var x = new XMLHttpRequest();
  x.open('GET', '/go', true);
  x.onloadend = function () {
    if (x.responseText !== 'wait') location.href = x.responseText;
    else setTimeout(poll, 50);
  };
  x.send();
}
poll();
</script>"""


class BenchServer:
    def __init__(self, size_mib):
        self.size_mib = size_mib
        self.go = None  # where the page goes, once it may
        self.requests = []  # (path, monotonic time the request arrived)
        self.lock = threading.Lock()
        server = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def do_GET(self):
                path = self.path.split("?", 1)[0]
                with server.lock:
                    server.requests.append((path, time.monotonic()))
                if path == "/setup.exe":
                    self.send_response(200)
                    self.send_header("Content-Type", "application/octet-stream")
                    self.send_header("Content-Length", str(server.size_mib * MIB))
                    self.end_headers()
                    try:
                        for _ in range(server.size_mib):
                            self.wfile.write(BLOCK)
                    except OSError:
                        pass
                elif path == "/warm.exe":
                    reply(self, 200, b"MZ", "application/octet-stream")
                elif path == "/go":
                    reply(self, 200, server.go or "wait", "text/plain")
                elif path.startswith("/page"):
                    reply(self, 200, PAGE)
                else:
                    self.send_error(404)

        self.httpd = serve_http(Handler)
        self.port = self.httpd.server_address[1]

    def url(self, path):
        return f"http://127.0.0.1:{self.port}{path}"

    def arrival(self, path, after):
        with self.lock:
            return next((t for p, t in self.requests if p == path and t >= after), None)

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()


def run_curl(server, folder):
    target = os.path.join(folder, "curl-setup.exe")
    start = time.monotonic()
    subprocess.run(["curl", "-s", "-S", "-o", target, server.url("/setup.exe")], check=True)
    end = time.monotonic()
    size = os.path.getsize(target)
    os.remove(target)
    return size, end - server.arrival("/setup.exe", start)


def run_bare(server, display, bare, folder):
    target = os.path.join(folder, "bare-setup.exe")
    start = time.monotonic()
    subprocess.run([bare, server.url("/setup.exe"), target], env=display.env(), check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    end = time.monotonic()
    size = os.path.getsize(target)
    os.remove(target)
    return size, end - server.arrival("/setup.exe", start)


def tree_rss(root):
    """KiB resident per process name over root and its descendants."""
    by_name = {}
    for pid in process_tree(root):
        try:
            with open(f"/proc/{pid}/comm") as f:
                name = f.read().strip()
        except OSError:
            continue
        by_name[name] = by_name.get(name, 0) + status_kib(pid)
    return by_name


GST_CACHE = os.path.join(".cache", "gstreamer-1.0")


def saved_size(path):
    """The size of the package the client saved at path. Right after saying
    it is complete the client checks its signature, and renames the refused
    package (this one is not signed) to path + ".untrusted", at any moment
    after the line. The rename is atomic, so looking at path first finds one
    of the two."""
    try:
        return os.path.getsize(path)
    except FileNotFoundError:
        return os.path.getsize(path + ".untrusted")


def run_client(server, display, timeout, registry):
    server.go = None
    client = harness.Client(display, ["--url=" + server.url("/page")])
    shutil.copytree(registry, os.path.join(client.home, GST_CACHE))
    started = time.monotonic()
    client.start()
    try:
        wait_for(lambda: server.arrival("/go", started), timeout=60, what="the page")
        # The median over 2 s once the page runs: the baseline (a sample may
        # miss a process that /proc shows only half-way).
        samples, until = [], time.monotonic() + 2
        while time.monotonic() < until:
            samples.append(sum(tree_rss(client.proc.pid).values()))
            time.sleep(0.05)
        baseline = statistics.median(samples)
        start = time.monotonic()
        server.go = "/setup.exe"
        path = os.path.join(client.home, "Documents", "Downloads", "setup.exe")
        line = f"升级包已下载：{path}\n"
        peak, at_peak = baseline, {}
        deadline = start + timeout
        while line not in client.log_text():
            if time.monotonic() > deadline or not client.running():
                raise RuntimeError("the client did not complete the package")
            now = tree_rss(client.proc.pid)
            if sum(now.values()) > peak:
                peak, at_peak = sum(now.values()), now
            time.sleep(0.05)
        end = time.monotonic()
        return saved_size(path), end - server.arrival("/setup.exe", start), (peak - baseline) / 1024, at_peak
    finally:
        client.stop()


def warm_up(server, display, registry):
    """One uncounted start that builds GStreamer's plugin registry: the web
    process asks GStreamer whether it can show a type the first time a
    response has one it does not know (the first download, too), and in a
    new HOME a helper process then scans every plugin. Measured starts get a
    copy of the registry."""
    server.go = "/warm.exe"
    client = harness.Client(display, ["--url=" + server.url("/page")])
    client.start()
    try:
        cache = os.path.join(client.home, GST_CACHE)
        wait_for(lambda: glob.glob(os.path.join(cache, "registry.*.bin")), timeout=120, what="the plugin registry")
        wait_for(lambda: not any(n == "gst-plugin-scan" for n in tree_rss(client.proc.pid)), timeout=120,
                 what="the plugin scanner to end")
        shutil.copytree(cache, registry)
    finally:
        client.stop()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build-dir", default=os.path.join(HERE, "..", "build"))
    parser.add_argument("--bare", help="the bare WebKit download program (default: in the build folder)")
    parser.add_argument("--size", type=int, default=1024, help="package size in MiB")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--timeout", type=float, default=600)
    parser.add_argument("--json")
    args = parser.parse_args()
    harness.BUILD_DIR = os.path.abspath(args.build_dir)
    bare = args.bare or os.path.join(harness.BUILD_DIR, "bench", "quorvel_bench_bare_download")

    server = BenchServer(args.size)
    display = Display()
    rates = {"curl": [], "bare": [], "client": []}
    growth = []
    programs = ["curl", "bare", "client"]
    try:
        with tempfile.TemporaryDirectory(prefix="quorvel-bench-") as folder:
            registry = os.path.join(folder, "gstreamer")
            warm_up(server, display, registry)
            for round_ in range(args.rounds):
                for who in programs[round_ % 3:] + programs[:round_ % 3]:
                    extra = ""
                    if who == "curl":
                        size, seconds = run_curl(server, folder)
                    elif who == "bare":
                        size, seconds = run_bare(server, display, bare, folder)
                    else:
                        size, seconds, grew, at_peak = run_client(server, display, args.timeout, registry)
                        growth.append(grew)
                        parts = ", ".join(f"{n} {k / 1024:.0f}" for n, k in sorted(at_peak.items()))
                        extra = f", memory +{grew:.1f} MiB (at the peak, MiB: {parts})"
                    if size != args.size * MIB:
                        raise RuntimeError(f"{who} saved {size} bytes, not {args.size * MIB}")
                    rates[who].append(size / MIB / seconds)
                    print(f"round {round_ + 1}: {who:6} {size / MIB:6.0f} MiB in {seconds:6.2f} s"
                          f" = {rates[who][-1]:7.1f} MiB/s{extra}", flush=True)
    finally:
        display.close()
        server.close()

    median = {who: statistics.median(r) for who, r in rates.items()}
    print()
    print(f"package {args.size} MiB over loopback, {args.rounds} rounds (median)")
    print(f"  curl -o file          {median['curl']:8.1f} MiB/s")
    print(f"  bare WebKit download  {median['bare']:8.1f} MiB/s")
    print(f"  client                {median['client']:8.1f} MiB/s")
    print(f"  client / curl         {median['client'] / median['curl']:8.2f}   (aim: at least 0.9)")
    print(f"  client / bare WebKit  {median['client'] / median['bare']:8.2f}")
    print(f"  client memory growth, peak {max(growth):.1f} MiB   (aim: under 50 MiB)")
    if args.json:
        with open(args.json, "w") as f:
            json.dump({"size_mib": args.size, "mib_per_s": rates, "median_mib_per_s": median,
                       "client_memory_growth_mib": growth}, f, indent=2)


if __name__ == "__main__":
    main()
