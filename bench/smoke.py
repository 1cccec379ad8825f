#!/usr/bin/env python3
"""Smoke run of one benchmark: runs it once with the tiny input given on the
command line and passes when it exits with 0 and printed every expected line.

    smoke.py [--display] --expect REGEX [--expect REGEX ...] -- COMMAND [ARG ...]

The expected lines are the benchmark's ratio lines, matched by their shape
(label and a number), never by their value: a smoke run's figures mean
nothing, it only shows that the benchmark still runs to its end.

COMMAND gets a HOME of its own; with --display also an Xvfb display of its own
(the Python benchmarks start their displays themselves). A run nearing the
limit CTest gives it (QUORVEL_TEST_TIMEOUT seconds) is stopped with everything
it started and fails with what it printed.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.realpath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
from harness import Display, base_env, spawn, stop_tree  # noqa: E402

# Where the benchmark's own folders would otherwise follow the user's.
_USER_FOLDERS = ("XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR")


def run(command, env, limit):
    """Runs command, echoing its output as it comes; (exit code or None when
    stopped at the limit, its output)."""
    proc = spawn(command, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    lines = []

    def pump():
        for raw in proc.stdout:
            line = raw.decode("utf-8", "replace")
            lines.append(line)
            sys.stdout.write(line)
            sys.stdout.flush()
    reader = threading.Thread(target=pump, daemon=True)
    reader.start()
    try:
        code = proc.wait(limit)
    except subprocess.TimeoutExpired:
        code = None
    stop_tree(proc)
    reader.join()
    proc.stdout.close()
    return code, "".join(lines)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--display", action="store_true", help="run COMMAND on an Xvfb display of its own")
    parser.add_argument("--expect", action="append", default=[], metavar="REGEX",
                        help="a line the benchmark must print (re.search, one line)")
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    command = args.command[1:] if args.command[:1] == ["--"] else args.command
    if not command or not args.expect:
        parser.error("give at least one --expect and the command after --")

    # Leave time for stopping everything before CTest kills the run.
    limit = float(os.environ.get("QUORVEL_TEST_TIMEOUT") or 0)
    limit = max(1.0, min(limit * 0.9, limit - 20)) if limit > 0 else None

    home = tempfile.mkdtemp(prefix="quorvel-bench-smoke-")
    display = None
    try:
        if args.display:
            display = Display(window_manager=False)
            env = display.env(HOME=home)
        else:
            env = base_env(HOME=home)
        for name in _USER_FOLDERS:
            env.pop(name, None)
        env["XDG_RUNTIME_DIR"] = home
        started = time.monotonic()
        code, output = run(command, env, limit)
        seconds = time.monotonic() - started
    finally:
        if display:
            display.close()
        shutil.rmtree(home, ignore_errors=True)

    name = os.path.basename(command[1] if os.path.basename(command[0]).startswith("python") else command[0])
    if code is None:
        print(f"FAIL: {name} still running after {limit:.0f}s; stopped", file=sys.stderr)
        return 1
    if code != 0:
        print(f"FAIL: {name} exited with {code}", file=sys.stderr)
        return 1
    missing = [p for p in args.expect if not re.search(p, output, re.MULTILINE)]
    if missing:
        print(f"FAIL: {name} ran ({seconds:.1f}s) but printed no line like: " + "; ".join(missing),
              file=sys.stderr)
        return 1
    print(f"smoke run of {name}: exit 0, {len(args.expect)} expected line(s) printed, {seconds:.1f}s")
    return 0


if __name__ == "__main__":
    sys.exit(main())
