"""What the real client exposes to others on the machine: listening sockets
and the files it keeps."""
import os
import stat
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from harness import REPORT_JS, ClientTestCase, free_port, process_tree, wait_for  # noqa: E402


def listening_tcp_ports(root):
    """Loopback and wildcard TCP ports that root's process tree listens on."""
    listening = {}
    for table in ("/proc/net/tcp", "/proc/net/tcp6"):
        with open(table) as f:
            next(f)
            for line in f:
                fields = line.split()
                if fields[3] == "0A":  # LISTEN
                    listening[fields[9]] = int(fields[1].rsplit(":", 1)[1], 16)
    ports = set()
    for pid in process_tree(root):
        try:
            fds = os.listdir(f"/proc/{pid}/fd")
        except OSError:
            continue
        for fd in fds:
            try:
                target = os.readlink(f"/proc/{pid}/fd/{fd}")
            except OSError:
                continue
            if target.startswith("socket:[") and target[8:-1] in listening:
                ports.add(listening[target[8:-1]])
    return ports


PAGE = "<script>" + REPORT_JS + """
localStorage.setItem('k', 'v');
document.cookie = 'session=s1; max-age=3600; path=/';
console.log('a line for the log');
report({loaded: true});
</script>"""


class Inspector(ClientTestCase):
    def test_remote_inspector_only_with_its_switch(self):
        self.server.page("/client", PAGE)
        port = free_port()
        cases = [((), 8080, False), ((f"--remote-inspector-port={port}",), port, True)]
        for extra, watched, listens in cases:
            with self.subTest(args=extra):
                with self.server.lock:
                    self.server.reports.clear()
                client = self.start("--url=" + self.server.url("/client"), *extra)
                self.server.wait_report(lambda r: r.get("loaded"))
                if listens:
                    wait_for(lambda: watched in listening_tcp_ports(client.proc.pid), what=f"port {watched}")
                else:
                    self.assertNotIn(watched, listening_tcp_ports(client.proc.pid))
                    # Also when another program holds the port: the client must not even try.
                    self.assertNotIn(str(watched), client.output_text())
                client.stop()


class PrivateFolders(ClientTestCase):
    def test_what_the_client_keeps_is_its_users_alone(self):
        for existing_open in (False, True):
            with self.subTest(existing_open=existing_open):
                with self.server.lock:
                    self.server.reports.clear()
                client = self.new_client("--url=" + self.server.url("/client"))
                self.server.page("/client", PAGE)
                data = os.path.join(client.home, "data")
                cache = os.path.join(client.home, "cache")
                if existing_open:
                    # Left readable by everyone by an earlier version.
                    for folder in (os.path.join(data, "quorvel", "CEFDATA"), os.path.join(cache, "quorvel", "WebKitCache")):
                        os.makedirs(folder, mode=0o755)
                        os.chmod(folder, 0o755)
                        os.chmod(os.path.dirname(folder), 0o755)
                client.start(XDG_DATA_HOME=data, XDG_CACHE_HOME=cache)
                self.server.wait_report(lambda r: r.get("loaded"))
                wait_for(lambda: "a line for the log" in client.log_text(), what="the log line")
                folders = [os.path.join(data, "quorvel"), os.path.join(data, "quorvel", "CEFDATA"),
                           os.path.join(cache, "quorvel")]
                for folder in folders:
                    self.assertEqual(stat.S_IMODE(os.stat(folder).st_mode), 0o700, folder)
                self.assertEqual(stat.S_IMODE(os.stat(client.log_path()).st_mode) & 0o077, 0, "log file")
                self.assertTrue(os.listdir(os.path.join(cache, "quorvel")), "the cache is kept there")


if __name__ == "__main__":
    unittest.main()
