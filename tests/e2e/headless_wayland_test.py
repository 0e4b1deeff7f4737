"""The headless Wayland desktop of the tests (headless_wayland.py) with a
PipeWire that makes its socket late: a stand-in first on PATH waits before
it becomes the real PipeWire. The session manager must still be there once
the desktop is ready, as PipeWire shows a client nothing (and links no
stream) until the session manager grants it its rights: pw-dump then ends
with the session manager among the clients. Exits 77 (skipped) when the
desktop's programs are not installed.

Usage: headless_wayland_test.py
"""

import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import headless_wayland  # noqa: E402

# Long enough for a session manager started beside PipeWire to try first.
LATE_SECONDS = 0.5


def main():
    if headless_wayland.MISSING or shutil.which("pw-dump") is None:
        print("not installed: %s: skipped" % " ".join(headless_wayland.MISSING + ["pw-dump"]))
        return 77
    real = shutil.which("pipewire")
    with tempfile.TemporaryDirectory(prefix="kl-wayland-late-") as root:
        shims = os.path.join(root, "bin")
        os.makedirs(shims)
        late = os.path.join(shims, "pipewire")
        with open(late, "w") as script:
            script.write('#!/bin/sh\nsleep %s\nexec %s "$@"\n' % (LATE_SECONDS, real))
        os.chmod(late, 0o755)
        os.environ["PATH"] = shims + os.pathsep + os.environ["PATH"]
        with headless_wayland.HeadlessWayland(root, ("640x480",)) as desktop:
            try:
                dump = subprocess.run(["pw-dump"], env=desktop.env, capture_output=True,
                                      text=True, timeout=15)
            except subprocess.TimeoutExpired:
                print("FAIL: PipeWire showed pw-dump nothing: no session manager\n"
                      + desktop.read_log())
                return 1
            if '"application.name": "WirePlumber"' not in dump.stdout:
                print("FAIL: WirePlumber is not among PipeWire's clients\n" + desktop.read_log())
                return 1
    print("PASS")
    return 0


if __name__ == "__main__":
    sys.exit(main())
