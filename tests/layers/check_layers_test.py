"""The include-direction check on a small tree of its own."""

import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "check-layers")


def run(files):
    """Writes the files into a fresh tree; returns (exit code, printed faults)."""
    with tempfile.TemporaryDirectory() as root:
        for path, text in files.items():
            full = os.path.join(root, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w", encoding="utf-8") as f:
                f.write(text)
        done = subprocess.run([sys.executable, SCRIPT, root], capture_output=True, text=True)
        return done.returncode, done.stdout.splitlines()


class CheckLayers(unittest.TestCase):
    def test_each_include_is_judged_by_both_layers(self):
        # (file, its one include, the fault expected in the output or None)
        cases = [
            ("browser/a.cc", '"shell/main_window.h"', "browser/ may not include shell/"),
            ("browser/b.cc", '"support/log.h"', None),
            ("renderer/a.cc", '"cef/cef_v8.h"', None),
            ("renderer/b.cc", "<unistd.h>", "<unistd.h>"),
            ("renderer/c.cc", '"platform/linux/x_gtk.h"', "platform backend"),
            ("offscreen/a.cc", "<GL/gl.h>", None),
            ("shell/a.cc", "<GL/gl.h>", "<GL/gl.h>"),
            ("shell/b.cc", "<vector>", None),
            ("cef/a.h", '"platform/window.h"', "platform/window.h"),
            ("cef/b.h", '"platform/win_types.h"', None),
            ("cef/c.cc", '"platform/url.h"', None),
            ("cef/d.cc", '"platform/linux/url_posix.h"', "platform/linux/url_posix.h"),
            ("platform/a.h", '"cef/cef_base.h"', "cef/cef_base.h"),
            ("engine/webkit/a.cc", '"shell/main_window.h"', "engine backend may not include shell"),
            ("engine/webkit/b.cc", "<gtk/gtk.h>", None),
            ("platform/linux/a_gtk.cc", '"engine/webkit/protocol.h"', "platform backend may not include engine"),
            ("engine/webkit/extension/extension_main.cc", '"renderer/client_process_app.h"', None),
            ("shell/main.cc", '"platform/linux/x.h"', None),
            ("tests/unit/a_test.cc", '"engine/webkit/x.h"', None),
            ("error/main.cc", '"error_config.h"', None),
            ("error/b.cc", '"resources/build_settings.h"', "error/ may include error/ and the platform seam only"),
            ("error/c.cc", '"platform/dialog.h"', None),
            ("error/d.cc", '"platform/linux/dialog_units.h"', "error/ may include error/ and the platform seam only"),
            ("support/a.cc", '"tests/fakes/fake_platform.h"', "includes test code"),
        ]
        code, out = run({path: f"// x\n#include {include}\n" for path, include, _ in cases})
        self.assertEqual(code, 1)
        for path, include, fault in cases:
            said = [line for line in out if line.startswith(f"{path}:2: ")]
            if fault is None:
                self.assertEqual(said, [], path)
            else:
                self.assertEqual(len(said), 1, f"{path}: {out}")
                self.assertIn(fault, said[0])

    def test_a_cycle_between_system_folders_is_named_with_its_includes(self):
        code, out = run({
            "callerid/a.cc": '#include "support/b.h"\n',
            "support/b.h": '#pragma once\n#include "callerid/a.h"\n',
        })
        self.assertEqual(code, 1)
        cycles = [line for line in out if "cycle between system folders" in line]
        self.assertEqual(len(cycles), 1, out)
        self.assertIn("callerid/ -> support/ at callerid/a.cc:1", cycles[0])
        self.assertIn("support/ -> callerid/ at support/b.h:2", cycles[0])

    def test_a_tree_in_order_passes(self):
        code, out = run({
            "shell/a.cc": '#include "browser/b.h"\n#include "resources/resource.h"\n#include <memory>\n',
            "browser/b.h": '#include "offscreen/o.h"\n#include "cef/cef_client.h"\n',
            "renderer/r.cc": '#include "resources/version.h"\n',  # generated: not in the tree
        })
        self.assertEqual((code, out), (0, [
            "check-layers: every include runs in an allowed direction, every layer defines only its own"]))

    def test_toolkit_headers_stay_out_of_system_code_and_the_error_program(self):
        # (file, its one include, the fault expected in the output or None)
        cases = [
            ("error/main.cc", "<gtk/gtk.h>", "<gtk/gtk.h>"),
            ("error/a.cc", "<glib.h>", "<glib.h>"),
            ("error/b.cc", "<cstdio>", None),
            ("callerid/a.cc", "<gio/gio.h>", "<gio/gio.h>"),
            # The GTK helpers: below both backends, above nothing else.
            ("engine/webkit/a.cc", '"platform/gtk/keys.h"', None),
            ("platform/linux/a_gtk.cc", '"platform/gtk/ui_thread.h"', None),
            ("platform/gtk/a.cc", "<gtk/gtk.h>", None),
            ("platform/gtk/b.cc", '"platform/win_types.h"', None),
            ("shell/a.cc", '"platform/gtk/keys.h"', "system code may not include toolkit"),
            ("error/c.cc", '"platform/gtk/widget_handles.h"', "error/ may include error/ and the platform seam only"),
            ("platform/a.h", '"platform/gtk/keys.h"', "the platform seam may only include platform/"),
            ("platform/gtk/c.cc", '"platform/linux/dialog_units.h"', "GTK helpers below both backends"),
            ("platform/gtk/d.cc", '"engine/webkit/keys.h"', "GTK helpers below both backends"),
            # The Win32 backend: the seams and itself, with the system's headers.
            ("platform/win32/a_win32.cc", '"platform/win32/windows_api.h"', None),
            ("platform/win32/b_win32.cc", "<windows.h>", None),
            ("platform/win32/c_win32.cc", '"platform/linux/port_holders_proc.h"', "may not include another one"),
            ("platform/linux/b_posix.cc", '"platform/win32/text_win32.h"', "may not include another one"),
            ("platform/win32/d_user32.cc", '"platform/gtk/keys.h"', "Win32 backend may not include the GTK helpers"),
            ("callerid/b.cc", '"platform/win32/windows_api.h"', "system code may not include platform backend"),
        ]
        code, out = run({path: f"// x\n#include {include}\n" for path, include, _ in cases})
        self.assertEqual(code, 1)
        for path, include, fault in cases:
            said = [line for line in out if line.startswith(f"{path}:2: ")]
            if fault is None:
                self.assertEqual(said, [], path)
            else:
                self.assertEqual(len(said), 1, f"{path}: {out}")
                self.assertIn(fault, said[0])

    def test_a_layers_namespace_is_defined_only_inside_it(self):
        # (file, its text, the line and fault expected or None)
        cases = [
            # The web-process extension answering the platform's window
            # functions itself: no include shows that crossing.
            ("engine/webkit/extension/windows.cc",
             "namespace platform {\nHWND FindWindow() { return nullptr; }\n}  // namespace platform\n",
             (1, "defines in namespace platform, which only platform/ may")),
            ("engine/webkit/a.cc", "#include \"platform/window.h\"\n\nbool platform::PostMessage(HWND) {\n",
             (3, "namespace platform,")),
            ("engine/webkit/b.cc", "namespace platform::gtk {\n", (1, "namespace platform::gtk,")),
            ("shell/a.cc", "namespace quorvel::webkit {\n", (1, "which only engine/ may")),
            ("platform/linux/a_gtk.cc", "namespace quorvel::renderer {\n", (1, "which only engine/ may")),
            ("error/a.cc", "namespace platform {\n", (1, "which only platform/ may")),
            ("browser/a.cc", "namespace quorvel_error {\n", (1, "which only error/ may")),
            # At home, in the fakes and tests, or not a definition at all.
            ("platform/linux/b_gtk.cc", "namespace platform {\nHWND FindWindow() { return nullptr; }\n", None),
            ("platform/gtk/keys.cc", "namespace platform::gtk {\n", None),
            ("platform/window.h", "namespace platform {\n", None),
            ("engine/webkit/c.cc", "namespace quorvel::webkit {\nnamespace {\n", None),
            ("engine/webkit/extension/d.cc", "namespace quorvel::renderer {\n", None),
            ("error/b.cc", "namespace quorvel_error {\n", None),
            ("tests/fakes/fake_platform.cc", "namespace platform {\n", None),
            ("tests/unit/a_test.cc", "namespace quorvel::webkit {\n", None),
            ("engine/webkit/e.cc",
             "using namespace platform;\nnamespace pl = platform;\nHWND Find() { return platform::FindWindow(\"a\", \"b\"); }\n"
             "std::string platform_name() {\n  platform::PostMessage(nullptr, 0, 0, 0);\n", None),
            ("shell/b.cc", "void MainWindow::Create() {\n", None),
        ]
        code, out = run({path: text for path, text, _ in cases})
        self.assertEqual(code, 1)
        for path, text, fault in cases:
            said = [line for line in out if line.startswith(f"{path}:")]
            if fault is None:
                self.assertEqual(said, [], path)
            else:
                line, why = fault
                self.assertEqual(len(said), 1, f"{path}: {out}")
                self.assertTrue(said[0].startswith(f"{path}:{line}: "), said[0])
                self.assertIn(why, said[0])


if __name__ == "__main__":
    unittest.main()
