"""The tools the tests, benchmarks and demo share: the reply helper and stopping process trees."""
import http.client
import os
import signal
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.realpath(__file__)))
from harness import HERE, bound, identity, spawn, stop_tree  # noqa: E402

DEMO = os.path.join(HERE, "..", "..", "demo")


class Tools(unittest.TestCase):
    def test_demo_server_replies_when_started_from_another_folder(self):
        with tempfile.TemporaryDirectory() as elsewhere:
            server = spawn([sys.executable, os.path.join(DEMO, "server.py"), "--port", "0"], cwd=elsewhere,
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
            self.addCleanup(server.stderr.close)
            self.addCleanup(server.stdout.close)
            self.addCleanup(stop_tree, server)
            address = server.stdout.readline().strip()
            self.assertTrue(address.startswith("http://127.0.0.1:"), address or server.stderr.read())
            port = int(address.split(":")[2].split("/")[0])
            with open(os.path.join(DEMO, "pages", "client.html"), "rb") as f:
                page = f.read()

            cases = [("GET", "/client", 200, "text/html; charset=utf-8", page),
                     ("HEAD", "/client", 200, "text/html; charset=utf-8", b""),
                     ("GET", "/style.css?v=1", 200, "text/css; charset=utf-8", None),
                     ("GET", "/missing", 404, "text/html; charset=utf-8", b"<h1>404</h1>")]
            for method, path, status, content_type, body in cases:
                with self.subTest(method=method, path=path):
                    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=bound())
                    self.addCleanup(connection.close)
                    connection.request(method, path)
                    response = connection.getresponse()
                    data = response.read()
                    self.assertEqual(response.status, status)
                    self.assertEqual(response.getheader("Content-Type"), content_type)
                    self.assertEqual(response.getheader("Cache-Control"), "no-store")
                    if body is not None:
                        self.assertEqual(data, body)
                    # HEAD announces the length GET sends.
                    length = len(page) if method == "HEAD" else len(data)
                    self.assertEqual(int(response.getheader("Content-Length")), length)

    def test_stop_tree_ends_helpers_that_outlive_the_program(self):
        # The program starts a helper that ignores SIGTERM and reports its pid;
        # "leave" makes it exit at once and leave the helper behind.
        program = ("import subprocess, sys, signal\n"
                   "helper = subprocess.Popen(['sh', '-c', 'trap \"\" TERM; while :; do sleep 0.1; done'])\n"
                   "print(helper.pid, flush=True)\n"
                   "if sys.argv[1] == 'leave': sys.exit(0)\n"
                   "signal.pause()\n")
        for mode in ("running", "leave"):
            with self.subTest(mode=mode):
                proc = spawn([sys.executable, "-c", program, mode], stdout=subprocess.PIPE, text=True)
                self.addCleanup(proc.stdout.close)
                helper = identity(int(proc.stdout.readline()))
                self.assertIsNotNone(helper)
                self.addCleanup(lambda h=helper: identity(h[0]) == h and os.kill(h[0], signal.SIGKILL))
                known = ()
                if mode == "leave":
                    # Orphaned: only what was seen of the tree earlier leads to it.
                    proc.wait(bound())
                    known = {helper}
                stop_tree(proc, grace=1, known=known)
                self.assertIsNotNone(proc.returncode)
                self.assertNotEqual(identity(helper[0]), helper, "the helper outlived stop_tree")


if __name__ == "__main__":
    unittest.main()
