#!/usr/bin/env python3
"""Runs a test binary against a headless Wayland desktop of its own (two
virtual monitors, 1280x800 and 1024x768), in a temporary root that is its
home; the arguments after the binary go to it. Exits 77 (skipped) when the
compositor or its companions are not installed."""

import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "e2e"))
import headless_wayland  # noqa: E402


def main():
    if headless_wayland.MISSING:
        print("not installed: " + " ".join(headless_wayland.MISSING) + ": skipped")
        return 77
    with tempfile.TemporaryDirectory(prefix="kl-wayland-") as root:
        with headless_wayland.HeadlessWayland(root, ("1280x800", "1024x768")) as desktop:
            env = dict(desktop.env, KL_HOME=os.path.join(root, "kl-home"))
            result = 1
            try:
                result = subprocess.run(sys.argv[1:], env=env, timeout=40).returncode
            finally:
                if result != 0:
                    print("The compositor's log:\n" + desktop.read_log())
            return result


if __name__ == "__main__":
    sys.exit(main())
