#!/usr/bin/env python3
"""Runs a test binary against an X server of its own whose output can be
driven at several sizes: Xorg with the dummy video driver (Xvfb offers one
size only), on a display it picks itself, its configuration beside this
script and its log in a temporary folder. The arguments after the binary go
to it (a test filter). Exits 77 (skipped) when Xorg or the driver is
missing."""

import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
DRIVER = "/usr/lib/xorg/modules/drivers/dummy_drv.so"


def main():
    if shutil.which("Xorg") is None or not os.path.exists(DRIVER):
        print("Xorg with the dummy video driver is not installed: skipped")
        return 77
    folder = tempfile.mkdtemp(prefix="kl-xorg-dummy-")
    read_end, write_end = os.pipe()
    # Its own configuration only: no folder of snippets, no console.
    server = subprocess.Popen(
        ["Xorg", "-displayfd", str(write_end), "-config", os.path.join(HERE, "xorg-dummy.conf"),
         "-configdir", folder, "-logfile", os.path.join(folder, "Xorg.log"), "-nolisten", "tcp",
         "-noreset", "-novtswitch", "-sharevts", "-keeptty"],
        pass_fds=[write_end], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
        stdin=subprocess.DEVNULL)
    os.close(write_end)
    try:
        with os.fdopen(read_end) as ready:
            display = ready.readline().strip()
        if not display:
            with open(os.path.join(folder, "Xorg.log"), errors="replace") as log:
                print("Xorg did not start:\n" + log.read()[-3000:])
            return 1
        env = dict(os.environ, DISPLAY=":" + display)
        return subprocess.run(sys.argv[1:], env=env, timeout=120).returncode
    finally:
        server.terminate()
        try:
            server.wait(timeout=10)
        except subprocess.TimeoutExpired:
            server.kill()
            server.wait()
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
