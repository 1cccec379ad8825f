#!/usr/bin/env python3
"""Start-up benchmark: the client against a bare GTK + WebKitGTK program.

Both programs load the same page from a local server, one after the other,
alternating, on one Xvfb display with a window manager. For every run it
records, measured from the moment the program is started:

  * when the page itself was requested from the server,
  * when the page's load event reported back to the server,
  * the peak resident memory of the program and all its descendants (the
    WebKit web, network and any GPU process), sampled every ~20 ms until a
    settle period after the load, and the proportional set size of the
    same tree at the end of that period.

Python standard library only.
"""
import argparse
import http.server
import json
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse

HERE = os.path.dirname(os.path.realpath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
from harness import Display, comm, identity, process_tree, reply, serve_http, status_kib, stop_tree  # noqa: E402

# A small but real page: styles, a table, a script; the load event reports
# with a beacon so nothing on the page waits for the answer.
PAGE = """<!DOCTYPE html>
<html lang="zh-CN"><head><meta charset="utf-8"><title>bench</title>
<style>
body {{ font-family: sans-serif; margin: 2em; }}
table {{ border-collapse: collapse; }}
td, th {{ border: 1px solid #888; padding: 4px 8px; }}
tr:nth-child(even) {{ background: #eef; }}
</style></head>
<body>
<h1>点餐 Orders</h1>
<table><tr><th>#</th><th>菜品 Dish</th><th>数量 Qty</th><th>价格 Price</th></tr>{rows}</table>
<script>
window.addEventListener('load', function () {{
  var body = JSON.stringify({{run: '{token}', now: performance.now()}});
  if (!(navigator.sendBeacon && navigator.sendBeacon('/loaded', body))) {{
    var x = new XMLHttpRequest();
    x.open('POST', '/loaded', true);
    x.send(body);
  }}
}});
</script>
</body></html>
"""
ROWS = "".join(f"<tr><td>{i}</td><td>菜品 {i}</td><td>{i % 5 + 1}</td><td>{i * 3.5:.2f}</td></tr>"
               for i in range(1, 101))


class BenchServer:
    """Serves /page/<token> and stamps, by token, when the page was asked for and loaded."""

    def __init__(self):
        self.lock = threading.Lock()
        self.requested = {}
        self.loaded = {}
        server = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def do_GET(self):
                now = time.monotonic()
                path = urllib.parse.urlsplit(self.path).path
                if not path.startswith("/page/"):
                    self.send_error(404)
                    return
                token = path[len("/page/"):]
                with server.lock:
                    server.requested.setdefault(token, now)
                reply(self, 200, PAGE.format(rows=ROWS, token=token))

            def do_POST(self):
                now = time.monotonic()
                body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
                if urllib.parse.urlsplit(self.path).path == "/loaded":
                    try:
                        token = json.loads(body.decode("utf-8"))["run"]
                        with server.lock:
                            server.loaded.setdefault(token, now)
                    except (ValueError, KeyError, TypeError):
                        pass
                reply(self, 204)

        self.httpd = serve_http(Handler)
        self.port = self.httpd.server_address[1]

    def url(self, token):
        return f"http://127.0.0.1:{self.port}/page/{token}"

    def times(self, token):
        with self.lock:
            return self.requested.get(token), self.loaded.get(token)

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()


def program_name(pid):
    """The program's file name; comm is cut to 15 characters."""
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as f:
            argv0 = f.read().split(b"\0", 1)[0].decode("utf-8", "replace")
        return os.path.basename(argv0) or comm(pid)
    except OSError:
        return comm(pid)


def rollup_kib(pid, key):
    try:
        with open(f"/proc/{pid}/smaps_rollup") as f:
            for line in f:
                if line.startswith(key):
                    return int(line.split()[1])
    except (OSError, ValueError, IndexError):
        pass
    return 0


class Sampler:
    """Sums VmRSS over the process tree every interval and keeps the peak."""

    def __init__(self, root, interval):
        self.root = root
        self.interval = interval
        self.peak_kib = 0
        self.seen = {}  # pid -> identity, of every process of the tree ever sampled
        self.names = set()
        self.samples = 0
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._run, daemon=True)
        self._thread.start()

    def _run(self):
        while not self._stop.is_set():
            total = 0
            for pid in process_tree(self.root):
                kib = status_kib(pid, "VmRSS:")
                if kib:
                    total += kib
                    if pid not in self.seen:
                        self.seen[pid] = identity(pid)
                        self.names.add(program_name(pid))
            self.samples += 1
            self.peak_kib = max(self.peak_kib, total)
            self._stop.wait(self.interval)

    def stop(self):
        self._stop.set()
        self._thread.join()


