#!/usr/bin/env python3
"""error.exe, the x86-64 Windows build of quorvel-error, under Wine on a
real X server (tests/e2e/harness.py): its window comes up with its title,
Enter closes it with 0. A screenshot of the dialog is left in the build
(QUORVEL_WINDOWS_SCREENSHOT) to be looked at: Chinese text drawn, not boxes.
Its texts are read back from inside Wine (window_texts.exe, in the same
prefix): the X server knows the title only.

QUORVEL_WINE_RUN is the Windows build's cmake/wine-run, QUORVEL_WINDOWS_ERROR
the program, QUORVEL_WINDOW_TEXTS the reader, QUORVEL_FEEDBACK_CONTACT the
contact the build put in.
"""
import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.realpath(__file__)), "..", "e2e"))
import harness  # noqa: E402

TITLE = "很遗憾，我们见面了"


class ErrorUnderWine(harness.DisplayTestCase):
    display_options = {"width": 1024, "height": 768}

    def test_title_screenshot_and_enter(self):
        harness.require_tools("xdotool", "import")
        program = self.program([os.environ["QUORVEL_WINE_RUN"], os.environ["QUORVEL_WINDOWS_ERROR"]],
                               separate_stderr=True)
        program.start(LANG="zh_CN.UTF-8")
        # Wine's first start in a new prefix takes a while; the window's title
        # is the dialog resource's caption, read back from the X server.
        wid = self.display.window(TITLE, timeout=240)
        reader = subprocess.run([os.environ["QUORVEL_WINE_RUN"], os.environ["QUORVEL_WINDOW_TEXTS"], TITLE, "60000"],
                                env=self.display.env(), capture_output=True, timeout=120)
        self.assertEqual(reader.returncode, 0, reader.stderr.decode(errors="replace"))
        lines = reader.stdout.decode("utf-8").splitlines()
        self.assertEqual(lines[0], TITLE)
        self.assertCountEqual(lines[1:], [
            "Button\t确定",
            "Static\t1.如果安装出错，可以重启电脑再安装试试",
            "Static\t2.还不行就反馈给我们吧：QQ " + os.environ["QUORVEL_FEEDBACK_CONTACT"],
        ])
        shot = os.environ.get("QUORVEL_WINDOWS_SCREENSHOT")
        if shot:
            self.display.screenshot(shot, wid)
            self.assertTrue(os.path.getsize(shot) > 0)
        self.display.key(wid, "Return")
        self.assertEqual(program.wait_exit(), 0, program.describe())


if __name__ == "__main__":
    unittest.main()
