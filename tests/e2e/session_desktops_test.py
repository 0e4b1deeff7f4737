"""The scenarios' signals to the desktop processes an instance started
reach only those: a process ID from the instance's log that has come round
to another process (another scenario's desktop process on a loaded run)
keeps running when the instance ends, while the instance's own desktop
process is ended.

Usage: session_desktops_test.py SERVERS APPLICATION
"""

import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
# The scenarios' module reads its programs from the command line.
sys.argv = sys.argv[:3] + ["none"]
import session_test  # noqa: E402
from e2e_support import LOG_NAME, fail  # noqa: E402


def sleeper(home):
    """A process that waits, on `home` as an instance's desktop process
    runs, or on another home."""
    return subprocess.Popen(["sleep", "120"], env=dict(os.environ, KL_HOME=home),
                            stdin=subprocess.PIPE, text=True)


def main():
    with tempfile.TemporaryDirectory(prefix="kl-e2e-desktops-") as root:
        home = os.path.join(root, "a")
        elsewhere = os.path.join(root, "b")
        os.makedirs(home)
        own, stranger = sleeper(home), sleeper(elsewhere)
        try:
            with open(os.path.join(home, LOG_NAME), "w") as log:
                for process in (own, stranger):
                    log.write("Desktop process started, PID=%d\n" % process.pid)
            # The instance without its start: the application is a sleeper
            # on its home, which the end terminates.
            instance = session_test.Instance.__new__(session_test.Instance)
            instance.name, instance.home, instance.log_start = "A", home, 0
            instance.terminated = False
            instance.process = sleeper(home)
            instance.end()
            try:
                own.wait(timeout=30)
            except subprocess.TimeoutExpired:
                fail("the instance's own desktop process was not ended")
            if stranger.poll() is not None:
                fail("a process that took a logged desktop process's ID was ended (%s)"
                     % stranger.returncode)
            if instance.runs_desktop(stranger.pid) or instance.runs_desktop(own.pid):
                fail("a process not running on the instance's home counts as its desktop")
        finally:
            for process in (own, stranger):
                if process.poll() is None:
                    process.kill()
                process.wait()
    print("PASS")


if __name__ == "__main__":
    main()
