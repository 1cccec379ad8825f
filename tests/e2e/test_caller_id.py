"""The real client's caller-ID capture: datagrams on UDP 53526 reach the page's phoneCall."""
import json
import os
import socket
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.realpath(__file__)))
from harness import BUILD_DIR, REPORT_JS, TITLE, ClientTestCase, tree_rss_kib, wait_for  # noqa: E402

PORT = 53526
ADDRESS = ("127.0.0.1", PORT)
CAPTION = "提示"
NUMBER_LOST = "由于网络不流畅，此次来电号码捕捉丢失。请您手动输入。"
CLOSE_APPS = "请关闭以下应用后，再次启动手机捕捉功能\n\n"
DIALOG_PROBE = os.path.join(BUILD_DIR, "tests", "e2e", "libquorvel_e2e_dialog_probe.so")

# phoneCall collects numbers and reports them in batches, so a flood does not
# become one request per number. The page also obeys commands polled from
# /cmd, so a test can call app methods at any moment. alert and friends count
# as side effects: an injected script would most likely reach for them.
PAGE = "<!DOCTYPE html><meta charset='utf-8'><title>caller</title><script>" + REPORT_JS + """
var calls = 0, pending = [], sideEffects = 0, lastCommand = 0;
window.alert = window.confirm = window.prompt = function () { sideEffects++; };
function phoneCall(number) {
  calls++;
  pending.push(number);
}
setInterval(function () {
  if (pending.length) { report({calls: pending}); pending = []; }
}, 100);
function run(op) {
  if (op === 'start') return app.startListenPNThread();
  if (op === 'stop') return app.closeListenPNThread();
  if (op === 'state') return {calls: calls, sideEffects: sideEffects, globals: Object.keys(window).filter(
      function (k) { return /^(pwned|x|y)$/.test(k); })};
  return 'unknown ' + op;
}
function poll() {
  var x = new XMLHttpRequest();
  x.open('GET', '/cmd', true);
  x.onloadend = function () {
    try {
      var c = JSON.parse(x.responseText);
      if (c.seq > lastCommand) {
        lastCommand = c.seq;
        var result = run(c.op);
        report({seq: c.seq, result: result === undefined ? null : result});
      }
    } catch (e) {}
    setTimeout(poll, 50);
  };
  x.send();
}
poll();
report({loaded: true});
</script>"""


def settled_rss_kib(root, seconds=3.0):
    """The lowest tree RSS over a few seconds: garbage the page's engine has
    yet to collect comes and goes, a leak stays."""
    lowest = tree_rss_kib(root)
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        time.sleep(0.25)
        lowest = min(lowest, tree_rss_kib(root))
    return lowest


def port_socket_inodes():
    """Inodes of IPv4 UDP sockets bound to the caller-ID port."""
    inodes = set()
    with open("/proc/net/udp") as f:
        next(f)
        for line in f:
            fields = line.split()
            if int(fields[1].rsplit(":", 1)[1], 16) == PORT and fields[9] != "0":
                inodes.add(fields[9])
    return inodes


def holds_port(pid):
    inodes = port_socket_inodes()
    try:
        fds = os.listdir(f"/proc/{pid}/fd")
    except OSError:
        return False
    for fd in fds:
        try:
            target = os.readlink(f"/proc/{pid}/fd/{fd}")
        except OSError:
            continue
        if target.startswith("socket:[") and target[8:-1] in inodes:
            return True
    return False


class CallerIdTestCase(ClientTestCase):
    def setUp(self):
        # Another program (or a test of another build) may still hold the port.
        wait_for(lambda: not port_socket_inodes(), timeout=30, what=f"UDP port {PORT} to be free")
        super().setUp()
        self.server.page("/client", PAGE)
        self.commands = 0
        self.set_command("none")
        self.sender = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.addCleanup(self.sender.close)
        self.dialog_log = None
        self.client = None

    def start_client(self):
        self.assertTrue(os.path.exists(DIALOG_PROBE), f"{DIALOG_PROBE} is not built")
        self.client = self.new_client("--url=" + self.server.url("/client"))
        self.dialog_log = os.path.join(self.client.root, "dialogs.txt")
        self.client.start(LD_PRELOAD=DIALOG_PROBE, QUORVEL_E2E_DIALOG_LOG=self.dialog_log)
        self.display.window(TITLE)
        self.server.wait_report(lambda r: r.get("loaded"))
        return self.client

    def set_command(self, op):
        self.server.page("/cmd", json.dumps({"seq": self.commands, "op": op}), content_type="application/json")

    def command(self, op):
        """Runs op in the page and returns what it returned."""
        self.commands += 1
        seq = self.commands
        self.set_command(op)
        return self.server.wait_report(lambda r: r.get("seq") == seq)["result"]

    def start_listening(self):
        self.assertIs(self.command("start"), True)
        self.wait_for(lambda: holds_port(self.client.proc.pid), what="the client to bind the port")

    def send(self, payload):
        self.sender.sendto(payload, ADDRESS)

    def received(self):
        with self.server.lock:
            return [n for r in self.server.reports for n in r.get("calls", ())]

    def wait_received(self, number, timeout=None):
        self.wait_for(lambda: number in self.received(), timeout, what=f"phoneCall({number!r})")

    def dialogs(self):
        """(caption, text) of every message box shown so far."""
        try:
            with open(self.dialog_log, encoding="utf-8") as f:
                records = f.read().split("\x1e")[:-1]
        except FileNotFoundError:
            return []
        return [tuple(r.split("\x1f", 1)) for r in records]

    def dismiss_box(self):
        box = self.display.window(CAPTION)
        self.display.key(box, "Return")
        self.wait_for(lambda: all(t != CAPTION for _, t in self.display.windows()), what="box closed")