def run_once(label, argv, url_token, server, display, args, workdir, extra_env=None):
    home = tempfile.mkdtemp(prefix="home-", dir=workdir)
    env = display.env(HOME=home, XDG_RUNTIME_DIR=home, **(extra_env or {}))
    output_path = os.path.join(workdir, f"{url_token}.out")
    with open(output_path, "w") as output:
        # Measured from here, so no wrapper goes in front of the program.
        t0 = time.monotonic()
        proc = subprocess.Popen(argv, env=env, cwd=home, stdout=output, stderr=subprocess.STDOUT)
        sampler = Sampler(proc.pid, args.sample_interval)
        try:
            deadline = t0 + args.timeout
            requested = loaded = None
            while time.monotonic() < deadline:
                requested, loaded = server.times(url_token)
                if loaded is not None or proc.poll() is not None:
                    break
                time.sleep(0.01)
            if loaded is None:
                sampler.stop()
                with open(output_path, errors="replace") as f:
                    tail = f.read()[-3000:]
                state = "exited with %s" % proc.returncode if proc.poll() is not None else "still running"
                raise RuntimeError(f"{label}: no load report within {args.timeout:.0f}s ({state}); "
                                   f"output:\n{tail}")
            time.sleep(args.settle)
            pss_kib = sum(rollup_kib(pid, "Pss:") for pid in process_tree(proc.pid))
            sampler.stop()
        finally:
            sampler.stop()
            # Helpers orphaned before the end are found through what the sampler saw.
            stop_tree(proc, known=sampler.seen.values())
    shutil.rmtree(home, ignore_errors=True)
    return {
        "request_ms": (requested - t0) * 1000 if requested is not None else float("nan"),
        "load_ms": (loaded - t0) * 1000,
        "peak_rss_mib": sampler.peak_kib / 1024,
        "pss_mib": pss_kib / 1024,
        "processes": sorted(sampler.names - {None}),
        "samples": sampler.samples,
    }


METRICS = [("request_ms", "start -> page requested", "ms"),
           ("load_ms", "start -> load event", "ms"),
           ("peak_rss_mib", "peak RSS, process tree", "MiB"),
           ("pss_mib", "PSS, process tree, settled", "MiB")]


