#!/usr/bin/env python3
"""The layer check finds an include that goes up, and the tree has none."""

import os
import subprocess
import sys
import tempfile
import unittest

CHECKER = os.path.join(os.path.dirname(__file__), "..", "..", "scripts", "check-layers.py")


def run(root):
    return subprocess.run([sys.executable, CHECKER, root], capture_output=True, text=True)


class CheckLayersTest(unittest.TestCase):
    def write(self, root, path, text):
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w") as f:
            f.write(text)

    def test_fixture_tree(self):
        cases = [
            # (file, its text, expected fault or None)
            ("crypto/Cipher.cpp", '#include "core/Bytes.h"\n', None),
            ("core/Bytes.cpp", '#include "core/Bytes.h"\n#include <vector>\n', None),
            ("core/Up.cpp", '// x\n#include "crypto/Cipher.h"\n',
             "core/Up.cpp:2: kl_core includes crypto/Cipher.h of kl_crypto"),
            ("core/Missing.cpp", '#include "crypto/NotThere.h"\n', None),
            ("session/participants/Record.cpp", '#include "session/Manager.h"\n',
             "session/participants/Record.cpp:1: kl_participants includes session/Manager.h of kl_session"),
            ("session/participants/Record.h", '#include "session/participants/Group.h"\n', None),
        ]
        with tempfile.TemporaryDirectory() as root:
            self.write(root, "core/CMakeLists.txt", "kl_add_layer(kl_core DEPS Boost::headers)\n")
            self.write(root, "crypto/CMakeLists.txt",
                       'kl_add_layer(kl_crypto EXCLUDE "(a|b)" DEPS kl_core)\n')
            self.write(root, "session/CMakeLists.txt",
                       "set(kl_participants_files participants/Record)\n"
                       "target_link_libraries(kl_participants PUBLIC kl_core)\n"
                       "kl_add_layer(kl_session DEPS kl_participants kl_crypto kl_core)\n")
            for name in ("core/Bytes.h", "crypto/Cipher.h", "session/Manager.h",
                         "session/participants/Group.h"):
                self.write(root, name, "#pragma once\n")
            for path, text, _ in cases:
                self.write(root, path, text)
            result = run(root)
            expected = sorted(fault for _, _, fault in cases if fault)
            self.assertEqual(sorted(result.stdout.splitlines()), expected)
            self.assertEqual(result.returncode, 1)

    def test_product_tree_has_no_upward_include(self):
        root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..")
        result = run(root)
        self.assertEqual(result.stdout, "")
        self.assertEqual(result.returncode, 0)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
