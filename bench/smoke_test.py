"""smoke.py fails a benchmark that fails, prints no ratio line or runs past
its limit, and stops what it started. The benchmarks are stand-ins: short
Python programs."""
import os
import subprocess
import sys
import time
import unittest

SMOKE = os.path.join(os.path.dirname(os.path.realpath(__file__)), "smoke.py")
RATIO = "^ratio client / reference +[0-9.]+x$"


def smoke(code, *expect, limit=None):
    env = dict(os.environ)
    env.pop("QUORVEL_TEST_TIMEOUT", None)
    if limit:
        env["QUORVEL_TEST_TIMEOUT"] = str(limit)
    args = [arg for regex in expect for arg in ("--expect", regex)]
    return subprocess.run([sys.executable, SMOKE, *args, "--", sys.executable, "-c", code],
                          env=env, capture_output=True, text=True, timeout=120)


def alive(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] not in ("Z", "X")
    except OSError:
        return False


class Smoke(unittest.TestCase):
    def test_exit_status_and_ratio_lines(self):
        cases = [
            ("ran and printed its ratio", "print('ratio client / reference    1.07x')", 0),
            ("any figure passes", "print('ratio client / reference  250.00x')", 0),
            ("no ratio line", "print('client 12.0 ms')", 1),
            ("ratio without a figure", "print('ratio client / reference     nanx')", 1),
            ("ratio printed, then failed", "print('ratio client / reference 1.0x'); raise SystemExit(3)", 1),
            ("stopped at an import", "import no_such_module_here", 1),
        ]
        for name, code, status in cases:
            with self.subTest(name):
                result = smoke(code, RATIO)
                self.assertEqual(result.returncode, status, result.stdout + result.stderr)

    def test_every_expected_line_is_needed(self):
        code = "print('ratio client / reference 1.0x')"
        self.assertEqual(smoke(code, RATIO, "^memory growth").returncode, 1)

    def test_run_past_its_limit_is_stopped_with_what_it_started(self):
        # The stand-in starts a child, says which, and never ends. A limit of
        # 30 gives it 10 s: with less, a machine whose cores are busy stopped
        # it before it had started the child it is meant to leave behind.
        code = ("import subprocess, sys, time; c = subprocess.Popen(['sleep', '600']);"
                "print('child', c.pid, flush=True); time.sleep(600)")
        started = time.monotonic()
        result = smoke(code, RATIO, limit=30)
        self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
        self.assertLess(time.monotonic() - started, 60)
        self.assertIn("still running", result.stderr)
        child = int(next(line for line in result.stdout.splitlines() if line.startswith("child")).split()[1])
        self.assertFalse(alive(child))


if __name__ == "__main__":
    unittest.main()