class Delivery(CallerIdTestCase):
    def test_number_reaches_phone_call(self):
        self.start_client()
        self.start_listening()
        self.send(b"tel:13800138000")
        self.wait_received("13800138000")
        self.assertEqual(self.received(), ["13800138000"])
        self.assertTrue(self.client.running())

    def test_datagram_forms(self):
        # (datagram, what phoneCall gets or None), sent in this order.
        cases = [
            (b"tel:12345678901", "12345678901"),                   # the shortest number
            (b"TEL:13800138001", None),                            # prefix is case-sensitive
            (b" tel:13800138002", None),
            (b"13800138003", None),
            (b"", None),
            (b"tel:" + b"9" * 28, "9" * 28),                      # exactly 32 bytes
            (b"tel:" + b"8" * 27 + b"ABCDEFGHI", "8" * 27 + "A"),  # only 32 bytes count
            (b"tel:13800138004\x00tail", "13800138004"),           # a NUL ends the text
            ("tel:号码13800138005".encode(), "号码13800138005"),
            (b"tel:13800138006\xff\x80", "13800138006\ufffd\ufffd"),
            (b"tel:13800138007" + b"z" * 2000, "13800138007" + "z" * 17),
            (b"tel:13800138008", "13800138008"),
        ]
        self.start_client()
        self.start_listening()
        for payload, _ in cases:
            self.send(payload)
            time.sleep(0.05)  # the window takes each number before the ring wraps
        self.wait_received("13800138008")
        self.assertEqual(self.received(), [n for _, n in cases if n is not None])
        self.assertEqual(self.dialogs(), [])

    def test_hostile_numbers_arrive_unchanged_and_run_nothing(self):
        numbers = ['138"0013\\8000', '");alert(1);("', "</script><b>x</b>", '\\");pwned=1;//',
                   "'+(pwned=1)+'", "`${alert(1)}`0000", "1380\npwned=1//", "138\u2028pwned=1//",
                   "13800\rx=1;//\t", "<!--<script>y=1"]
        self.start_client()
        self.start_listening()
        for n in numbers:
            self.assertLessEqual(len(n.encode()), 28, n)
            self.send(b"tel:" + n.encode())
            self.wait_received(n)
        self.assertEqual(self.received(), numbers)
        self.assertEqual(self.command("state"), {"calls": len(numbers), "sideEffects": 0, "globals": []})


