#!/usr/bin/env python3
"""LeakSanitizer reports our blocks leaked in callbacks the web engine calls,
and not the engine's own blocks.

Usage: callback_leak_test.py PROGRAM VAR=value...  (the sanitized engine
environment: LD_PRELOAD, ASAN_OPTIONS, LSAN_OPTIONS)

PROGRAM (callback_leak.cc) leaks three blocks in a load-changed handler and
one in a script function's callback. Run as the engine tests run, exactly
those four are reported. Run with the ASan runtime alone, the engine's own
blocks are reported too: the first run's silence about them is the preloaded
library's doing, not a page load that leaks nothing.
"""
import os
import re
import subprocess
import sys
import tempfile

LEAK_START = re.compile(r"^(Direct|Indirect) leak of ")


def leak_report(program, env_words, keep_owner_library):
    env = dict(os.environ)
    for word in env_words:
        name, value = word.split("=", 1)
        env[name] = value
    if not keep_owner_library:
        env["LD_PRELOAD"] = env["LD_PRELOAD"].split(":")[0]
    with tempfile.TemporaryDirectory() as logs:
        # One file per process: the web process may report too.
        env["LSAN_OPTIONS"] += ":log_path=" + os.path.join(logs, "lsan")
        proc = subprocess.Popen([program], env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        output, _ = proc.communicate(timeout=540)
        path = os.path.join(logs, "lsan.%d" % proc.pid)
        report = open(path).read() if os.path.exists(path) else ""
    return proc.returncode, output, report


def leaks(report):
    """The report's leaked blocks, each as the text of its stack."""
    blocks = []
    for line in report.splitlines():
        if LEAK_START.match(line):
            blocks.append(line + "\n")
        elif blocks and line.startswith("    #"):
            blocks[-1] += line + "\n"
    return blocks


def main():
    program, env_words = sys.argv[1], sys.argv[2:]
    failures = []

    code, output, report = leak_report(program, env_words, keep_owner_library=True)
    blocks = leaks(report)
    in_handler = [b for b in blocks if "LeakInLoadChanged" in b]
    in_script = [b for b in blocks if "LeakInScriptCall" in b]
    others = [b for b in blocks if b not in in_handler and b not in in_script]
    if "done" not in output:
        failures.append("the program did not finish its page and script:\n" + output)
    if code == 0:
        failures.append("the program exited 0 despite its leaks")
    if len(in_handler) != 3 or len(in_script) != 1:
        failures.append("our leaks reported: %d of 3 in the load-changed handler, %d of 1 in the script call"
                        % (len(in_handler), len(in_script)))
    if others:
        failures.append("%d block(s) reported that are not ours" % len(others))

    _, _, bare_report = leak_report(program, env_words, keep_owner_library=False)
    engine_blocks = [b for b in leaks(bare_report) if "LeakInLoadChanged" not in b and "LeakInScriptCall" not in b]
    if not engine_blocks:
        failures.append("without the preloaded library no block of the engine's is reported: "
                        "the page load shows nothing to tell apart")

    if failures:
        print("\n".join(failures))
        print("---- report with the engine's blocks told apart:\n" + report)
        return 1
    print("reported: our %d blocks from the load-changed handler and %d from the script call; "
          "without the preloaded library also %d of the engine's own"
          % (len(in_handler), len(in_script), len(engine_blocks)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
