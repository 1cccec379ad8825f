#!/usr/bin/env python3
"""The Win32 backend's window tests (platform_win32_test.cc, WindowWin32.*)
under Wine on a real X server (tests/e2e/harness.py): Wine makes no windows
without a display. The rest of that program runs without one, as
windows.platform_win32.

QUORVEL_WINE_RUN is the Windows build's cmake/wine-run, QUORVEL_WINE_PREFIX a
prefix of this test's own (a prefix's Wine server stays on the display its
first program had), QUORVEL_WINDOWS_PLATFORM_TESTS the program.
"""
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.realpath(__file__)), "..", "e2e"))
import harness  # noqa: E402


class PlatformWindowsUnderWine(harness.DisplayTestCase):
    display_options = {"width": 1024, "height": 768}

    def test_window_tests_pass_on_a_display(self):
        program = self.program([os.environ["QUORVEL_WINE_RUN"], os.environ["QUORVEL_WINDOWS_PLATFORM_TESTS"],
                                "--gtest_filter=WindowWin32.*"])
        program.start()
        # Wine's first start in a new prefix takes a while.
        code = program.wait_exit(timeout=400)
        self.assertEqual(code, 0, program.describe(lines=80))
        self.assertIn("[  PASSED  ] 4 tests", program.output_text())


if __name__ == "__main__":
    unittest.main()
