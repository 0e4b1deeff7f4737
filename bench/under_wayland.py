#!/usr/bin/env python3
"""Runs a command (the benchmarks) with a headless Wayland desktop of its
own on its session bus: one virtual monitor of 1920 x 1080, the picture
the X display's benchmarks capture, in a temporary root that is its home.
Without the compositor or its companions, or where it cannot start (it
needs root), the command runs as it is, and the rows that need the
desktop say they were skipped."""

import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import headless_wayland  # noqa: E402


def main():
    if headless_wayland.MISSING:
        print("not installed: %s: the Wayland rows are skipped"
              % " ".join(headless_wayland.MISSING), flush=True)
        return subprocess.run(sys.argv[1:]).returncode
    with tempfile.TemporaryDirectory(prefix="kl-bench-wayland-") as root:
        try:
            desktop = headless_wayland.HeadlessWayland(root, ("1920x1080",))
        except (OSError, RuntimeError) as error:
            print("the headless compositor did not start (%s): the Wayland rows are skipped"
                  % str(error)[-300:], flush=True)
            return subprocess.run(sys.argv[1:]).returncode
        with desktop:
            env = dict(desktop.env, KL_HOME=os.path.join(root, "kl-home"))
            return subprocess.run(sys.argv[1:], env=env).returncode


if __name__ == "__main__":
    sys.exit(main())
