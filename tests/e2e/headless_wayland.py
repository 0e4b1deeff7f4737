"""A headless Wayland desktop of its own for a test: mutter without a GPU,
with one virtual monitor per size asked for, PipeWire and WirePlumber, all
on a session bus of their own (dbus-run-session), under a HOME and
XDG_RUNTIME_DIR of their own. Everything runs in a PID namespace of its
own whose first process dies with the caller (even one killed outright),
so no compositor outlives its test. Readiness is waited on as events: the
bus address on a pipe, PipeWire's and the Wayland socket's creation
(inotify) and the compositor's remote-desktop name on the bus.

WirePlumber ends at once when PipeWire's socket is not there yet, and
without it no stream is ever linked to the compositor's: inside the
namespace this file (run as a program) starts PipeWire, waits for its
socket, and only then starts WirePlumber and the compositor."""

import ctypes
import os
import signal
import shutil
import struct
import subprocess
import sys
import time

WAYLAND_DISPLAY = "wayland-kl"
PIPEWIRE_SOCKET = "pipewire-0"
_IN_CREATE = 0x100
_IN_MOVED_TO = 0x80

MISSING = [program for program in ("mutter", "pipewire", "wireplumber", "dbus-run-session",
                                   "gdbus", "unshare") if shutil.which(program) is None]


def _wait_for_file(folder, name, deadline):
    """Waits (inotify) until `folder` holds `name`; False at the deadline."""
    libc = ctypes.CDLL(None, use_errno=True)
    fd = libc.inotify_init1(os.O_NONBLOCK | os.O_CLOEXEC)
    if fd < 0:
        raise OSError(ctypes.get_errno(), "inotify")
    try:
        if libc.inotify_add_watch(fd, folder.encode(), _IN_CREATE | _IN_MOVED_TO) < 0:
            raise OSError(ctypes.get_errno(), "inotify watch")
        import select
        while not os.path.exists(os.path.join(folder, name)):
            left = deadline - time.monotonic()
            if left <= 0:
                return False
            select.select([fd], [], [], left)
            try:
                os.read(fd, 4096)
            except BlockingIOError:
                pass
        return True
    finally:
        os.close(fd)


class HeadlessWayland:
    """Starts the desktop in `root` (its home and runtime folder made
    there); `sizes` are the monitors ("1280x800"), none for PipeWire and
    WirePlumber without a compositor. `env` is what a client of
    it runs with. Stop (or leaving the `with`) ends the whole group."""

    def __init__(self, root, sizes=("1280x800",), timeout=30, own_proc=False):
        """`own_proc`: the namespace mounts a /proc of its own, for clients
        that run inside it (enter_command) and peers that look them up by
        their process ID there, such as the desktop portal."""
        self.root = root
        self.home = os.path.join(root, "home")
        self.runtime = os.path.join(root, "runtime")
        os.makedirs(self.home, exist_ok=True)
        os.makedirs(self.runtime, mode=0o700, exist_ok=True)
        self.log = os.path.join(root, "compositor.log")
        read_end, write_end = os.pipe()
        env = dict(os.environ, HOME=self.home, XDG_RUNTIME_DIR=self.runtime,
                   XDG_CONFIG_HOME=os.path.join(self.home, ".config"),
                   XDG_SESSION_TYPE="wayland")
        for name in ("DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS"):
            env.pop(name, None)
        log = open(self.log, "ab")
        # --kill-child: the namespace's first process gets SIGKILL when
        # unshare goes, and with it every process of the namespace; unshare
        # itself goes when this process does (its parent-death signal).
        self._process = subprocess.Popen(
            ["unshare", "--pid", "--fork", "--kill-child"] +
            (["--mount-proc"] if own_proc else []) + ["--",
             "dbus-run-session", "--", sys.executable, os.path.abspath(__file__),
             str(write_end), str(timeout)] + list(sizes),
            env=env, stdout=log, stderr=log, stdin=subprocess.DEVNULL,
            pass_fds=[write_end], start_new_session=True,
            preexec_fn=lambda: ctypes.CDLL(None).prctl(1, signal.SIGKILL))
        log.close()
        os.close(write_end)
        deadline = time.monotonic() + timeout
        try:
            with os.fdopen(read_end) as ready:
                self.bus = ready.readline().strip()
            if not self.bus:
                raise RuntimeError("the session bus did not start: " + self.read_log())
            self.env = dict(env, DBUS_SESSION_BUS_ADDRESS=self.bus)
            if not sizes:
                # PipeWire and WirePlumber alone.
                if not _wait_for_file(self.runtime, PIPEWIRE_SOCKET, deadline):
                    raise RuntimeError("PipeWire made no socket: " + self.read_log())
                return
            self.env["WAYLAND_DISPLAY"] = WAYLAND_DISPLAY
            if not _wait_for_file(self.runtime, WAYLAND_DISPLAY, deadline):
                raise RuntimeError("the compositor made no Wayland socket: " + self.read_log())
            waited = subprocess.run(
                ["gdbus", "wait", "--session", "--timeout",
                 str(max(1, int(deadline - time.monotonic()))), "org.gnome.Mutter.RemoteDesktop"],
                env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            if waited.returncode != 0:
                raise RuntimeError("the compositor's remote desktop did not come: "
                                   + self.read_log())
        except BaseException:
            self.stop()
            raise

    def enter_command(self):
        """The command prefix that runs a program inside the namespace (its
        process IDs and, with `own_proc`, its /proc)."""
        children = []
        for task in os.listdir("/proc/%d/task" % self._process.pid):
            with open("/proc/%d/task/%s/children" % (self._process.pid, task)) as listed:
                children += listed.read().split()
        if not children:
            raise RuntimeError("the desktop's namespace has no first process")
        return ["nsenter", "--target", children[0], "--pid", "--mount", "--wd=" + os.getcwd(), "--"]

    def read_log(self):
        try:
            with open(self.log, errors="replace") as log:
                return log.read()[-2000:]
        except OSError:
            return ""

    def stop(self):
        if self._process.poll() is None:
            os.killpg(self._process.pid, signal.SIGKILL)
        self._process.wait(timeout=10)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()


def _start_inside(ready_fd, timeout, sizes):
    """The namespace's side, on its session bus: hands the bus's address
    to the caller on `ready_fd`, starts PipeWire, waits for its socket,
    starts WirePlumber and becomes the compositor."""
    with os.fdopen(ready_fd, "w") as ready:
        ready.write(os.environ["DBUS_SESSION_BUS_ADDRESS"] + "\n")
    deadline = time.monotonic() + timeout
    subprocess.Popen(["pipewire"], stdin=subprocess.DEVNULL)
    if not _wait_for_file(os.environ["XDG_RUNTIME_DIR"], PIPEWIRE_SOCKET, deadline):
        sys.exit("PipeWire made no socket")
    subprocess.Popen(["wireplumber"], stdin=subprocess.DEVNULL)
    if not sizes:
        os.execvp("sleep", ["sleep", "infinity"])
    monitors = [argument for size in sizes for argument in ("--virtual-monitor", size)]
    os.execvp("mutter", ["mutter", "--headless", "--wayland", "--no-x11",
                         "--wayland-display=" + WAYLAND_DISPLAY] + monitors)


if __name__ == "__main__":
    _start_inside(int(sys.argv[1]), float(sys.argv[2]), sys.argv[3:])
