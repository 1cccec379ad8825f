"""The real client under Xvfb: what the console shows reaches the daily log."""
import os
import re
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from harness import ClientTestCase, on_key, wait_for  # noqa: E402

# (what the page runs, the one log line it must give)
CASES = [
    ("console.log('log', 42, {a: 1}, [1, 2])", r'log 42 \{"a":1\} \[1,2\]'),
    ("console.info('信息 info')", r"信息 info"),
    ("console.warn('warn %s=%d', 'n', 5)", r"warn n=5"),
    ("console.error('error', new TypeError('bad'))", r"error TypeError: bad \(.*client.*:\d+:\d+\)"),
    ("console.debug('debug')", r"debug"),
    ("console.trace('trace here')", r"console\.trace: trace here at .*"),
    ("console.assert(false, 'assert failed', 1); console.assert(true, 'never')", r"Assertion failed: assert failed 1"),
    ("console.table([{a: 1}])", r'\[\{"a":1\}\]'),
    ("console.dir({d: 1})", r'\{"d":1\}'),
    ("console.count('c'); console.count('c')", r"c: 1"),
    ("", r"c: 2"),
    ("console.time('t'); console.timeEnd('t')", r"t: \d+\.\d{3}ms"),
    ("console.group('grp'); console.groupEnd()", r"grp"),
    ("var o = {}; o.self = o; console.log('cycle', o)", r'cycle \{"self":"\[Circular\]"\}'),
    ("console.log('a\\uD800b')", "a\ufffdb"),
    ("setTimeout(function () { throw new Error('uncaught'); }, 0)", r"Error: uncaught"),
    ("Promise.reject(new Error('rejected'))", r"Unhandled Promise Rejection: Error: rejected"),
    ("setTimeout(function () { nosuchfunction(); }, 0)", r"ReferenceError: Can't find variable: nosuchfunction"),
    # A page that replaces what the console's text is made with changes nothing.
    ("Array.prototype.join = JSON.stringify = String.prototype.replace = function () { return 'HACKED'; };"
     "console.log('after', {k: 1}, '%s!', 'x')", r'after \{"k":1\} %s! x'),
]


class Console(ClientTestCase):
    def test_everything_the_console_shows_reaches_the_log_once(self):
        steps = ",\n".join(f"function () {{ {script} }}" for script, _ in CASES if script)
        page = ("<meta charset='utf-8'><script>var steps = [\n" + steps + "];\n"
                "var k = 0; (function next() { if (k < steps.length) { steps[k++](); setTimeout(next, 30); }"
                " else setTimeout(function () { console.log('END'); }, 100); })();</script>")
        client = self.start_on("/client", page)
        # A console whose text the page can change ends in "HACKED" instead.
        wait_for(lambda: re.search(r"^(END|HACKED)$", client.log_text(), re.M), what="the last log line")
        lines = client.log_text().split("\n")
        for script, expected in CASES:
            with self.subTest(script=script or "(the case before)"):
                hits = [line for line in lines if re.fullmatch(expected, line)]
                self.assertEqual(len(hits), 1, f"{expected!r} in {lines!r}")
        self.assertFalse([line for line in lines if "never" in line or "HACKED" in line])


    def test_a_popups_console_lines_are_logged_once(self):
        # A popup starts on an empty document whose window its first page may keep.
        self.server.page("/popup", "<title>popup</title><script>console.log('popup ' + location.search);"
                                   "console.log('popup done');</script>")
        client = self.start_on("/client", on_key("window.open('/popup?1', 'p', 'width=300,height=200');"))
        self.press_key()
        wait_for(lambda: "popup done" in client.log_text(), what="the popup's last line")
        self.assertEqual([line for line in client.log_text().splitlines() if line.startswith("popup")],
                         ["popup ?1", "popup done"])

if __name__ == "__main__":
    unittest.main()
