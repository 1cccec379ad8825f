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
            ("error/b.cc", '"resources/build_settings.h"', "error/ shares nothing"),
            ("error/c.cc", '"platform/linux/dialog_units.h"', None),
            ("error/d.cc", '"platform/linux/widget_handles.h"', "error/ shares nothing"),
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
        self.assertEqual((code, out), (0, ["check-layers: every include runs in an allowed direction"]))


if __name__ == "__main__":
    unittest.main()
