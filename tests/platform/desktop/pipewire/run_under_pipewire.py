#!/usr/bin/env python3
"""Runs a test binary against a PipeWire daemon and WirePlumber of its own
(no compositor), on a private session bus in a temporary root that is its
home; the arguments after the binary go to it. Exits 77 (skipped) when
PipeWire or its companions are not installed."""

import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "e2e"))
import headless_wayland  # noqa: E402


def main():
    missing = [program for program in headless_wayland.MISSING if program != "mutter"]
    if missing:
        print("not installed: " + " ".join(missing) + ": skipped")
        return 77
    with tempfile.TemporaryDirectory(prefix="kl-pipewire-") as root:
        with headless_wayland.HeadlessWayland(root, ()) as daemon:
            env = dict(daemon.env, KL_HOME=os.path.join(root, "kl-home"))
            result = 1
            try:
                result = subprocess.run(sys.argv[1:], env=env, timeout=40).returncode
            finally:
                if result != 0:
                    print("PipeWire's log:\n" + daemon.read_log())
            return result


if __name__ == "__main__":
    sys.exit(main())
