"""The real client's caller-ID capture: datagrams on UDP 53526 reach the page's phoneCall."""
import json
import os
import socket
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.realpath(__file__)))
from harness import (BUILD_DIR, CALLER_ID_PORT, COMMANDS_JS, REPORT_JS, TITLE, ClientTestCase,  # noqa: E402
                     tree_rss_kib, wait_for)

PORT = CALLER_ID_PORT
ADDRESS = ("127.0.0.1", PORT)
CAPTION = "提示"
NUMBER_LOST = "由于网络不流畅，此次来电号码捕捉丢失。请您手动输入。"
CLOSE_APPS = "请关闭以下应用后，再次启动手机捕捉功能\n\n"
DIALOG_PROBE = os.path.join(BUILD_DIR, "tests", "e2e", "libquorvel_e2e_dialog_probe.so")

# phoneCall collects numbers and reports them in batches, so a flood does not
# become one request per number; the page also keeps them all, in order. The
# test calls the app methods through the page's commands. alert and friends
# count as side effects: an injected script would most likely reach for them.
PAGE = "<!DOCTYPE html><meta charset='utf-8'><title>caller</title><script>" + REPORT_JS + COMMANDS_JS + """
var calls = [], pending = [], sideEffects = 0;
window.alert = window.confirm = window.prompt = function () { sideEffects++; };
function phoneCall(number) {
  calls.push(number);
  pending.push(number);
}
setInterval(function () {
  if (pending.length) { report({calls: pending}); pending = []; }
}, 100);
commands.start = function () { return app.startListenPNThread(); };
commands.stop = function () { return app.closeListenPNThread(); };
commands.calls = function () { return calls; };
// Another site: the same server under another host name.
var elsewhere = 'http://localhost:' + location.port;
commands.away = function () { setTimeout(function () { location.href = elsewhere + '/foreign'; }, 0); };
commands.frame = function () {
  var f = document.createElement('iframe');
  f.src = elsewhere + '/frame';
  document.body.appendChild(f);
  return true;
};
commands.state = function () {
  return {calls: calls.length, sideEffects: sideEffects, globals: Object.keys(window).filter(
      function (k) { return /^(pwned|x|y)$/.test(k); })};
};
report({loaded: true});
</script>"""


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
        super().setUp()
        # Other build trees' tests wait meanwhile; another program may still hold the port.
        self.hold_port(PORT)
        self.wait_for(lambda: not port_socket_inodes(), timeout=30, what=f"UDP port {PORT} to be free")
        self.server.page("/client", PAGE)
        self.sender = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.addCleanup(self.sender.close)
        self.dialog_log = None
        self.client = None
        self.markers = []  # every marker number sent

    def start_client(self):
        self.assertTrue(os.path.exists(DIALOG_PROBE), f"{DIALOG_PROBE} is not built")
        self.client = self.new_client("--url=" + self.server.url("/client"))
        self.dialog_log = os.path.join(self.client.root, "dialogs.txt")
        self.client.start(LD_PRELOAD=DIALOG_PROBE, QUORVEL_E2E_DIALOG_LOG=self.dialog_log)
        self.display.window(TITLE)
        self.server.wait_report(lambda r: r.get("loaded"))
        return self.client

    def command(self, op):
        """Runs op in the page and returns what it returned."""
        return self.server.command(op)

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

    def send_marker(self):
        """Sends new numbers until one reaches the page, and returns it.

        Every datagram sent before it has been handled by then: the listener
        reads them in order and the page gets numbers in the order read. One
        is not enough: a datagram can find the client paused a moment longer,
        or its queue full after a flood."""
        sent = []

        def arrived():
            got = set(self.received())
            hit = next((n for n in sent if n in got), None)
            if not hit:
                sent.append(f"1999{len(self.markers):07d}")
                self.markers.append(sent[-1])
                self.send(b"tel:" + sent[-1].encode())
            return hit
        return self.wait_for(arrived, what="a marker number to reach the page")

    def calls(self):
        """The numbers the page has got, in order, without markers."""
        return [n for n in self.command("calls") if n not in self.markers]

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
        self.send_marker()  # once, and nothing else
        self.assertEqual(self.calls(), ["13800138000"])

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
        self.wait_received("13800138008")  # the last: those before it have been handled
        self.assertEqual(self.calls(), [n for _, n in cases if n is not None])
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


# A page of another site: reports at once (synchronously) what it was given,
# and goes back to the service when told.
SYNC_REPORT_JS = """
function reportNow(value) {
  var x = new XMLHttpRequest();
  x.open('POST', '/report', false);
  x.send(JSON.stringify(value));
}
"""
FOREIGN = "<title>elsewhere</title><script>" + SYNC_REPORT_JS + """
function phoneCall(number) { reportNow({foreign: number}); }
function poll() {
  var x = new XMLHttpRequest();
  x.open('GET', '/foreign-cmd', true);
  x.onloadend = function () {
    if (x.responseText === 'back') location.href = 'http://127.0.0.1:' + location.port + '/client';
    else setTimeout(poll, 50);
  };
  x.send();
}
poll();
reportNow({foreign_loaded: true});
</script>"""
FRAME = "<script>" + SYNC_REPORT_JS + """
var result;
try { app.closeListenPNThread(); result = 'no throw'; } catch (e) { result = 'threw ' + e.message; }
reportNow({frame: result});
</script>"""


