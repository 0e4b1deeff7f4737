#!/usr/bin/env python3
"""Runs the desktop view's test binary against an X server of its own (Xvfb,
on a display it picks itself) with Qt's xcb platform; the arguments after the
binary go to it (a test filter). Exits 77 (skipped) when Xvfb is missing."""

import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "e2e"))
from e2e_support import DESKTOP_VIEW_SUPPRESSIONS, leak_check_environment  # noqa: E402


def main():
    if shutil.which("Xvfb") is None:
        print("Xvfb is not installed: skipped")
        return 77
    read_end, write_end = os.pipe()
    server = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
        pass_fds=[write_end], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    try:
        with os.fdopen(read_end) as ready:
            display = ready.readline().strip()
        if not display:
            print("Xvfb did not start")
            return 1
        env = dict(os.environ, DISPLAY=":" + display, QT_QPA_PLATFORM="xcb", WAYLAND_DISPLAY="")
        # No session bus: the toolkit's accessibility bridge would otherwise
        # start one.
        env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=/nonexistent/no-session-bus"
        # The X keyboard library hands strndup() buffers without a
        # terminating zero, which is correct and which the strict string
        # checks of the sanitizer build take for an overflow; what the system
        # libraries keep to the end of the process on purpose is no leak.
        if env.get("ASAN_OPTIONS"):
            env["ASAN_OPTIONS"] += ":strict_string_checks=0"
        env.update(leak_check_environment(DESKTOP_VIEW_SUPPRESSIONS))
        return subprocess.run(sys.argv[1:], env=env, timeout=240).returncode
    finally:
        server.terminate()
        server.wait(timeout=10)


if __name__ == "__main__":
    sys.exit(main())
