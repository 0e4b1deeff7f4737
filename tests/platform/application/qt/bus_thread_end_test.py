#!/usr/bin/env python3
"""A desktop-view process whose toolkit bus thread ends late still ends
clean: the preloaded shim (slow_bus_thread_end.c) holds the thread of Qt's
D-Bus connection manager at its very end, as a loaded machine may, while the
process exits; the leak check of a checked build must find nothing. The
process is the account-picture helper, which shows windows on the X server
that run_under_xvfb.py gives it (their accessibility bridge starts the bus
thread).

Usage: bus_thread_end_test.py SHIM.so HELPER
Exits 77 (skipped) when the toolkit starts no bus thread."""

import os
import shutil
import subprocess
import sys
import tempfile


def main():
    shim, helper = sys.argv[1], sys.argv[2]
    if not os.path.exists(shim):
        sys.exit("no shim at %s" % shim)
    home = tempfile.mkdtemp(prefix="kl-bus-thread-end-")
    try:
        environment = dict(os.environ, KL_HOME=home, HOME=home, LD_PRELOAD=shim,
                           XDG_RUNTIME_DIR=os.path.join(home, "run"))
        os.makedirs(environment["XDG_RUNTIME_DIR"], mode=0o700)
        pictures = [os.path.join(home, name) for name in ("notice.png", "box.png", "snap.png")]
        try:
            run = subprocess.run([helper] + pictures, env=environment, capture_output=True,
                                 text=True, timeout=60)
        except subprocess.TimeoutExpired as late:
            sys.exit("the helper did not end within 60 s:\n%s" %
                     ((late.stderr or b"").decode(errors="replace")[-6000:]))
        if "cannot be preloaded" in run.stderr:
            sys.exit("the shim did not load:\n%s" % run.stderr[-3000:])
        if "slow bus thread end: armed" not in run.stderr:
            print("the toolkit started no bus thread: skipped")
            return 77
        if run.returncode != 0 or "LeakSanitizer" in run.stderr:
            sys.exit("the helper ended with %d:\n%s" % (run.returncode, run.stderr[-8000:]))
        print("the bus thread ended late and the process ended clean")
        return 0
    finally:
        shutil.rmtree(home, True)


if __name__ == "__main__":
    sys.exit(main())