def print_table(programs, results, args, display_size, renderer, acceleration):
    runs = len(next(iter(results.values())))
    print()
    print(f"Start-up benchmark: {runs} runs per program, interleaved (the order rotates every round;"
          f" {args.warmup} warm-up run(s) each not counted)")
    print(f"Xvfb {display_size} + openbox; /dev/dri {'present' if os.path.exists('/dev/dri') else 'absent'};"
          f" {os.cpu_count()} CPUs; GL renderer: {renderer}")
    print(f"client's acceleration choice: {acceleration}")
    print(f"memory sampled every {args.sample_interval * 1000:.0f} ms until {args.settle:.1f} s after load")
    for label, *_ in programs:
        names = sorted({n for r in results[label] for n in r["processes"]})
        print(f"  {label} tree: {', '.join(names)}")
    print()
    width = max(16, max(len(label) for label, *_ in programs) + 1)
    header = f"{'program':<{width}} {'metric':<28} {'median':>9} {'min':>9} {'max':>9}  unit"
    print(header)
    print("-" * len(header))
    for label, *_ in programs:
        for n, (key, title, unit) in enumerate(METRICS):
            values = [r[key] for r in results[label]]
            print(f"{label if n == 0 else '':<{width}} {title:<28} {statistics.median(values):9.1f}"
                  f" {min(values):9.1f} {max(values):9.1f}  {unit}")
        print()
    labels = [label for label, *_ in programs]
    bares = [label for label in labels if label.startswith("bare-")]
    pairs = [(a, b) for a in labels if not a.startswith("bare-") for b in bares]
    pairs += [(a, "bare-default") for a in bares if a != "bare-default" and "bare-default" in bares]
    print("ratios of the medians:")
    print(f"  {'metric':<28}" + "".join(f" {a + ' / ' + b:>{max(16, len(a) + len(b) + 3)}}" for a, b in pairs))
    for key, title, _ in METRICS:
        cells = []
        for a, b in pairs:
            ratio = statistics.median(r[key] for r in results[a]) / statistics.median(r[key] for r in results[b])
            cells.append(f" {ratio:>{max(16, len(a) + len(b) + 3) - 1}.2f}x")
        print(f"  {title:<28}" + "".join(cells))


ACCELERATION_LOG = re.compile(r"hardware acceleration: (\S+) \((.*)\)")


def logged_acceleration(output_path):
    """The client's line about its choice on its output, if it wrote one."""
    with open(output_path, errors="replace") as f:
        for line in f:
            m = ACCELERATION_LOG.search(line)
            if m:
                return m.group(1), m.group(0)
    return None


def private_copy(build, workdir, name):
    """The client logs beside its own binary: a private copy with a log folder."""
    app = os.path.join(workdir, name)
    os.makedirs(os.path.join(app, "log"))
    for f in ("quorvel-client", "libquorvel-renderer.so"):
        shutil.copy2(os.path.join(build, f), app)
    # The code-signature checker, loaded only when a package is checked; a
    # build from before it was a module of its own has none.
    for checker in ("codesign/libquorvel-codesign.so", "libquorvel-codesign.so"):
        if os.path.exists(os.path.join(build, checker)):
            os.makedirs(os.path.dirname(os.path.join(app, checker)), exist_ok=True)
            shutil.copy2(os.path.join(build, checker), os.path.join(app, checker))
            break
    return app


def has_render_node():
    try:
        return any(name.startswith("renderD") for name in os.listdir("/dev/dri"))
    except OSError:
        return False