def unread_bytes():
    """What waits in the receive queues of the sockets bound to the port."""
    with open("/proc/net/udp") as f:
        next(f)
        return sum(int(fields[4].split(":")[1], 16) for fields in map(str.split, f)
                   if int(fields[1].rsplit(":", 1)[1], 16) == PORT)


class ServiceOnly(CallerIdTestCase):
    """Callers' numbers and the capture switch belong to the service's site."""

    def test_numbers_wait_while_the_main_frame_shows_another_site(self):
        self.server.page("/foreign", FOREIGN)
        self.server.page("/foreign-cmd", "stay")
        self.start_client()
        self.start_listening()
        self.send(b"tel:13700000001")
        self.wait_received("13700000001")
        # Set by hand: the page leaves before it could report the result.
        self.server.page("/cmd", json.dumps({"seq": 1000, "op": "away"}), content_type="application/json")
        self.server.wait_report(lambda r: r.get("foreign_loaded"))
        self.server.page("/cmd", json.dumps({"seq": 0}), content_type="application/json")  # not again when back
        for n in (b"13700000002", b"13700000003"):
            self.send(b"tel:" + n)
        # Read by the client while the other site is shown.
        self.wait_for(lambda: unread_bytes() == 0, what="the client to read the datagrams")
        self.server.page("/foreign-cmd", "back")
        self.wait_received("13700000003")
        self.assertEqual(self.received(), ["13700000001", "13700000002", "13700000003"])
        with self.server.lock:
            self.assertEqual([r for r in self.server.reports if "foreign" in r], [])
        # And the service gets the next one as ever.
        self.send(b"tel:13700000004")
        self.wait_received("13700000004")
        self.assertEqual(self.received(), ["13700000001", "13700000002", "13700000003", "13700000004"])

    def test_another_sites_frame_cannot_switch_capture_off(self):
        self.server.page("/frame", FRAME)
        self.start_client()
        self.start_listening()
        self.assertIs(self.command("frame"), True)
        report = self.server.wait_report(lambda r: "frame" in r)
        self.assertEqual(report["frame"], "threw Invalid method arguments")
        self.send(b"tel:13700000005")
        self.wait_received("13700000005")
        self.assertIn("app.closeListenPNThread", self.client.log_text())
        self.assertIn("http://localhost:", self.client.log_text())


class Listening(CallerIdTestCase):
    def test_close_pauses_and_start_resumes(self):
        self.start_client()
        self.start_listening()
        self.send(b"tel:10000000001")
        self.wait_received("10000000001")
        # A call while paused is dropped, not kept for later: it never
        # reaches the page, not even once listening has resumed. The stop
        # travels to the listener on its own, so a call sent at once may
        # still be read before it; then it arrives before the marker, and
        # another round shows the drop.
        for attempt in range(10):
            self.assertIsNone(self.command("stop"))
            paused = f"1000000{attempt:04d}"
            self.send(b"tel:" + paused.encode())
            self.assertIs(self.command("start"), True)
            marker = self.send_marker()
            calls = self.command("calls")
            if paused not in calls:
                break
            self.assertLess(calls.index(paused), calls.index(marker), "a paused call came after the resume")
        else:
            self.fail("every call sent after a stop reached the page")
        self.assertEqual(calls[0], "10000000001")
        self.assertEqual(len(calls), len(set(calls)), calls)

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
        self.start_listening()  # bound: no second box can come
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
        self.assertEqual(self.calls(), ["13800138000"])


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
            # Paces the flood to RATE (a load, not a wait for anything),
            # without sleeping after every datagram.
            if k % 50 == 0:
                ahead = start + k / self.RATE - time.monotonic()
                if ahead > 0:
                    time.sleep(ahead)
            self.send(payload)
        return expected

    def test_flood(self):
        client = self.start_client()
        self.start_listening()
        # Warm up first so the baseline includes what any steady use allocates.
        expected = self.flood(0, 5_000)
        self.send_marker()  # the warm-up has been handled
        before = tree_rss_kib(client.proc.pid)

        expected.update(self.flood(5_000, self.COUNT))
        self.send_marker()  # so has the flood: the whole path still works
        self.assertEqual(self.command("state")["sideEffects"], 0)

        received = self.calls()
        self.assertEqual(len(received), len(set(received)), "a number was delivered twice")
        self.assertEqual([n for n in received if n not in expected][:10], [])
        kinds = {expected[n] for n in received}
        self.assertEqual(kinds, set(expected.values()), "every kind of number got through at least once")
        self.assertTrue(all(t != CAPTION for _, t in self.display.windows()))

        # What the page's engine has yet to collect comes and goes; a leak stays.
        rss = [before]

        def settled():
            rss.append(tree_rss_kib(client.proc.pid))
            return rss[-1] - before < 50 * 1024
        wait_for(settled, what="resident memory to come back within 50 MiB of where it was",
                 seen=lambda: f"{before // 1024} MiB before the flood, {rss[-1] // 1024} MiB last")


if __name__ == "__main__":
    unittest.main()