class Listening(CallerIdTestCase):
    def test_close_pauses_and_start_resumes(self):
        self.start_client()
        self.start_listening()
        self.send(b"tel:10000000001")
        self.wait_received("10000000001")
        self.assertIsNone(self.command("stop"))
        time.sleep(0.5)  # the stop travels to the main window on its own
        self.send(b"tel:10000000002")
        time.sleep(1.5)
        self.assertEqual(self.received(), ["10000000001"])
        self.start_listening()
        self.send(b"tel:10000000003")
        self.wait_received("10000000003")
        time.sleep(0.5)
        self.assertEqual(self.received(), ["10000000001", "10000000003"])

    def test_port_held_by_another_process(self):
        # The holder names itself so the box can only have found it through the port.
        holder = subprocess.Popen(
            [sys.executable, "-c",
             "import socket, sys\n"
             "open('/proc/self/comm', 'w').write('qv-port-holder')\n"
             "s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)\n"
             f"s.bind(('0.0.0.0', {PORT}))\n"
             "print('bound', flush=True)\n"
             "sys.stdin.read()\n"],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.addCleanup(holder.stdout.close)
        self.addCleanup(holder.wait)
        self.addCleanup(holder.kill)
        self.assertEqual(holder.stdout.readline(), "bound\n")
        self.start_client()
        self.assertIs(self.command("start"), True)
        self.display.window(CAPTION)
        self.assertEqual(self.dialogs(), [(CAPTION, CLOSE_APPS + "qv-port-holder\n")])
        self.assertFalse(holds_port(self.client.proc.pid))

        holder.stdin.close()
        holder.wait(10)
        self.dismiss_box()
        self.start_listening()
        self.send(b"tel:13800138000")
        self.wait_received("13800138000")
        self.assertEqual(len(self.dialogs()), 1)

    def test_too_short_number_shows_box_and_reaches_nothing(self):
        cases = [b"tel:", b"tel:1380013800", b"tel:13800\x00138000", b"tel:\x0013800138000"]
        self.start_client()
        self.start_listening()
        for n, payload in enumerate(cases, 1):
            with self.subTest(payload=payload):
                self.send(payload)
                self.wait_for(lambda: len(self.dialogs()) == n, what="lost-number box")
                self.assertEqual(self.dialogs()[-1], (CAPTION, NUMBER_LOST))
                self.dismiss_box()
        self.send(b"tel:13800138000")
        self.wait_received("13800138000")
        self.assertEqual(self.received(), ["13800138000"])


class Flood(CallerIdTestCase):
    COUNT = 100_000
    RATE = 5_000  # datagrams per second

    @staticmethod
    def datagram(i):
        """The i-th datagram of the flood and what phoneCall should get for it, if anything."""
        kind = i % 9
        tag = f"{i:010d}"
        if kind == 0:
            return b"tel:1" + tag.encode(), "1" + tag
        if kind == 1:
            return b"TEL:1" + tag.encode(), None
        if kind == 2:
            return b"#" + os.urandom(i % 60), None
        if kind == 3:
            payload = b"tel:2" + tag.encode() + b"x" * 25  # 40 bytes
            return payload, "2" + tag + "x" * 17
        if kind == 4:
            return b"tel:3" + tag.encode() + b"\x00tel:9" + tag.encode(), "3" + tag
        if kind == 5:
            return b"tel:4" + tag.encode() + b"\xff\x80\xfe", "4" + tag + "\ufffd" * 3
        if kind == 6:
            return b"tel:5" + tag.encode() + "号".encode(), "5" + tag + "号"
        if kind == 7:
            return b"", None
        return b"garbage \x00\x7f\x80 tel:6" + tag.encode(), None

    def flood(self, first, count):
        """Sends datagrams first..first+count-1 at RATE; returns the numbers that may arrive."""
        expected = {}
        start = time.monotonic()
        for k in range(count):
            i = first + k
            payload, number = self.datagram(i)
            if number is not None:
                expected[number] = i % 9
            # Keep to the rate without sleeping after every datagram.
            if k % 50 == 0:
                ahead = start + k / self.RATE - time.monotonic()
                if ahead > 0:
                    time.sleep(ahead)
            self.send(payload)
        return expected

    def settle(self):
        """Waits until the page has stopped receiving numbers."""
        def quiet():
            before = len(self.received())
            time.sleep(1.0)
            return len(self.received()) == before
        self.wait_for(quiet, timeout=60, what="the flood to drain")

    def test_flood(self):
        client = self.start_client()
        self.start_listening()
        # Warm up first so the baseline includes what any steady use allocates.
        expected = self.flood(0, 5_000)
        self.settle()
        before = settled_rss_kib(client.proc.pid)

        expected.update(self.flood(5_000, self.COUNT))
        self.settle()
        self.assertTrue(client.running(), client.output_text()[-2000:])
        self.send(b"tel:19999999999")  # the whole path still works
        self.wait_received("19999999999")
        state = self.command("state")  # and the page still answers
        self.assertEqual(state["sideEffects"], 0)
        after = settled_rss_kib(client.proc.pid)

        received = self.received()
        self.assertEqual(received.pop(), "19999999999")
        self.assertEqual(state["calls"], len(received) + 1)
        self.assertEqual(len(received), len(set(received)), "a number was delivered twice")
        unexpected = [n for n in received if n not in expected]
        self.assertEqual(unexpected[:10], [])
        kinds = {expected[n] for n in received}
        self.assertEqual(kinds, set(expected.values()), "every kind of number got through at least once")
        self.assertTrue(all(t != CAPTION for _, t in self.display.windows()))
        self.assertLess(after - before, 50 * 1024,
                        f"resident memory grew from {before // 1024} MiB to {after // 1024} MiB")


if __name__ == "__main__":
    unittest.main()
