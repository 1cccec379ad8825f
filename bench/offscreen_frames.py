#!/usr/bin/env python3
"""Off-screen rendering benchmark: frames per second and CPU per frame while
a page animates, drawn through the off-screen path (read back from the
engine, uploaded to a GL texture, drawn by the widget) against the same page
shown normally, in one run.

The page moves a 400 by 400 box by a few pixels at every animation frame and
counts its frames; every second it posts the count to the benchmark's server.
Over the measured window (after a warm-up) the benchmark takes:

  * frames per second: the page's animation frames (requestAnimationFrame
    callbacks) per second of the window,
  * CPU per frame: user + system time of the whole process tree (the client
    and the engine's processes), from /proc, divided by those frames.

Both programs alternate, after one uncounted warm-up run each.

Python standard library only; runs under Xvfb as the end-to-end tests do.
"""
import argparse
import http.server
import json
import os
import statistics
import sys
import threading
import time

HERE = os.path.dirname(os.path.realpath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
from harness import Client, Display, process_tree, reply, serve_http  # noqa: E402

PAGE = """<!DOCTYPE html><meta charset="utf-8"><title>frames</title>
<style>body { margin: 0; background: #eee; } #box { position: absolute; top: 100px; width: 400px;
height: 400px; background: linear-gradient(90deg, #c22, #22c); }</style>
<div id="box"></div><script>
var box = document.getElementById('box'), frames = 0, x = 0;
function step() {
  frames++;
  x = (x + 7) % 800;
  box.style.left = x + 'px';
  requestAnimationFrame(step);
}
requestAnimationFrame(step);
setInterval(function () {
  var r = new XMLHttpRequest();
  r.open('POST', '/report', true);
  r.send(JSON.stringify({frames: frames}));
}, 1000);
</script>"""

TICKS = os.sysconf("SC_CLK_TCK")


def cpu_seconds(root):
    total = 0
    for pid in process_tree(root):
        try:
            with open(f"/proc/{pid}/stat", "rb") as f:
                fields = f.read().rsplit(b")", 1)[1].split()
        except OSError:
            continue
        total += int(fields[11]) + int(fields[12])  # utime, stime
    return total / TICKS


class Server:
    def __init__(self):
        self.reports = []
        self.cond = threading.Condition()
        server = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def do_GET(self):
                reply(self, 200, PAGE.encode(), "text/html; charset=utf-8")

            def do_POST(self):
                body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
                with server.cond:
                    server.reports.append((time.monotonic(), json.loads(body)))
                    server.cond.notify_all()
                reply(self, 204)

        self.httpd = serve_http(Handler)
        self.url = f"http://127.0.0.1:{self.httpd.server_address[1]}/page"

    def next_report(self, after, timeout=120):
        deadline = time.monotonic() + timeout
        with self.cond:
            while True:
                fresh = [r for r in self.reports if r[0] > after]
                if fresh:
                    return fresh[0]
                left = deadline - time.monotonic()
                if left <= 0:
                    raise RuntimeError("the page sent no frame count")
                self.cond.wait(left)


def run(display, server, offscreen, warmup, window):
    args = ["--url=" + server.url] + (["--off-screen-rendering-enabled"] if offscreen else [])
    client = Client(display, args)
    try:
        client.start()
        start = time.monotonic()
        stamp, report = server.next_report(start)
        # Warm-up, then the window, both counted in the page's own reports.
        stamp, first = server.next_report(stamp + warmup)
        cpu0 = cpu_seconds(client.proc.pid)
        t0 = stamp
        stamp, last = stamp, first
        while stamp - t0 < window:
            stamp, last = server.next_report(stamp)
        cpu1 = cpu_seconds(client.proc.pid)
        frames = last["frames"] - first["frames"]
        seconds = stamp - t0
        return frames / seconds, (cpu1 - cpu0) / max(frames, 1) * 1000, (cpu1 - cpu0) / seconds * 100
    finally:
        client.stop()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build-dir", default=os.path.join(HERE, "..", "build"))
    parser.add_argument("--iterations", type=int, default=3)
    parser.add_argument("--warmup", type=float, default=3, help="seconds of each run before its window")
    parser.add_argument("--window", type=float, default=8, help="seconds measured per run")
    parser.add_argument("--warmup-runs", type=int, default=1, help="uncounted runs of each program first")
    parser.add_argument("--json")
    options = parser.parse_args()
    os.environ["QUORVEL_BUILD_DIR"] = os.path.abspath(options.build_dir)
    import harness
    harness.BUILD_DIR = os.path.abspath(options.build_dir)

    display = Display(width=1280, height=1024)
    server = Server()
    results = {"offscreen": [], "normal": []}
    try:
        for _ in range(options.warmup_runs):  # not counted
            for name in ("offscreen", "normal"):
                run(display, server, name == "offscreen", 1, 2)
        for i in range(options.iterations):
            order = ("offscreen", "normal") if i % 2 == 0 else ("normal", "offscreen")
            for name in order:
                results[name].append(run(display, server, name == "offscreen", options.warmup, options.window))
    finally:
        server.httpd.shutdown()
        display.close()

    print(f"{'':12} {'frames/s':>10} {'CPU ms/frame':>14} {'CPU % of a core':>16}   (median of {options.iterations})")
    medians = {}
    for name, rows in results.items():
        fps = statistics.median(r[0] for r in rows)
        per_frame = statistics.median(r[1] for r in rows)
        load = statistics.median(r[2] for r in rows)
        medians[name] = (fps, per_frame, load)
        print(f"{name:12} {fps:10.1f} {per_frame:14.2f} {load:16.0f}")
    off, normal = medians["offscreen"], medians["normal"]
    print(f"{'ratio':12} {off[0] / normal[0]:10.2f} {off[1] / normal[1]:14.2f} {off[2] / normal[2]:16.2f}"
          "   (offscreen / normal)")
    if options.json:
        with open(options.json, "w") as f:
            json.dump({"runs": results, "medians": medians}, f, indent=1)


if __name__ == "__main__":
    main()