def gl_renderer(bare, display):
    try:
        out = subprocess.run([bare, "--gl-renderer"], env=display.env(), capture_output=True, text=True, timeout=30)
        return out.stdout.strip() or "unknown"
    except (OSError, subprocess.SubprocessError):
        return "unknown"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build-dir", required=True, help="build tree holding quorvel-client")
    parser.add_argument("--bare", help="the bare WebKit program (default: <build-dir>/bench/quorvel_bench_bare_webkit)")
    parser.add_argument("--compare-build", help="another build tree whose client runs in the same rounds"
                                                " (say, before a change), labelled client-compare")
    parser.add_argument("--iterations", "-n", type=int, default=7, help="counted runs per program (default 7)")
    parser.add_argument("--warmup", type=int, default=1, help="uncounted runs per program first (default 1)")
    parser.add_argument("--settle", type=float, default=2.0, help="seconds to keep sampling after load (default 2)")
    parser.add_argument("--sample-interval", type=float, default=0.02, help="seconds between memory samples")
    parser.add_argument("--timeout", type=float, default=60.0, help="seconds to wait for a load")
    parser.add_argument("--json", help="also write every run's figures to this file")
    args = parser.parse_args()
    if args.iterations < 1:
        parser.error("--iterations must be at least 1")

    build = os.path.abspath(args.build_dir)
    bare = os.path.abspath(args.bare or os.path.join(build, "bench", "quorvel_bench_bare_webkit"))
    builds = [build] + ([os.path.abspath(args.compare_build)] if args.compare_build else [])
    for path in [os.path.join(b, n) for b in builds for n in ("quorvel-client", "libquorvel-renderer.so")] + [bare]:
        if not os.path.exists(path):
            parser.error(f"missing {path}: build quorvel-client, quorvel-renderer and quorvel_bench_bare_webkit")

    workdir = tempfile.mkdtemp(prefix="quorvel-bench-")
    app = private_copy(build, workdir, "app")
    client = os.path.join(app, "quorvel-client")
    # The bare program with the client's settings: the acceleration policy the
    # client printed in its first run (an older client that logs none made the
    # same choice from /dev/dri alone).
    same = {"policy": "default" if os.path.exists("/dev/dri") else "never", "line": "not logged"}

    def bare_same(url):
        return [bare] + ([f"--acceleration={same['policy']}"] if same["policy"] != "default" else []) + [url]

    # With software drawing the client also has the engine skip its GPU buffer
    # check (WEBKIT_DISABLE_DMABUF_RENDERER while its web context is made) and,
    # on a machine without a render node, its render device query
    # (WEBKIT_WEB_RENDER_DEVICE_FILE naming no device until the first web
    # process starts): bare-same-env is bare-same with those, for the whole run.
    def same_env():
        if same["policy"] != "never":
            return {}
        env = {"WEBKIT_DISABLE_DMABUF_RENDERER": "1"}
        if not has_render_node():
            env["WEBKIT_WEB_RENDER_DEVICE_FILE"] = "/dev/dri/none"
        return env

    programs = [("quorvel-client", lambda url: [client, "--url=" + url], dict)]
    if args.compare_build:
        compare = os.path.join(private_copy(builds[1], workdir, "compare"), "quorvel-client")
        programs.append(("client-compare", lambda url: [compare, "--url=" + url], dict))
    programs += [("bare-same", bare_same, dict), ("bare-same-env", bare_same, same_env),
                 ("bare-default", lambda url: [bare, url], dict)]
    results = {label: [] for label, *_ in programs}
    width, height = 1280, 1024
    display = Display(width, height)
    server = BenchServer()
    try:
        renderer = gl_renderer(bare, display)
        total = args.warmup + args.iterations
        for i in range(total):
            counted = i >= args.warmup
            # Rotate who goes first every round so that none always follows the same one.
            k = i % len(programs)
            order = programs[k:] + programs[:k]
            if i == 0:
                order = programs  # the client first: its log gives the bare program's settings
            for label, make_argv, make_env in order:
                token = f"{label}-{i}"
                r = run_once(label, make_argv(server.url(token)), token, server, display, args, workdir, make_env())
                if label == "quorvel-client" and same["line"] == "not logged":
                    logged = logged_acceleration(os.path.join(workdir, f"{token}.out"))
                    if logged:
                        same["policy"], same["line"] = logged
                tag = f"run {i - args.warmup + 1}/{args.iterations}" if counted else "warm-up"
                print(f"{tag:>9} {label:<16} request {r['request_ms']:7.1f} ms  load {r['load_ms']:7.1f} ms  "
                      f"peak RSS {r['peak_rss_mib']:6.1f} MiB  PSS {r['pss_mib']:6.1f} MiB  "
                      f"({r['samples']} samples)", flush=True)
                if counted:
                    results[label].append(r)
    finally:
        server.close()
        display.close()
        shutil.rmtree(workdir, ignore_errors=True)

    print_table(programs, results, args, f"{width}x{height}", renderer,
                f"{same['line']}; bare-same runs with --acceleration={same['policy']},"
                f" bare-same-env also with {' '.join(f'{k}={v}' for k, v in same_env().items())}"
                if same["policy"] != "default" else f"{same['line']}; bare-same runs with the engine's default")
    if args.json:
        with open(args.json, "w") as f:
            json.dump({"gl_renderer": renderer, "acceleration": same, "runs": results}, f, indent=1)
    return 0


if __name__ == "__main__":
    sys.exit(main())
