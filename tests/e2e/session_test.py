"""A support session across two instances of the application on one machine,
through the loopback master, keep-alive server and router: machine A is the
user who needs help, machine B the supporter. Each instance has a home of its
own and runs its network side in its own process; both are pointed at the
servers through their machine settings only. The run happens in a private
network namespace, where the servers may listen on the product's ports.

A scenario is a step ("online", "connect", "secure", "incoming-login") over
plain TCP, or a step followed by the way out of both instances: "-http" with
nothing listening on the plain TCP port or port 443, so that the instances'
connection check falls back to the HTTP tunnel; "-443-proxy" with the
servers on port 443 alone and a squid proxy on loopback, set as the
instances' proxy, which they reach the servers through.

The NAT ways put each instance in a network namespace of its own behind a
NAT box of its own (nftables in a namespace each) and the servers on the
public side between the boxes: "-nat" masquerades as a home router does,
"-symmetric-nat" gives each destination a public port of its own. The
reflector way ("-reflector") puts both instances on the servers' LAN beside
a third host that sends their datagrams on to both of them, where the direct
path between them carries only small datagrams.

The LAN scenarios ("lan", "lan-wrong-password", "lan-off") use no server at
all: each machine runs in a network namespace of its own, the two joined by
a veth pair with the test's own addresses and no route anywhere else, and
both are started with direct LAN connections on from the command line (A
without them in "lan-off"); B connects to the address A's main window shows.
"run-build" is "lan" with the programs that a build folder's manifest lists,
copied apart from it.

Usage: session_test.py SERVERS APPLICATION SCENARIO
"""

import atexit
import bisect
import contextlib
import grp
import itertools
import json
import os
import plistlib
import pwd
import re
import select
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import threading
import time
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_support import (DESKTOP_VIEW_SUPPRESSIONS, WEB_ENGINE_SUPPRESSIONS,  # noqa: E402
                         Lines, end, fail, in_own_namespace, inside_namespace,
                         leak_check_environment, log_text, runnable_as, set_machine_settings,
                         set_user_machine_settings, skip, split_lines, staged_program,
                         wait_for)

# A run outside a network namespace of its own starts the script again in
# one and only waits for it: at once, before the rest of the script is read
# and its modules imported, which only the run inside needs.
if __name__ == "__main__" and not inside_namespace():
    sys.exit(in_own_namespace(["unshare", "--net"] if os.geteuid() == 0 else None))

import gallery_checks  # noqa: E402
import png_rgb  # noqa: E402
import sound_server  # noqa: E402

SERVERS = sys.argv[1]
# The picture comparison is built beside the servers program.
SCREEN_PATTERN = os.path.join(os.path.dirname(os.path.abspath(SERVERS)), "kl_screen_pattern")
PICTURE_WINDOWS = os.path.join(os.path.dirname(os.path.abspath(SERVERS)),
                               "kl_account_picture_windows")
FILE_PANELS = os.path.join(os.path.dirname(os.path.abspath(SERVERS)), "kl_file_panel_windows")
BACK_MONITOR = os.path.join(os.path.dirname(os.path.abspath(SERVERS)), "kl_back_monitor_window")
SESSION_LIST_WINDOW = os.path.join(os.path.dirname(os.path.abspath(SERVERS)),
                                   "kl_session_list_window")
VIDEO_TILES_WINDOW = os.path.join(os.path.dirname(os.path.abspath(SERVERS)),
                                  "kl_video_tiles_window")
AUDIO_CONFERENCE_WINDOW = os.path.join(os.path.dirname(os.path.abspath(SERVERS)),
                                       "kl_audio_conference_window")
WHITEBOARD_WINDOW = os.path.join(os.path.dirname(os.path.abspath(SERVERS)),
                                 "kl_whiteboard_window")
WHITEBOARD_OVERLAY_WINDOW = os.path.join(os.path.dirname(os.path.abspath(SERVERS)),
                                         "kl_whiteboard_overlay_window")
INVITATION_MAIL_WINDOW = os.path.join(os.path.dirname(os.path.abspath(SERVERS)),
                                      "kl_invitation_mail_window")
SUPPORT_CHAT_WINDOW = os.path.join(os.path.dirname(os.path.abspath(SERVERS)),
                                   "kl_support_chat_window")
# Built with the browser engine only.
CLOUD_PICKER_WINDOW = os.path.join(os.path.dirname(os.path.abspath(SERVERS)),
                                   "kl_cloud_picker_window")
SHAPER = os.path.join(os.path.dirname(os.path.abspath(SERVERS)), "kl_loopback_shaper")
APPLICATION = sys.argv[2]
SCENARIO = sys.argv[3]
# The master, the keep-alive server and the router each listen on a
# loopback address of its own, on the port of the way out.
MASTER, KEEPALIVE, ROUTER = "127.0.0.1", "127.0.0.2", "127.0.0.3"
# The IDs the servers hand out, in turn: A registers first.
FIRST_ID, SECOND_ID, THIRD_ID = 1000001, 1000002, 1000003
# The application's network side refuses to serve a root interface as the
# user at the screen, so the instances run as an ordinary account.
OTHER_USER, OTHER_GROUP = "nobody", "nogroup"
MAIN_WINDOW = "Kolmarinth"
PANEL_WINDOW = "Session control"
# The sheet over a remote-control window while its connection is restored.
RECONNECT_SHEET = "Reconnecting…"
WRONG_PASSWORD = "wrong1"
PASSWORD_DIALOG = "Password"
OPTIONS_WINDOW = "Options"
# The box of a connect that cannot start (an invalid ID).
CONNECT_ERROR_BOX = "Cannot connect"
RETRY_PROMPT = "The password was wrong. Please try again."
TYPED_TEXT = "Hi there!"
INCOMING_LOG = "Connections_incoming.txt"
USER_NAMES = {"A": "Ann Asker", "B": "Ben Helper", "C": "Cleo Nearby", "D": "Dan Offline"}
# What a session shows for a partner it cannot name.
UNKNOWN_PARTNER = "Unknown partner"
# The box of a session's file-share widget, docked in its control panel
# (its lines print inside the panel's, indented), and the open panel that
# "Add files" and "Download" ask.
FILE_SHARE_BOX = "File share"
# The participant list's box of a session of two, docked in its panel.
SESSION_LIST = "Session list"
OPEN_PANEL = "Open"
FILE_SHARE_BOX_WINDOW = os.path.join(os.path.dirname(os.path.abspath(SERVERS)),
                                     "kl_file_share_box_window")
MEETING_WINDOW = "Meeting"
# The whiteboard's box docked in a panel (its own window, its lines printed
# in the panel's), and its overlay on the side whose screen is shown.
WHITEBOARD_BOX = "Whiteboard"
WHITEBOARD_OVERLAY = "Whiteboard overlay"
AUDIO_WINDOW = "Audio"


def ordinary_user():
    """(uid, gid) of the account the instances run as, and the command prefix
    that becomes it; skips where this run cannot become another user."""
    if os.geteuid() != 0:
        skip("only a root run can start the instances as an ordinary user")
    try:
        owner = (pwd.getpwnam(OTHER_USER).pw_uid, grp.getgrnam(OTHER_GROUP).gr_gid)
    except KeyError:
        skip("no %s:%s account to run the instances as" % (OTHER_USER, OTHER_GROUP))
    prefix = ["setpriv", "--reuid=%d" % owner[0], "--regid=%d" % owner[1], "--clear-groups"]
    if not shutil.which("setpriv"):
        skip("setpriv is not installed")
    global APPLICATION
    runnable, why = runnable_as(prefix, APPLICATION)
    if not runnable:
        skip("%s cannot run %s: %s" % (OTHER_USER, APPLICATION, why))
    APPLICATION = runnable
    return owner, prefix


def readable_copy(path):
    """A copy of the file at `path` that the instances' account can read, and
    run where the file is a program (a clone inside a private folder is out
    of its reach), removed when this script ends."""
    folder = tempfile.mkdtemp(prefix="kl-e2e-file-")
    atexit.register(shutil.rmtree, folder, True)
    os.chmod(folder, 0o755)
    copy = os.path.join(folder, os.path.basename(path))
    shutil.copy(path, copy)
    os.chmod(copy, 0o755 if os.access(path, os.X_OK) else 0o644)
    return copy


class Windows:
    """The windows an instance prints ("[window] TITLE" and "  LABEL: VALUE"
    lines), each block's last state by title. The lines are parsed once, as
    they arrive: scenarios ask after every line, and reparsing the whole
    output each time made the waits quadratic in it."""

    def __init__(self, lines):
        self.lines = lines
        # How many of the lines are parsed; the ended blocks as (index of
        # their "[window]" line, title, labels); the block still printing,
        # [index, title, labels] or None; each title's last ended block.
        self._parsed = 0
        self._ended = []
        self._open = None
        self._last = {}

    def _parse(self):
        seen = self.lines.seen
        while self._parsed < len(seen):
            index, line = self._parsed, seen[self._parsed]
            self._parsed += 1
            if line.startswith("[window] "):
                self._end_open()
                self._open = [index, line[len("[window] "):], {}]
            elif self._open is not None and re.match(r"  \[[x ]\] ", line):
                # A check box: its title, its state ("[x]" or "[ ]") the value.
                self._open[2][line[6:]] = line[2:5]
            elif self._open is not None and line.startswith("  ") and ": " in line:
                label, value = line[2:].split(": ", 1)
                self._open[2][label] = value
            else:
                self._end_open()

    def _end_open(self):
        if self._open is not None:
            block = tuple(self._open)
            self._ended.append(block)
            self._last[block[1]] = block[2]
            self._open = None

    def _first_ended_from(self, start):
        return bisect.bisect_left(self._ended, start, key=lambda block: block[0])

    def _blocks(self, start=0):
        """(title, labels) of every block whose "[window]" line is at `start`
        or later, in order, the one still printing last."""
        self._parse()
        for _, title, labels in self._ended[self._first_ended_from(start):]:
            yield title, labels
        if self._open is not None and self._open[0] >= start:
            yield self._open[1], dict(self._open[2])

    def latest(self, title):
        self._parse()
        if self._open is not None and self._open[1] == title:
            return dict(self._open[2])
        return self._last.get(title)

    def wait_for(self, title, predicate, what, seconds=60, start=0):
        """The labels of the first printed state of the window `title` that
        `predicate` accepts, from the line `start` on; a block counts once
        the next line began."""
        # Ended blocks once refused stay refused: only the later ones and
        # the one still printing are asked again.
        next_ended = [None]
        found = []

        def first_accepted():
            self._parse()
            if next_ended[0] is None:
                next_ended[0] = self._first_ended_from(start)
            while next_ended[0] < len(self._ended):
                _, block_title, labels = self._ended[next_ended[0]]
                if block_title == title and predicate(labels):
                    return labels
                next_ended[0] += 1
            if (self._open is not None and self._open[0] >= start and self._open[1] == title
                    and predicate(self._open[2])):
                return dict(self._open[2])
            return None

        def accepted(_line):
            labels = first_accepted()
            if labels is not None:
                found.append(labels)
            return labels is not None

        self.lines.wait_for(accepted, what, seconds, start)
        return found[0] if found else None


class ClosableOutput:
    """The read end of a process's standard output (and error), read as it
    arrives, that the scenario can close while the process runs, as a terminal
    that goes away leaves the printing process without a reader."""

    def __init__(self):
        self.read_end, self.write_end = os.pipe()
        self._closing = threading.Event()
        self._closed = threading.Event()

    def batches(self):
        """The lines as they arrive, a list for each read."""
        pending = b""
        try:
            while not self._closing.is_set():
                ready, _, _ = select.select([self.read_end], [], [], 0.1)
                if not ready:
                    continue
                chunk = os.read(self.read_end, 65536)
                if not chunk:
                    break
                lines, pending = split_lines(pending, chunk)
                if lines:
                    yield lines
            if pending and not self._closing.is_set():
                yield [pending.decode("utf-8", "replace")]
        finally:
            os.close(self.read_end)
            self._closed.set()

    def close(self):
        """Nothing more is read: returns once the read end is closed (the
        lines seen so far end there)."""
        self._closing.set()
        if not self._closed.wait(10):
            fail("the output was not closed")


class Instance:
    """One instance of the application with its home, its printed lines and
    the desktop processes its network side started."""

    def __init__(self, name, home, ipc_port, owner, run_as, machine_id, way_settings,
                 arguments=(), environment=None, user_settings=None, application=None):
        self.name = name
        self.machine_id = machine_id
        self.way_settings = way_settings
        self.home = home
        self.as_root = tuple(owner) == (0, 0)
        os.chown(home, *owner)
        for folder in ("run", "tmp"):
            path = os.path.join(home, folder)
            os.makedirs(path, mode=0o700)
            os.chown(path, *owner)
        # The built-in master host is the loopback master; the IPC port is
        # the instance's own, as two network sides share this machine.
        values = dict(way_settings, **{
            "BuiltInMasterServer": MASTER,
            # Booleans are stored as numbers, as the settings write them.
            "UseTestMasterKeys": 1,
            "IPC_Port_Service": ipc_port,
            # Verbose: the session controller's phases are logged there.
            "Log_Level": 70,
        })
        set_machine_settings(home, values, owner)
        # An ordinary user's network side keeps its machine settings among
        # that user's preferences.
        preferences = set_user_machine_settings(home, values, owner)
        # The user's name, which the instance tells its partners.
        path = os.path.join(preferences, "com.kolmarinth.kolmarinth10.plist")
        with open(path, "wb") as f:
            # The pattern screen unless the step shares a real display: the
            # scenarios compare the remote screen with the known pattern;
            # likewise the stand-in camera's pattern and the stand-in
            # microphone's tones, whatever devices the machine has.
            plistlib.dump(dict({"DesktopStandIn": 1, "MultiMedia\\StandInCamera": 1,
                                "MultiMedia\\StandInAudioDevices": 1, **(user_settings or {})},
                               Username=USER_NAMES[name]), f)
        os.chown(path, *owner)
        env = dict(os.environ, KL_HOME=home, XDG_RUNTIME_DIR=os.path.join(home, "run"),
                   TMPDIR=os.path.join(home, "tmp"))
        # An instance with a display of its own opens windows there (and
        # prints them as well, for the scenario to read); the others stay on
        # the terminal.
        if environment and environment.get("DISPLAY"):
            env.pop("KL_HEADLESS", None)
        env.update(environment or {})
        self.application = application or APPLICATION
        self.command = run_as + [self.application] + list(arguments)
        self.env = env
        # Where this run's part of the log begins (a restart on the same home
        # writes on behind the last run's lines).
        self.log_start = 0
        self._start()

    def _start(self):
        self.terminated = False
        self.output = ClosableOutput()
        self.process = subprocess.Popen(self.command, env=self.env, stdin=subprocess.PIPE,
                                        stdout=self.output.write_end, stderr=subprocess.STDOUT,
                                        text=True)
        os.close(self.output.write_end)
        self.lines = Lines(self.output, self.name)
        self.windows = Windows(self.lines)

    def processes(self):
        """The IDs of this run's processes: the application and every process
        below it."""
        found, queue = [], [self.process.pid]
        while queue:
            pid = queue.pop()
            found.append(pid)
            for task in os.listdir("/proc/%d/task" % pid) if os.path.isdir(
                    "/proc/%d/task" % pid) else []:
                try:
                    with open("/proc/%d/task/%s/children" % (pid, task)) as f:
                        queue.extend(int(child) for child in f.read().split())
                except OSError:
                    pass
        return found

    def kill(self):
        """Kills this run's processes with SIGKILL, as a machine losing its
        power would end them, and the desktop processes it started, and
        waits until every one of them has ended: a run started again on the
        same home must meet no process of this one still holding its socket
        or writing its files."""
        descriptors = {}
        for pid in self.processes():
            try:
                descriptors[pid] = os.pidfd_open(pid)
            except OSError:
                pass  # ended meanwhile
        for pid in self.started_desktops():
            descriptor = None if pid in descriptors else self.own_desktop(pid)
            if descriptor is not None:
                descriptors[pid] = descriptor
        try:
            for descriptor in descriptors.values():
                try:
                    signal.pidfd_send_signal(descriptor, signal.SIGKILL)
                except ProcessLookupError:
                    pass
            # A process descriptor reads as ready once all of the process's
            # threads have ended (and with them its files and sockets).
            running = {descriptor: pid for pid, descriptor in descriptors.items()}
            waiting = select.poll()
            for descriptor in running:
                waiting.register(descriptor, select.POLLIN)
            deadline = time.monotonic() + 30
            while running:
                left = deadline - time.monotonic()
                if left <= 0:
                    fail("%s's processes %s outlived SIGKILL"
                         % (self.name, sorted(running.values())))
                for descriptor, _ in waiting.poll(left * 1000):
                    waiting.unregister(descriptor)
                    del running[descriptor]
        finally:
            for descriptor in descriptors.values():
                os.close(descriptor)
        self.process.wait()
        self.lines.drain(0)

    def restart(self):
        """Starts the application again on the same home; the log read from
        now on begins where the last run's ended."""
        self.log_start = len(log_text(self.home))
        self._start()

    def log(self):
        return log_text(self.home)[self.log_start:]

    def send(self, line):
        self.process.stdin.write(line + "\n")
        self.process.stdin.flush()

    def printed(self, wait=5):
        """Every line the instance printed so far (waiting up to `wait`
        seconds for each further line); once it has ended, all of them."""
        return self.lines.drain(wait)

    def started_desktops(self):
        """The process IDs of the desktop processes this instance started."""
        return [int(pid) for pid in re.findall(r"Desktop process started, PID=(\d+)", self.log())]

    def own_desktop(self, pid):
        """A process descriptor of the desktop process `pid` that this
        instance started, or None once that one has ended. Process IDs come
        round again (the machine's range is small, and a loaded test run goes
        through it within seconds, threads included), so an ID from the log
        may name another scenario's desktop process by now: the process
        behind the descriptor is this instance's only when it runs on this
        instance's home."""
        try:
            descriptor = os.pidfd_open(pid)
        except OSError:
            return None
        try:
            with open("/proc/%d/environ" % pid, "rb") as f:
                environment = f.read().split(b"\0")
        except OSError:
            environment = []
        # Read after the descriptor was opened: should the ID have come round
        # meanwhile, the descriptor's process has ended and takes no signal.
        if ("KL_HOME=%s" % self.home).encode() in environment:
            return descriptor
        os.close(descriptor)
        return None

    def runs_desktop(self, pid):
        """Whether the desktop process `pid` that this instance started still
        runs (a zombie has ended)."""
        descriptor = self.own_desktop(pid)
        if descriptor is None:
            return False
        os.close(descriptor)
        return True

    def signal_desktops(self, number):
        """Sends the signal `number` to each desktop process this instance
        started that still runs; how many those were."""
        sent = 0
        for pid in self.started_desktops():
            descriptor = self.own_desktop(pid)
            if descriptor is None:
                continue
            try:
                signal.pidfd_send_signal(descriptor, number)
                sent += 1
            except ProcessLookupError:
                pass
            finally:
                os.close(descriptor)
        return sent

    def terminate(self):
        """SIGTERM, which quits the application without asking; sent once,
        as a second one during the shutdown ends the program at once."""
        if not self.terminated and self.process.poll() is None:
            self.process.terminate()
        self.terminated = True

    def end(self):
        self.terminate()
        status = end(self.process)
        self.signal_desktops(signal.SIGTERM)
        return status


def quit_side_by_side(instances):
    """Sends each instance its SIGTERM before waiting for any one's end, so
    that each quits on its own and none waits on another; their statuses."""
    for instance in instances:
        instance.terminate()
    return [instance.end() for instance in instances]


def plain_id(text):
    return text.replace(" ", "")


def wait_online(instance, expected_id):
    """Waits for the main window to show the registered ID; its labels."""
    labels = instance.windows.wait_for(
        MAIN_WINDOW, lambda labels: plain_id(labels.get("ID", "")) == str(expected_id),
        "%s's main window to show the ID %d" % (instance.name, expected_id))
    if labels is None:
        fail("%s's main window never showed its ID; log:\n%s" % (instance.name,
                                                                 instance.log()[-4000:]))
    return labels


def scenario_online(servers, a, b):
    """Both instances go online at the servers; A's main window shows the ID
    the master gave it and a session password to hand to the supporter."""
    for instance, expected_id in ((a, FIRST_ID), (b, SECOND_ID)):
        wait_online(instance, expected_id)
        instance.windows.wait_for(
            MAIN_WINDOW, lambda labels: "Ready to connect" in labels.get("Status", ""),
            "%s's main window to say it is ready" % instance.name)
    password = main_window_password(a)
    if not re.fullmatch(r"\S{4,}", password):
        fail("A's password is no password: %r" % password)
    families = [line.split()[1] for line in servers.seen if line.startswith("request ")]
    if families.count("Login") < 2:
        fail("not a login of each machine: %s" % families)


def scenario_quit_servers_gone(servers, a, b):
    """Both instances online; the servers end, as when the way out is lost,
    and each instance's keep-alive link finds its server gone. Told to quit,
    each ends within a few seconds: a link that is reconnecting ends at once
    instead of trying on (which held the quit for over 20 s)."""
    for instance, expected_id in ((a, FIRST_ID), (b, SECOND_ID)):
        wait_online(instance, expected_id)
    RUNNING_SERVERS.process.stdin.close()
    try:
        RUNNING_SERVERS.process.wait(timeout=30)
    except subprocess.TimeoutExpired:
        fail("the servers did not end when their input closed")
    # Its link lost, the keep-alive link tries its server again; when the
    # servers ended it on their way out, it has ended (and asks the master
    # again later).
    refused = re.compile(r"Connect failed to dest-ip (%s):|KeepAliveConnection with %s ended" % (
        "|".join(re.escape(address) for address in (MASTER, KEEPALIVE)), re.escape(KEEPALIVE)))
    for instance in (a, b):
        wait_for(lambda i=instance: refused.search(i.log()) is not None,
                 "%s's keep-alive link to try the servers again" % instance.name,
                 lambda i=instance: i.log()[-4000:])
    started = time.monotonic()
    statuses = quit_side_by_side([a, b])
    took = time.monotonic() - started
    if any(status != 0 for status in statuses):
        fail("an instance did not end cleanly (%s)" % statuses)
    if took > 10:
        fail("the instances took %.1f s to quit without their servers" % took)
    print("both instances quit %.1f s after their SIGTERM" % took)


def scenario_options(servers, a, b):
    """A opens the options from the main window's Options button: the tabs
    print as a toolbar line and each setting as a labelled line. A edits the
    noise gate threshold (shown as a share of 1) on the Audio conferencing
    tab, which marks the line modified until Apply writes it; closed and
    opened again, the window shows the applied value on the tab shown last."""
    wait_online(a, FIRST_ID)
    a.send("press %s Options" % MAIN_WINDOW)
    general = a.windows.wait_for(
        OPTIONS_WINDOW, lambda labels: labels.get("Toolbar", "").startswith("[General"),
        "A's options window on its General tab")
    if "Logging" not in general:
        fail("A's General tab printed no Logging line: %s" % general)
    # Each tab, drawn by the desktop view offscreen, as a person sees it.
    gallery = Gallery(os.environ.get("KL_GALLERY_OUT"))
    gallery.grab(a, OPTIONS_WINDOW, "options-general")
    a.send("press %s Video" % OPTIONS_WINDOW)
    a.windows.wait_for(OPTIONS_WINDOW, lambda labels: "Camera" in labels, "A's Video tab")
    # The stand-in camera's picture shows below the camera's line.
    a.windows.wait_for(OPTIONS_WINDOW, lambda labels: re.match(r"\d+x\d+ drawn", labels.get("Video", "")),
                       "A's Video tab to show the stand-in camera's picture", seconds=20)
    gallery.grab(a, OPTIONS_WINDOW, "options-video")
    a.send("press %s Audio conferencing" % OPTIONS_WINDOW)
    audio = a.windows.wait_for(
        OPTIONS_WINDOW, lambda labels: "Noise gate threshold" in labels,
        "A's Audio conferencing tab")
    # The stand-in microphone plays its tone: the meter rises with its level
    # (a level's change prints nothing of itself; each look prints it).
    deadline = time.monotonic() + 20
    while True:
        look = len(a.lines.seen)
        a.send("show %s" % OPTIONS_WINDOW)
        level = a.windows.wait_for(OPTIONS_WINDOW, lambda labels: "Microphone level" in labels,
                                   "A's Audio conferencing tab to print again",
                                   start=look)["Microphone level"]
        if level != "0%":
            break
        if time.monotonic() > deadline:
            fail("A's microphone level stays at 0% with the stand-in microphone's tone")
        time.sleep(0.2)
    gallery.grab(a, OPTIONS_WINDOW, "options-audio-conferencing")
    # The meter as drawn shows the level the window printed.
    meters = [widget for widget in widgets_of(gallery, a, "options-audio-conferencing")
              if widget.get("name") == "Microphone level" and "share" in widget]
    if not meters or abs(meters[0]["share"] * 100 - int(level.rstrip("%"))) > 2:
        fail("A's microphone meter as drawn does not show the level %s: %s" % (level, meters))
    if gallery.findings and os.environ.get("KL_GALLERY_CHECKS") != "report":
        fail("the pictures of A's options window:\n  " + "\n  ".join(gallery.findings))
    # The product's threshold (12 unless set) shows as a share of 1.
    if (re.fullmatch(r"0\.\d+|[01]", audio["Noise gate threshold"]) is None
            or audio["Noise gate threshold"] == "0.3"):
        fail("the stored threshold is not shown as a share of 1: %s" % audio)
    a.send("set %s Noise gate threshold 0.3" % OPTIONS_WINDOW)
    a.windows.wait_for(
        OPTIONS_WINDOW,
        lambda labels: labels.get("Noise gate threshold") == "0.3 (modified)",
        "A's threshold line to be marked modified")
    a.send("press %s Apply" % OPTIONS_WINDOW)
    a.windows.wait_for(
        OPTIONS_WINDOW, lambda labels: labels.get("Noise gate threshold") == "0.3",
        "A's threshold line to be applied")
    a.send("close %s" % OPTIONS_WINDOW)
    a.lines.wait_for(lambda line: line == "[window closed] " + OPTIONS_WINDOW,
                     "A's options window to close")
    shown = len(a.lines.seen)
    a.send("press %s Options" % MAIN_WINDOW)
    a.lines.wait_for(lambda line: line == "[window] " + OPTIONS_WINDOW,
                     "A's options window to open again on its last tab", start=shown)
    a.windows.wait_for(
        OPTIONS_WINDOW, lambda labels: labels.get("Noise gate threshold") == "0.3",
        "A's reopened options to show the applied threshold")
    a.send("close %s" % OPTIONS_WINDOW)


# A draws its windows offscreen, for the pictures of the tabs.
scenario_options.environment = lambda home: offscreen_environment(home)


def main_window_password(instance):
    labels = instance.windows.wait_for(
        MAIN_WINDOW, lambda labels: labels.get("Password", "-") != "-",
        "%s's main window to show a session password" % instance.name)
    return labels["Password"]


def both_logs(a, b):
    """The ends of both instances' logs and of what they printed, for a
    failure's details: the desktop processes a network side starts print to
    its output, so a sanitizer's report or an abort of theirs is there and
    not in the log."""
    return "\n".join("%s's log:\n%s\n%s's output:\n%s" % (
        instance.name, instance.log()[-6000:], instance.name,
        "\n".join(instance.printed(wait=0).splitlines()[-200:])) for instance in (a, b))


def connect(a, b, password):
    """B connects to A's ID with `password` from its main window."""
    b.send("set %s PartnerID %s" % (MAIN_WINDOW, ROAD.partner(a)))
    b.send("set %s PartnerPassword %s" % (MAIN_WINDOW, password))
    b.send("press %s Connect" % MAIN_WINDOW)


def scenario_connect(servers, a, b):
    """B connects to A's ID with A's password through its main window: the
    route request reaches the master, the router joins the two machines and
    A's network side starts its desktop process for the incoming session."""
    for instance, expected_id in ((a, FIRST_ID), (b, SECOND_ID)):
        wait_online(instance, expected_id)
    connect(a, b, main_window_password(a))
    servers.wait_for(lambda line: line.startswith("request RequestRoute2 id=%d" % SECOND_ID),
                     "B's route request")
    details = lambda: both_logs(a, b)
    wait_for(lambda: a.started_desktops(), "A's network side to start its desktop process",
             details)
    # The desktop process links to A's network side as the desktop (type 4).
    wait_for(lambda: re.search(r"SetQuorlixIDforSession\(\) id=\d+ session=-?\d+ ptype=4", a.log()),
             "A's desktop process to link to A's network side", details)


def scenario_secure(servers, a, b):
    """After the connect, both machines get their certificates signed and
    their revocation checked by the certificate authority the router plays,
    and the secure channel between B and A comes up: B's hello reaches A,
    A's server handshake reaches B with the session key."""
    scenario_connect(servers, a, b)
    details = lambda: both_logs(a, b)
    for instance in (a, b):
        servers.wait_for(
            lambda line, instance=instance: re.fullmatch(
                r"authority %d type 15 answered 3" % instance.machine_id, line),
            "%s's revocation check to be answered" % instance.name)
    wait_for(lambda: "Negotiating session encryption: client hello received from %d" % SECOND_ID
             in a.log(), "A to receive B's client hello", details)
    wait_for(lambda: "Negotiating session encryption: server handshake received" in b.log()
             and "encryption established" in b.log(),
             "B to receive A's server handshake", details)


def scenario_incoming_login(servers, a, b):
    """After the secure channel, A's desktop process takes the incoming
    session's start and runs its partner login: it speaks first with its
    version, which it hands to A's network side for B; B's login takes it
    over the session's data channel and goes on to authenticate."""
    scenario_secure(servers, a, b)
    details = lambda: both_logs(a, b)
    wait_for(lambda: re.search(r"Desktop process: partner login for session \d+", a.log()),
             "A's desktop process to start the partner login", details)
    wait_for(lambda: "CLogin::NegotiateVersionServer()" in a.log(),
             "A's partner login to send its version", details)
    wait_for(lambda: "CLoginClient::AuthenticateClient()" in b.log(),
             "B's login to take A's version and authenticate", details)


def scenario_login(servers, a, b):
    """B logs in with A's password: A's desktop process hands the session on
    and shows its screen, B's session controller hears who A is, gets the
    display parameters and the first screen update, and A's interface shows
    the control panel of the incoming session."""
    ROAD.wait_ready(a, b)
    password = log_in(a, b, main_window_password(a))
    # Nobody is signed in to an account: each side's session publishes
    # account 0 and no picture address on its own participant record.
    published = re.compile(r'OwnAccountSync\[\d+\]::Update\(\): own participant \d+ '
                           r'publishes account 0, picture base ""')
    for instance in (a, b):
        wait_for(lambda instance=instance: published.search(instance.log()),
                 "%s's session to publish no account on its own participant record"
                 % instance.name, lambda: both_logs(a, b))
    return password


def log_in(a, b, password, a_from=0, a_lines_from=0):
    """B logs in with `password`; what A logged and printed before `a_from`
    and `a_lines_from` (an earlier session's) does not count."""
    started = time.monotonic()
    connect(a, b, password)
    details = lambda: both_logs(a, b)
    wait_for(lambda: re.search(r"Desktop process: showing the screen to the partner of session",
                               a.log()[a_from:]), "A's desktop process to show its screen",
             details)
    wait_for(lambda: "Client connection to %d" % ROAD.a_seen_by_b in b.log(),
             "B's session controller to hear A's connection information", details)
    wait_for(lambda: "Finished activity: First Screen Update" in b.log(),
             "B's session controller to get the first screen update", details)
    print("connect to first screen update at B: %.0f ms" % ((time.monotonic() - started) * 1000))
    a.windows.wait_for(PANEL_WINDOW, lambda labels: labels.get("Session") == "Remote control",
                       "A's control panel of the incoming session", start=a_lines_from)
    return password


def last_panel_block(instance, start=0):
    """The lines of the control panel's last printed block (from the line
    `start` on) after its title line: none when it has not printed. Looked
    for from the end, as the waits ask it again for every line they read:
    a scan from the start grows with the run's output, and on a starved
    machine the lines read fall behind those printed."""
    lines = instance.lines.seen
    header = "[window] " + PANEL_WINDOW
    last = next((i for i in range(len(lines) - 1, start - 1, -1) if lines[i] == header), None)
    if last is None:
        return []
    return list(itertools.takewhile(lambda line: line.startswith("  "),
                                    itertools.islice(lines, last + 1, None)))


def panel_sections(instance, start=0):
    """The sections docked in the instance's control panel as it printed
    them last (from the line `start` on): (title, header) in panel order."""
    sections = []
    for line in last_panel_block(instance, start):
        if line.startswith("  Docked: "):
            sections.append([line[len("  Docked: "):], None])
        elif line.startswith("    Header: ") and sections and sections[-1][1] is None:
            sections[-1][1] = line[len("    Header: "):]
    return [tuple(section) for section in sections]


def wait_for_section(instance, title, what, start=0):
    """Waits for the instance's panel to print a section of that title; its
    header line."""
    found = []

    def docked():
        instance.printed(wait=0)
        found[:] = [header for name, header in panel_sections(instance, start) if name == title]
        return bool(found)
    wait_for(docked, what, lambda: "%s printed last:\n%s" % (
        instance.name, instance.printed(wait=0)[-3000:]))
    return found[0]


def scenario_panel(servers, a, b):
    """After the login, A's control panel of the incoming session prints its
    button bar. B's choice of Chat in its remote-control window's Audio and
    video menu docks the session's chat in B's control panel, which shows
    with its own bar, the chat's box saying what this version lacks; a press
    of the panel's Video button docks the video widget below it. Closing
    B's remote-control window, in a session of two, asks no question: the
    session ends on both machines."""
    scenario_login(servers, a, b)
    details = lambda: both_logs(a, b)
    a_panel = a.windows.wait_for(PANEL_WINDOW, lambda labels: "Buttons" in labels,
                                 "A's control panel to print its button bar")
    if not a_panel["Buttons"].endswith("[Close]"):
        fail("A's control panel has no Close button: %r" % a_panel["Buttons"])
    shown = []
    wait_for(lambda: b.printed(wait=0) is not None and shown.append(remote_screen_title(b))
             or shown[-1], "B's remote-control window", details)
    start = choose_in_remote_window(b, "Audio and video > Chat", details)
    header = wait_for_section(b, "Chat", "B's panel to dock the chat", start)
    if not header.startswith("Chat (expanded"):
        fail("B's chat section is not expanded: %r" % header)
    b_panel = b.windows.latest(PANEL_WINDOW)
    print("A's panel: %s; B's panel: %s" % (a_panel["Buttons"], b_panel.get("Buttons")))
    if "[Video]" not in b_panel.get("Buttons", "") or not b_panel["Buttons"].endswith("[Close]"):
        fail("B's control panel offers no video or no Close: %r" % b_panel.get("Buttons"))
    start = len(b.lines.seen)
    b.send("press %s Video" % PANEL_WINDOW)
    wait_for_section(b, "Video", "B's panel to dock the video widget", start)
    order = [name for name, _ in panel_sections(b, start)]
    if order.index("Chat") > order.index("Video"):
        fail("B's panel shows its sections as %s, the video widget above the chat" % order)
    # The video widget prints a tile for A, whose camera is off, with the
    # call's buttons.
    tiles = []
    wait_for(lambda: b.printed(wait=0) is not None and tiles.append(docked_lines(b, "Video", start))
             or any(re.match(r"Tile .+: camera off(, maximized)?$", line) for line in tiles[-1]),
        "B's video widget to print A's tile with its camera off",
        lambda: "B's video widget printed:\n%s" % "\n".join(tiles[-1] if tiles else []))
    for button in ("Camera", "Invite", "End call"):
        if not any(line.startswith("Button %s:" % button) for line in tiles[-1]):
            fail("B's video widget has no %s button:\n%s" % (button, "\n".join(tiles[-1])))
    # Two parties: no question, the window closes and the session ends.
    closing = len(a.lines.seen)
    asked = len(b.lines.seen)
    b.printed(wait=0)
    b.send("close %s" % remote_screen_title(b))
    b.windows.wait_for(MAIN_WINDOW, lambda labels: "has ended" in labels.get("Status", ""),
                       "B's main window to show the end of the session")
    a.lines.wait_for(lambda line: line == "[window closed] " + PANEL_WINDOW,
                     "A's control panel to close with the session", start=closing)
    # The leave-or-end question is a box whose buttons leave or end.
    questions = [(window, labels.get("Buttons")) for window, labels in
                 Windows(b.lines)._blocks(asked)
                 if re.search(r"\[(Leave|End)\b", labels.get("Buttons", ""))]
    if questions:
        fail("closing B's window of a session of two asked %s\n%s" % (questions, details()))
    partner_names_agree(a, b)


# The note a remote-control window's title carries after the partner's name
# while the partner's desktop program shows the pattern screen.
PATTERN_SCREEN_IN_TITLE = re.compile(r" \u2013 Test pattern, not the desktop \(.*\)$")


def own_id_shown(instance):
    """The ID the instance's main window shows last (its address on the
    LAN): the name every window of its partner gives it."""
    shown = None
    for title, labels in Windows(instance.lines)._blocks():
        if title == MAIN_WINDOW and labels.get("ID"):
            shown = labels["ID"]
    return shown


def partner_names_agree(a, b):
    """Every window that names the partner of the session names it alike:
    by the ID (or on the LAN the address) that the partner's own main window
    shows. A table of (instance, window, what it shows, how it names the
    partner), read from what each instance printed last; a failure lists
    every window that disagrees."""
    a.printed(wait=0)
    b.printed(wait=0)
    a_shown, b_shown = own_id_shown(a), own_id_shown(b)

    def last_block(instance, title):
        return Windows(instance.lines).latest(title) or {}

    def rows_named(labels, kind):
        """The names in the lines "<kind> <name>" of a panel's docked list."""
        return sorted({key.strip()[len(kind) + 1:] for key in labels
                       if key.strip().startswith(kind + " ")})

    def waiting_room_partner():
        status = last_block(b, "Waiting room").get("Status", "")
        return status[len("Connecting to "):] if status.startswith("Connecting to ") else status

    # The panel as it printed last with its participant list docked.
    panel = last_block(a, PANEL_WINDOW)
    for title, labels in Windows(a.lines)._blocks():
        if title == PANEL_WINDOW and rows_named(labels, "Participant"):
            panel = labels
    table = [
        (b, "remote-control window", "its title",
         PATTERN_SCREEN_IN_TITLE.sub("", remote_screen_title(b)), a_shown),
        (b, "waiting room", "Connecting to ...", waiting_room_partner(), a_shown),
        (a, "control panel", "Partner", panel.get("Partner"), b_shown),
        (a, "participant list", "the partner's row", rows_named(panel, "Participant"),
         [b_shown]),
        (a, "participant row's menu", "its entries' row", rows_named(panel, "Menu item"),
         [b_shown]),
    ]
    wrong = ["%s's %s (%s) names the partner %r, not %r" % (instance.name, window, shows,
                                                            named, expected)
             for instance, window, shows, named, expected in table if named != expected]
    if not a_shown or not b_shown or wrong:
        fail("the windows name the partner apart (A shows %r, B shows %r):\n  %s\n%s"
             % (a_shown, b_shown, "\n  ".join(wrong), both_logs(a, b)))
    print("A's and B's windows name the partner alike: %s at A, %s at B" % (b_shown, a_shown))


def docked_lines(instance, title, start=0):
    """The lines of the section `title` docked in the instance's control
    panel as the panel printed it last (from the line `start` on), without
    their indentation."""
    # The section's lines end where the next section or the panel's next
    # line begins; the sections after it do not count.
    section, found = None, None
    for line in last_panel_block(instance, start):
        if line.startswith("  Docked: "):
            if section == title:
                break
            section = line[len("  Docked: "):]
            found = []
            continue
        if section == title and line.startswith("    "):
            found.append(line[4:])
        elif section == title:
            break
    return found if section == title else []


def say_in_chat(sender, receiver, text, what, details):
    """`sender` types `text` into the chat docked in its panel and presses
    Send; waits until the chat docked in `receiver`'s panel prints it."""
    start = len(receiver.lines.seen)
    sender.send("set Chat Message %s" % text)
    sender.send("press Chat Send")
    wait_chat_line(receiver, text, what, details, start)


def wait_chat_line(instance, text, what, details, start=0):
    """Waits until the chat docked in the instance's panel prints the line
    `text` (printed from the line `start` on)."""
    wait_for(lambda: instance.printed(wait=0) is not None and
             "Line: " + text in docked_lines(instance, "Chat", start), what,
             lambda: "%s printed last:\n%s\n%s" % (instance.name,
                                                     instance.printed(wait=0)[-3000:], details()))


def scenario_session_chat(servers, a, b):
    """After the login, B opens the session's chat (the Chat entry of its
    remote-control window's Audio and video menu docks it in B's panel),
    types a line with a character outside the BMP and sends it: A's panel
    shows the chat, docked, with B's header and the line. A answers from its
    chat and B's chat prints the answer under A's header, after its own
    line."""
    scenario_login(servers, a, b)
    details = lambda: both_logs(a, b)
    shown = []
    wait_for(lambda: b.printed(wait=0) is not None and shown.append(remote_screen_title(b))
             or shown[-1], "B's remote-control window", details)
    start = choose_in_remote_window(b, "Audio and video > Chat", details)
    wait_for_section(b, "Chat", "B's panel to dock the chat", start)
    # The one partner is the addressee; nothing to choose.
    wait_for(lambda: b.printed(wait=0) is not None and
             "To: All participants" in docked_lines(b, "Chat", start),
             "B's chat to address its partner", details)
    line = "Hallo A \U0001F600"
    a_start = len(a.lines.seen)
    b.send("set Chat Message %s" % line)
    b.send("press Chat Send")
    heading = []

    def a_shows():
        a.printed(wait=0)
        lines = [l for l in docked_lines(a, "Chat", a_start)
                 if l.startswith(("Heading: ", "Line: "))]
        heading[:] = lines
        return len(lines) == 2 and lines[0].startswith("Heading: ") and lines[1] == "Line: " + line
    wait_for(a_shows, "A's panel to show B's line in the chat",
             lambda: "A's chat printed %r\nA printed last:\n%s\nB printed last:\n%s\n%s" %
             (heading, a.printed(wait=0)[-3000:], b.printed(wait=0)[-3000:], details()))
    if not re.match(r"Heading: .+ \(\d\d:\d\d\)$", heading[0]):
        fail("A's chat shows B's line under %r" % heading[0])
    print("A's chat: %s" % heading)
    answer = "Gut angekommen"
    b_start = len(b.lines.seen)
    a.send("set Chat Message %s" % answer)
    a.send("press Chat Send")
    echoed = []

    def b_shows():
        b.printed(wait=0)
        lines = [l for l in docked_lines(b, "Chat", b_start)
                 if l.startswith(("Heading: ", "Line: ", "Note: "))]
        echoed[:] = lines
        return lines[-2:-1] and lines[-1] == "Line: " + answer
    wait_for(b_shows, "B's chat to print A's answer",
             lambda: "B's chat printed %r\nA printed last:\n%s\n%s" %
             (echoed, a.printed(wait=0)[-3000:], details()))
    # B's own line first, then A's under A's header.
    if ["Line: " + line] != [l for l in echoed if l == "Line: " + line] or \
            not echoed[-2].startswith("Heading: ") or "Note: " in " ".join(echoed):
        fail("B's chat printed %r" % echoed)
    print("B's chat: %s" % echoed)


def dock_telephone_conference(b, details):
    """B docks the audio conference of its remote-control session from the
    window's Audio and video menu, and waits for its telephone view with
    the Telephone button."""
    shown = []
    wait_for(lambda: b.printed(wait=0) is not None and shown.append(remote_screen_title(b))
             or shown[-1], "B's remote-control window", details)
    start = choose_in_remote_window(b, "Audio and video > Audio conference", details)
    wait_for_section(b, "Audio conference", "B's panel to dock the audio conference", start)
    wait_for(lambda: b.printed(wait=0) is not None and
             any(line.startswith("[Telephone]") or "Telephone" in line
                 for line in docked_lines(b, "Audio conference", start)),
             "B's audio conference to show the telephone view with its Telephone button",
             lambda: "B printed last:\n%s\n%s" % (b.printed(wait=0)[-3000:], details()))


def scenario_conference(servers, a, b):
    """After the login, B (whose settings choose a telephone conference with
    dial-in numbers) docks the audio conference in its panel and presses
    Telephone: B asks A for the session number (command 48), A's side asks
    the loopback server for one (command 36 through its service) and hands
    it to its partners, and B's conference prints the session number and
    the dial-in text with it. B's video widget then prints A's tile with its
    camera off."""
    scenario_login(servers, a, b)
    details = lambda: both_logs(a, b)
    dock_telephone_conference(b, details)
    number = "314 159 265"
    pressed = len(b.lines.seen)
    b.send("press Audio conference Telephone")
    servers.wait_for(lambda line: line.startswith("conference session-number "),
                     "the loopback server to hand A's side a session number")
    # B asks A for the dial-in list, A's side asks the service and passes
    # the list on: B's country choice offers it.
    servers.wait_for(lambda line: line.startswith("conference dial-in-list "),
                     "the loopback server to hand A's side the dial-in list")
    printed = []

    def b_shows():
        b.printed(wait=0)
        printed[:] = docked_lines(b, "Audio conference", pressed)
        return any(number in line and line.startswith("Session number") for line in printed) \
            and any(number in line and line.startswith("Dial-in") for line in printed) \
            and "Country: Select your country ▾" in printed
    wait_for(b_shows, "B's audio conference to print the session number, the dial-in text and "
             "the country choice of the dial-in list",
             lambda: "B's conference printed %r\n%s" % (printed, details()))
    print("B's conference: %s" % printed)
    # The panel's Video button docks the video widget: A sends no video,
    # so A's tile shows with its camera off.
    start = len(b.lines.seen)
    b.send("press %s Video" % PANEL_WINDOW)
    wait_for_section(b, "Video", "B's panel to dock the video widget", start)
    tiles = []
    # A's tile is named after A's ID in groups of three digits.
    a_name = "{:,}".format(ROAD.a_seen_by_b).replace(",", " ")

    def a_tile():
        b.printed(wait=0)
        tiles[:] = [line for line in docked_lines(b, "Video", start) if line.startswith("Tile ")]
        return any(line.startswith("Tile %s: camera off" % a_name) for line in tiles)
    wait_for(a_tile, "B's video widget to print A's tile with its camera off",
             lambda: "B's video widget printed %r\n%s" % (tiles, details()))
    print("B's video tiles: %s" % tiles)


scenario_conference.b_user_settings = {"AudioConference_MainMode": 1, "ConferenceSelection": 1}


def scenario_conference_timeout(servers, a, b):
    """As the conference scenario, but the loopback server holds back its
    answer to A's session-number request: after A's 10 s time-out A tells
    its partner that no number came (status 4), and B's conference says the
    session number is not available, with the Telephone button kept for
    another try."""
    scenario_login(servers, a, b)
    details = lambda: both_logs(a, b)
    dock_telephone_conference(b, details)
    question = "conference-hold on"
    ordered = len(servers.seen)
    RUNNING_SERVERS.process.stdin.write(question + "\n")
    RUNNING_SERVERS.process.stdin.flush()
    servers.wait_for(lambda line: line == question, "the servers to take the order",
                     start=ordered)
    pressed = len(b.lines.seen)
    b.send("press Audio conference Telephone")
    servers.wait_for(lambda line: line.startswith("conference session-number held "),
                     "the loopback server to hold back the session number", start=ordered)
    printed = []

    def b_shows():
        b.printed(wait=0)
        printed[:] = docked_lines(b, "Audio conference", pressed)
        return "Session number: Not available" in printed
    wait_for(b_shows, "B's audio conference to say that the session number is not available",
             lambda: "B's conference printed %r\n%s" % (printed, details()), 30)
    # A's logger writes on its own thread: the line may follow B's print.
    wait_for(lambda: "Session number not received from master Server. Timeout/Canceled"
             in a.log(), "A's side to log the time-out", details)
    print("B's conference: %s" % printed)


scenario_conference_timeout.b_user_settings = scenario_conference.b_user_settings


def partner_row(instance, start):
    """The name of the partner's row in the participant list docked in the
    instance's panel (printed from the line `start` on), with the list's
    lines; no name while it shows none."""
    lines = docked_lines(instance, SESSION_LIST, start)
    for line in lines:
        found = re.match(r"Participant (.+): partner\b", line)
        if found:
            return found.group(1), lines
    return None, lines


def scenario_participants(servers, a, b):
    """After the login both panels list who takes part: the participant
    list docked in A's panel and in B's (B opens it from its panel's
    functions menu once the panel shows with B's chat) prints the other side's row with its actions. B's row action
    "Connection info" opens the connection-information window of the
    session; A's row action to close ends the session on both machines, as
    `end` sees it."""
    scenario_login(servers, a, b)
    details = lambda: both_logs(a, b)
    shown = []
    wait_for(lambda: b.printed(wait=0) is not None and shown.append(remote_screen_title(b))
             or shown[-1], "B's remote-control window", details)
    b_start = choose_in_remote_window(b, "Audio and video > Chat", details)
    wait_for_section(b, "Chat", "B's panel to dock the chat", b_start)
    # The supporter's panel opens the list from its functions menu.
    b.send("choose %s Functions > Session list" % PANEL_WINDOW)
    rows = {}
    for instance, start in ((a, 0), (b, b_start)):
        def listed(instance=instance, start=start):
            instance.printed(wait=0)
            rows[instance.name] = partner_row(instance, start)
            return rows[instance.name][0]
        wait_for(listed, "%s's participant list to show the partner's row" % instance.name,
                 lambda instance=instance: "%s printed last:\n%s\n%s" % (
                     instance.name, instance.printed(wait=0)[-3000:], details()))
        print("%s's participant list: %s" % (instance.name, rows[instance.name][1]))
    b_name, b_lines = rows["B"]
    action = "%s: Connection info" % b_name
    if not any(line.startswith("Menu item %s:" % action) for line in b_lines):
        fail("B's row of %s offers no connection information: %r" % (b_name, b_lines))
    start = len(b.lines.seen)
    b.send("press %s %s" % (SESSION_LIST, action))
    info = b.windows.wait_for("Connection information (%s)" % b_name,
                              lambda labels: "Connection type" in labels,
                              "B's connection information of the session", start=start)
    print("B's connection information: %s" % info.get("Connection type"))
    a_name, a_lines = rows["A"]
    prefix = "Menu item %s: " % a_name
    closes = [line[len(prefix):].split(":")[0] for line in a_lines if line.startswith(prefix)]
    close = next((title for title in closes if title in ("Close", "Remove from meeting")), None)
    if not close:
        fail("A's row of %s offers no close: %r" % (a_name, a_lines))
    closing = len(a.lines.seen)
    a.send("press %s %s: %s" % (SESSION_LIST, a_name, close))
    b.windows.wait_for(MAIN_WINDOW, lambda labels: "has ended" in labels.get("Status", ""),
                       "B's main window to show the end of the session")
    a.lines.wait_for(lambda line: line == "[window closed] " + PANEL_WINDOW,
                     "A's control panel to close with the session", start=closing)
    wait_for(lambda: ROAD.a_ended in a.log(), "A's network side to end the session", details)
    wait_for(lambda: "LastKLSessionTerminated" in b.log(), "B's network side to end the session",
             details)


# What both sides say while A's desktop program shows the pattern screen
# because the setting asks for it.
PATTERN_SCREEN_BY_SETTING = "Test pattern, not the desktop (the setting DesktopStandIn is on)"


def scenario_end(servers, a, b):
    """The whole session: after the login, B's screen and keys (as in
    `screen`), then A ends the session from its control panel: the session
    ends on both machines, B's main window says so, and A's desktop process
    stops showing its screen."""
    typed_in_order = scenario_screen(servers, a, b)
    details = lambda: both_logs(a, b)
    # A shows the pattern screen (the setting asks for it): B's window title
    # and A's main window say that B does not see A's desktop.
    # (A run as root reads no user's setting and says it has no display.)
    b.printed(wait=0)
    noted = PATTERN_SCREEN_IN_TITLE.search(remote_screen_title(b))
    if not noted:
        fail("B's remote-control window does not say that it shows a test pattern: %r"
             % remote_screen_title(b))
    pattern_note = noted.group(0)[len(" \u2013 "):]
    if pattern_note != PATTERN_SCREEN_BY_SETTING and not a.as_root:
        fail("B's remote-control window gives another reason for the pattern: %r" % pattern_note)
    a.windows.wait_for(MAIN_WINDOW, lambda labels: labels.get("Status") ==
                       "The partner sees: " + pattern_note,
                       "A's main window to say that the partner sees the pattern screen")
    closing = len(a.lines.seen)
    a.send("press %s Close" % PANEL_WINDOW)
    # The state that tells of the end: B's main window may go on to a later
    # one (ready again once its keep-alive channel is back) before this looks.
    b_main = b.windows.wait_for(MAIN_WINDOW, lambda labels: "has ended" in labels.get("Status", ""),
                                "B's main window to show the end of the session")
    # B's main window names the partner the session was with, not B itself.
    ended = b_main.get("Status", "")
    if b_main.get("ID") and b_main["ID"] in ended:
        fail("B's main window names B itself at the end: %r" % ended)
    if ROAD.a_seen_by_b and "{:,}".format(ROAD.a_seen_by_b).replace(",", " ") not in ended:
        fail("B's main window does not name A at the end: %r" % ended)
    # A's control panel goes with the session, and A's main window is
    # ready for the next one (its status follows the session's end on a
    # path of its own: before or after the panel closes).
    a.lines.wait_for(lambda line: line == "[window closed] " + PANEL_WINDOW,
                     "A's control panel to close with the session", start=closing)
    a.windows.wait_for(MAIN_WINDOW,
                       lambda labels: labels.get("Status", "").startswith(ROAD.ready_status),
                       "A's main window to be ready after the session", seconds=10,
                       start=closing)
    wait_for(lambda: ROAD.a_ended in a.log(),
             "A's network side to end the session", details)
    # A, which B connected to, logs the incoming connection: one record
    # naming B; B, which connected, logs none.
    wait_for(lambda: incoming_connections(a), "A's log of incoming connections to hold the session",
             details)
    records = incoming_connections(a)
    if (len(records) != 1 or records[0][1] != USER_NAMES["B"]
            or (ROAD.b_seen_by_a is not None and records[0][0] != str(ROAD.b_seen_by_a))):
        fail("A's log of incoming connections holds %r, not one record of %s (%s)"
             % (records, ROAD.b_seen_by_a, USER_NAMES["B"]))
    wait_for(lambda: "LastKLSessionTerminated" in b.log(), "B's network side to end the session",
             details)
    if incoming_connections(b):
        fail("B's log of incoming connections holds %r, though B connected"
             % incoming_connections(b))
    for instance in (a, b):
        warnings = meeting_network_warnings(instance)
        if warnings:
            fail("%s's meeting network warned:\n%s" % (instance.name, "\n".join(warnings)))
    # Both sides name their partner: neither shows nor logs the name of a
    # partner it does not know. The session control panel shows before the
    # partner's record arrives and is refreshed once it does, so only its
    # last partner line counts.
    for instance in (a, b):
        panel = [i for i, line in enumerate(instance.lines.seen)
                 if line.strip().startswith("Partner:")]
        earlier = set(panel[:-1])
        shown = [line for i, line in enumerate(instance.lines.seen)
                 if UNKNOWN_PARTNER in line and i not in earlier]
        if shown or UNKNOWN_PARTNER in instance.log():
            fail("%s names its partner %r:\n%s" % (instance.name, UNKNOWN_PARTNER,
                                                     "\n".join(shown)))
    # A's screen reached B in a stream of the meeting that A's participant
    # registered, under the name A's participant gives itself.
    joined = OWN_PARTICIPANT.search(a.log())
    if not joined:
        fail("A's participant never joined the session's meeting\n%s" % details())
    stream = re.search(r"CStreamManager\[\d+\]::StreamRegistered\(\): streamID=\d+ type=\d+ "
                       r"\(StreamType_\w+\), source=" + re.escape(joined.group(1)), b.log())
    if not stream:
        fail("B registered no stream of A's participant %s\n%s" % (joined.group(1), details()))
    print("A's stream at B: %s" % stream.group(0))
    # The desktop process either sees the channel close or is ended with
    # the last session first; its screen's figures close the session there.
    wait_for(lambda: "Desktop process: screen sent, frames=" in a.log(),
             "A's desktop process to end the session's screen", details)
    report(a, r"Desktop process: screen sent, frames=(\d+) updates=(\d+) bytes=(\d+) "
              r"encoded updates/s=(\d+)",
           "A's desktop process sent %s frames, %s updates (%s bytes), encoding %s updates/s")
    # Every key stroke arrived once: none lost, none twice.
    if not typed_in_order(exactly=True):
        fail("A's desktop process did not get the typed text exactly once: %s"
             % received_keys(a, 0))
    wait_for(lambda: re.search(r"Remote screen \S+: decoded updates=", b.log()),
             "B's remote screen to close with its figures", details)
    report(b, r"Remote screen \S+: decoded updates=(\d+) bytes=(\d+) decoded updates/s=(\d+) "
              r"received updates/s=(\d+)",
           "B decoded %s updates (%s bytes), decoding %s updates/s, receiving %s updates/s")


def announcements(instance):
    """How many partner clipboards the instance put on its pasteboard."""
    return instance.log().count("Pasteboard: Providing data for the following types:")


def clipboard_streams_subscribed(instance):
    """Whether the instance's log knows two clipboard streams, each
    subscribed by the participant that did not register it."""
    log = instance.log()
    sources = dict(re.findall(r"StreamRegistered\(\): streamID=(\d+) type=24 "
                              r"\(StreamType_Clipboard\), source=\[(\d+),", log))
    subscribed = {stream for stream, subscriber in re.findall(
        r"StreamSubscribed\(\): StreamID=(\d+) subscriber=\[(\d+),\d+\] subscribed=1", log)
        if stream in sources and subscriber != sources[stream]}
    return len(sources) >= 2 and subscribed >= set(sources)


def paste_text(instance, expected, details):
    """The instance pastes text, which must be `expected`."""
    start = len(instance.lines.seen)
    instance.send("paste text")
    line = instance.lines.wait_for(lambda line: line.startswith("[paste]"),
                                   "%s's paste of text" % instance.name, start=start)
    if line != "[paste] " + expected:
        fail("%s pasted %r, not %r\n%s" % (instance.name, line, expected, details()))


def owned_tree(root, owner, files):
    """Makes the files (relative path to bytes) below `root`, owned by the
    instances' account."""
    for relative, data in files.items():
        path = os.path.join(root, relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
    for folder, _, names in os.walk(root):
        os.chown(folder, *owner)
        for name in names:
            os.chown(os.path.join(folder, name), *owner)


def scenario_clipboard(servers, a, b):
    """After the login the clipboard is shared: a line of text A copies is
    what B pastes; a folder of two files and a file B copies arrive in the
    folder where A pastes them, byte for byte, shown row by row in A's
    download window, which closes when they are done."""
    scenario_login(servers, a, b)
    details = lambda: both_logs(a, b)
    owner = (os.stat(a.home).st_uid, os.stat(a.home).st_gid)
    # A clipboard that changed before the session's clipboard sync started
    # reaches the partner only with its next change: each side starts it
    # once the participants are known, which a loaded machine may do after
    # the login's checks.
    # A change also reaches nobody while the partner has not yet subscribed
    # to the sender's clipboard stream, which a starved machine may learn of
    # after its sync started.
    for instance in (a, b):
        wait_for(lambda i=instance: "CClipboardController::StartSynchronizeClipboard" in i.log(),
                 "%s to start sharing its clipboard with the partner" % instance.name, details)
        wait_for(lambda i=instance: clipboard_streams_subscribed(i),
                 "%s to know both clipboard streams subscribed by the partner" % instance.name,
                 details)
    heard = announcements(b)
    a.send("copy text Hello from A, pasted at B")
    wait_for(lambda: announcements(b) > heard, "B to hear of A's clipboard", details)
    paste_text(b, "Hello from A, pasted at B", details)
    files = {"folder/one.txt": b"first file\n" * 1000,
             "folder/two.bin": bytes(range(256)) * 300,
             "single.dat": os.urandom(200000)}
    source = os.path.join(b.home, "copied")
    owned_tree(source, owner, files)
    heard = announcements(a)
    b.send("copy files %s %s" % (os.path.join(source, "folder"), os.path.join(source, "single.dat")))
    wait_for(lambda: announcements(a) > heard, "A to hear of B's files", details)
    target = os.path.join(a.home, "pasted")
    owned_tree(target, owner, {})
    os.makedirs(target, exist_ok=True)
    os.chown(target, *owner)
    start = len(a.lines.seen)
    a.send("paste files %s" % target)
    a.windows.wait_for("Pasting files", lambda labels: "row 2" in labels,
                       "A's download window to show a row for each copied item")
    a.lines.wait_for(lambda line: line == "[window closed] Pasting files",
                     "A's download window to close when the downloads end", start=start)
    wait_for(lambda: "Pasteboard: 2 of 2 files were downloaded successfully, 0 files failed"
             in a.log() and "Pasteboard: 1 of 1 files were downloaded successfully" in a.log(),
             "A's downloads to finish", details)
    for relative, data in files.items():
        path = os.path.join(target, relative)
        if not os.path.exists(path):
            fail("%s did not arrive at A: %s" % (relative, sorted(os.listdir(target))))
        with open(path, "rb") as f:
            if f.read() != data:
                fail("%s arrived at A changed" % relative)
    left = [name for _, _, names in os.walk(target) for name in names
            if name.endswith(".kldownload")]
    if left:
        fail("A kept files in progress: %s" % left)


def scenario_clipboard_legacy(servers, a, b):
    """With "ClipboardSyncExtended" off on B, B gives A the plain text of
    its clipboard in the older command, and A's paste gets it."""
    scenario_login(servers, a, b)
    details = lambda: both_logs(a, b)
    wait_for(lambda: "CClipboardController::StartSynchronizeClipboard" in b.log(),
             "B to share its clipboard with A", details)
    b.send("copy text Plain text from B")
    wait_for(lambda: "received legacy clipboard text" in a.log(),
             "A to receive B's text in the older command", details)
    if "Sending to" not in b.log() or announcements(a):
        fail("B did not use the older command alone\n%s" % details())
    # The text was queued for A's pasteboard on A's main loop before the log
    # line, and the paste line queues behind it.
    paste_text(a, "Plain text from B", details)


scenario_clipboard_legacy.b_user_settings = {"ClipboardSyncExtended": 0}


def incoming_connections(instance):
    """The records of the instance's log of incoming connections, each a
    list of its tab-separated fields."""
    for root, _, files in os.walk(instance.home):
        if INCOMING_LOG in files:
            with open(os.path.join(root, INCOMING_LOG), encoding="utf-8") as f:
                return [line.split("\t") for line in f.read().split("\n") if line]
    return []


# A log line at the warning level or above ("!", "!!", "!!!" after the
# process, thread and user fields) of a class of the meeting network.
MEETING_NETWORK_WARNING = re.compile(
    r"^\S+ \S+ +\d+ +\d+ +G?\d+!+ +(CStreamManager|StreamManagerAsio|CPacketCache|"
    r"CPersistentParticipantManager|ParticipantNameRegistry|DirectionControl|MeetingCommand|"
    r"MeetingRouterAuthentication|CPseudoRouter|PseudoRoutableCmdHandler|CMeetingControl)\b",
    re.MULTILINE)


# Once the meeting is over (its control has no participant left), the
# packets still on their way for its closed streams are dropped, and said so;
# so is a packet that reaches a participant after the stream it belongs to
# was unregistered there.
MEETING_OVER = re.compile(r"CMeetingControl\[\d+\]::RemoveParticipant\(\): .* size 0,")
LATE_PACKET = re.compile(r"CMeetingControl\[\d+\]::CmdDataStream\(\): invalid StreamID=\d+, "
                         r"discarding \d+ bytes")
LATE_STREAM_PACKET = re.compile(r"CStreamManager\[\d+\]::IncomingStreamCommand\(\): "
                                r"anticipating streamID=(\d+)!")
# When its own participant leaves, the host's meeting control first
# unsubscribes it from every stream. A packet that the control routed to that
# participant just before goes to the stream manager's strand, while the
# unsubscription's answer is taken at once: the packet comes after the
# unsubscription and is stored, with a warning, for a stream that the ending
# meeting never subscribes again.
UNSUBSCRIBED_PACKET = re.compile(r"CStreamManager\[\d+\]::IncomingStreamCommand\(\): "
                                 r"storing packet for unsubscribed stream (\d+) ")
# The participant an instance's stream manager joined its meeting as.
OWN_PARTICIPANT = re.compile(r"CStreamManager\[\d+\]::JoinMeeting\(\): participant (\[\d+,\d+\])")


def meeting_network_warnings(instance):
    text = instance.log()
    over = MEETING_OVER.search(text)
    own = OWN_PARTICIPANT.search(text)

    def unsubscribed_at_the_end(found):
        packet = UNSUBSCRIBED_PACKET.match(text, found.start(1))
        return bool(packet and own) and re.search(
            r"CStreamManager\[\d+\]::StreamSubscribed\(\): StreamID=%s subscriber=%s "
            r"subscribed=0\n" % (packet.group(1), re.escape(own.group(1))),
            text[over.end():found.start()]) is not None

    def late(found):
        if over and found.start() > over.start() and (LATE_PACKET.match(text, found.start(1))
                                                      or unsubscribed_at_the_end(found)):
            return True
        packet = LATE_STREAM_PACKET.match(text, found.start(1))
        return bool(packet) and re.search(
            r"CStreamManager\[\d+\]::StreamUnregistered\(\): StreamID=%s\n" % packet.group(1),
            text[:found.start()]) is not None

    return [text[found.start():text.find("\n", found.start())]
            for found in MEETING_NETWORK_WARNING.finditer(text) if not late(found)]


def report(instance, pattern, text):
    """Prints the figures of the instance's log line that `pattern` finds."""
    found = re.search(pattern, instance.log())
    if found:
        print(text % found.groups())


def remote_screen_window(b):
    """(title, labels) of B's remote-control window as it printed last: the
    window that shows a remote screen's "Screen" line."""
    found = (None, None)
    for title, labels in Windows(b.lines)._blocks():
        if "Screen" in labels:
            found = (title, labels)
    return found


def remote_screen_title(b):
    """The title of B's remote-control window as it printed last."""
    return remote_screen_window(b)[0]


def choose_in_remote_window(b, entry, details=lambda: ""):
    """B's person chooses `entry` ("Audio and video > Chat") in the menu of
    B's remote-control window, which a command names by the title it
    printed last. The window's first title is the partner as typed; it takes
    the session's once the partner's details came, and a command under the
    old one is refused ("no window at the start of …"): the choice then goes
    again under the newer title. A refusal is printed in answer to its line,
    before the next line's answer: here a `show` without a window, whose
    usage line closes each try. Answers where B's lines stood before the
    choice that was taken."""
    deadline = time.monotonic() + 30
    while True:
        b.printed(wait=0)
        title = remote_screen_title(b)
        start = len(b.lines.seen)
        b.send("choose %s %s" % (title, entry))
        b.send("show")
        b.lines.wait_for(lambda line: line.startswith("usage: show "),
                         "B's answer to the choice of %s" % entry, start=start)
        answers = b.lines.seen[start:]
        closing = next(i for i, line in enumerate(answers) if line.startswith("usage: show "))
        if not any(line.startswith("no window at the start of ") for line in answers[:closing]):
            return start
        if time.monotonic() > deadline:
            fail("B's remote-control window took no choice of %s under %r\n%s"
                 % (entry, title, details()))
        time.sleep(0.1)


def scenario_screen(servers, a, b):
    """After the login B sees A's screen: a picture of B's remote screen
    shows the desktop stand-in's test pattern, and the text B types arrives
    at A's desktop process key by key, in order."""
    scenario_login(servers, a, b)
    return remote_screen_follows(a, b)


def sees_presenters_screen(viewer, label, details):
    """Waits until a picture of the viewer's remote screen shows the
    presenter's test pattern; returns the comparison's line."""
    picture = os.path.join(viewer.home, "tmp", "presenter-screen.png")
    compared = []

    def snapshot_matches():
        viewer.printed(wait=0)
        title = remote_screen_title(viewer)
        if title is None:
            return False
        if os.path.exists(picture):
            os.remove(picture)
        viewer.send("snapshot %s %s" % (title, picture))
        time.sleep(0.2)
        if not os.path.exists(picture):
            return False
        result = subprocess.run([SCREEN_PATTERN, picture], capture_output=True, text=True)
        compared[:] = [result.returncode, result.stdout.strip() + result.stderr.strip()]
        return result.returncode == 0
    wait_for(snapshot_matches, "%s's remote screen to show the presenter's test pattern" % label,
             lambda: "last comparison: %s\n%s" % (compared, details()))
    return compared[1]


def remote_screen_follows(a, b):
    """B's remote screen shows A's test pattern and then a later frame, and
    B's key strokes reach A's desktop process in order; returns the check of
    the strokes."""
    details = lambda: both_logs(a, b)
    picture = os.path.join(b.home, "tmp", "remote-screen.png")
    compared = []
    title = []

    def snapshot_matches():
        # The window's title follows what B learns of A, so each try takes
        # the title printed last; a snapshot is written whole or not at all,
        # and before the first complete screen the comparison fails.
        b.printed(wait=0)
        title[:] = [remote_screen_title(b)]
        if title[0] is None:
            return False
        b.send("snapshot %s %s" % (title[0], picture))
        time.sleep(0.2)
        if not os.path.exists(picture):
            return False
        result = subprocess.run([SCREEN_PATTERN, picture], capture_output=True, text=True)
        compared[:] = [result.returncode, result.stdout.strip() + result.stderr.strip()]
        return result.returncode == 0
    wait_for(snapshot_matches, "B's remote screen to show A's test pattern",
             lambda: "last comparison: %s\n%s" % (compared, both_logs(a, b)))
    print("B's remote screen: %s" % compared[1])
    WAY.disturb()
    first = int(re.search(r"frame=(\d+)", compared[1]).group(1))
    # The screen goes on changing: a later picture shows a later frame.
    wait_for(lambda: snapshot_matches() and
             int(re.search(r"frame=(\d+)", compared[1]).group(1)) > first,
             "B's remote screen to follow A's screen past frame %d" % first,
             lambda: "last comparison: %s\n%s" % (compared, both_logs(a, b)))
    print("B's remote screen later: %s" % compared[1])
    keep = os.environ.get("KL_E2E_KEEP")
    if keep:
        shutil.copy(picture, os.path.join(keep, "B-remote-screen.png"))

    start = len(a.log())
    b.send("type %s %s" % (title[0], TYPED_TEXT))
    expected = ["Desktop process: input key unicode U+%04X" % ord(c) for c in TYPED_TEXT]

    def typed_in_order(exactly=False):
        received = [line for line in received_keys(a, start) if " input key " in line]
        return (received if exactly else received[:len(expected)]) == expected
    wait_for(typed_in_order, "B's key strokes to reach A's desktop process in order", details)
    clicked_in_order = click_reaches_partner(a, b)
    return lambda exactly=False: typed_in_order(exactly) and clicked_in_order(exactly)


def click_reaches_partner(a, b):
    """B's remote-control window prints its screen, toolbar and menus; a
    click at the middle of its scaled view reaches A's desktop process as a
    press and a release of the left button, in order, at that point of A's
    screen; returns the check of the mouse lines."""
    b.printed(wait=0)
    title, labels = remote_screen_window(b)
    for line in ("Screen", "Monitor", "Cursor", "Input", "Quality", "Recording", "Lock at end",
                 "Toolbar", "Menu Actions", "Menu View", "Menu Audio and video", "Menu Extras"):
        if line not in labels:
            fail("B's remote-control window printed no %r line: %s" % (line, labels))
    print("B's remote-control window: Screen: %s; Toolbar: %s"
          % (labels["Screen"], labels["Toolbar"]))
    screen = re.match(r"(\d+) x (\d+), real \d+ x \d+, scaled to (\d+) x (\d+)",
                      labels["Screen"])
    if not screen:
        fail("B's remote screen is not scaled: %s" % labels["Screen"])
    width, height, view_width, view_height = (int(value) for value in screen.groups())
    x, y = view_width // 2, view_height // 2
    # The view counts from its bottom left, A's screen from its top left.
    partner_x = x * width // view_width
    partner_y = height - y * height // view_height
    expected = ["Desktop process: input mouse %d,%d buttons=%d" % (partner_x, partner_y, buttons)
                for buttons in (1, 0)]
    start = len(a.log())
    b.send("click %s %d %d" % (title, x, y))

    def mouse_lines():
        return [line for line in received_keys(a, start) if " input mouse " in line]

    def clicked_in_order(exactly=False):
        received = mouse_lines()
        return (received if exactly else received[:len(expected)]) == expected
    wait_for(clicked_in_order, "B's click to reach A's desktop process as mouse commands in order",
             lambda: "mouse lines: %s\n%s" % (mouse_lines(), both_logs(a, b)))
    print("A's desktop process: %s" % "; ".join(expected))
    return clicked_in_order


class XServer:
    """An X server without a screen (Xvfb) in this namespace, for an instance
    with real windows, and a person's mouse and keys on it (xdotool).

    With `numbers` (a range of display numbers) the server takes the first
    free one of them rather than the first free one of all: a client in
    another network namespace reaches it only through its socket file, which
    a server of another test that ends on the same number would remove."""

    # The X server's screen, width and height; KL_E2E_SCREEN ("800x600")
    # gives another, for a person who looks at the gallery's pictures on a
    # smaller or larger screen (a scenario's later steps may read what a
    # smaller screen collapses).
    SCREEN = tuple(int(side) for side in os.environ.get("KL_E2E_SCREEN", "1280x1024").split("x"))

    def __init__(self, numbers=None):
        for tool in ("Xvfb", "xdotool", "import", "convert", "xclip"):
            if not shutil.which(tool):
                skip("%s is not installed" % tool)
        # What the server says goes into a failure's details.
        self.said = tempfile.TemporaryFile(mode="w+")
        self.last_search = ""
        self.process = None
        number = self._start_numbered(numbers) if numbers else self._start_any()
        if not number:
            self.end()
            fail("Xvfb did not start; it said:\n" + self.told())
        self.display = ":" + number

    def _arguments(self):
        # Any local client may connect (the instance runs as another account);
        # the server listens on no network. Without -noreset it starts over
        # whenever its last client goes (each xdotool that looks for a window
        # before the first client is up) and refuses a client that connects
        # meanwhile: an xterm started then ends at once, its window never
        # shown.
        return ["-ac", "-nolisten", "tcp", "-noreset", "-screen", "0", "%dx%dx24" % self.SCREEN]

    def _command(self, number):
        return ["Xvfb", ":%d" % number] + self._arguments()

    def _start_any(self):
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end)] + self._arguments(), pass_fds=(write_end,),
            stdout=self.said, stderr=subprocess.STDOUT)
        os.close(write_end)
        with os.fdopen(read_end) as numbers:
            return numbers.readline().strip()

    def _start_numbered(self, numbers):
        for number in numbers:
            if os.path.exists("/tmp/.X%d-lock" % number):
                continue
            self.process = subprocess.Popen(self._command(number), stdout=self.said,
                                            stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
            # Up once its lock names it and its socket file is there; its end
            # means another server took the number first.
            socket = "/tmp/.X11-unix/X%d" % number
            lock = "/tmp/.X%d-lock" % number
            deadline = time.monotonic() + 20
            while time.monotonic() < deadline and self.process.poll() is None:
                try:
                    with open(lock) as f:
                        holder = int(f.read().strip() or 0)
                except (OSError, ValueError):
                    holder = 0
                if holder == self.process.pid and os.path.exists(socket):
                    return str(number)
                time.sleep(0.02)
            self.end()
        return None

    def told(self):
        """What the server and the last window search printed."""
        self.said.seek(0)
        return ("Xvfb:\n%s\nlast window search: %s" % (self.said.read()[-3000:],
                                                        self.last_search))

    def run(self, *arguments):
        return subprocess.run(list(arguments), env=dict(os.environ, DISPLAY=self.display),
                              capture_output=True, text=True)

    def wait_for_window(self, title, client, details):
        """Waits until `client` (a Popen) shows the window of that exact
        title; fails at once, with `details`, when the client ended first."""
        def shown():
            if client.poll() is not None:
                fail("%s ended with status %d before it showed the %s window\n%s"
                     % (client.args[0], client.returncode, title, details()))
            return self.window(title)
        wait_for(shown, "the %s window" % title, details)

    def window(self, title):
        """The X window of that exact title, once it is shown; None before."""
        found = self.run("xdotool", "search", "--onlyvisible", "--name",
                         "^%s$" % re.escape(title))
        ids = found.stdout.split()
        self.last_search = "exit %d, %r" % (found.returncode, (found.stdout + found.stderr)[-500:])
        return ids[0] if found.returncode == 0 and ids else None

    def click(self, window, x, y):
        # Without a window manager a click raises nothing, and another of the
        # application's windows (a panel or a dialog, shown again as it
        # changes) may lie over the point: brought to the front first, as a person's
        # click would bring it.
        self.run("xdotool", "windowraise", window)
        self.run("xdotool", "mousemove", "--window", window, str(x), str(y), "click", "1")

    def visible_windows(self):
        """The ids of every window shown now (menus and pop-ups included)."""
        found = self.run("xdotool", "search", "--onlyvisible", "--class", ".")
        return set(found.stdout.split()) if found.returncode == 0 else set()

    def type(self, text):
        self.run("xdotool", "type", "--delay", "40", text)

    def keys(self, *names):
        self.run("xdotool", "key", "--delay", "40", *names)

    def screenshot(self, window, path, size=None, at=(0, 0)):
        """The window's picture; with (width, height) only that much of it,
        from `at` (its top left by default)."""
        crop = ["-crop", "%dx%d+%d+%d" % (size + at), "+repage"] if size else []
        # Another of the application's windows may lie over it (the control
        # panel opens with the session): brought to the front, as a person
        # would.
        self.run("xdotool", "windowraise", window)
        return self.run("import", "-window", window, *crop, path).returncode == 0

    def root_picture(self, path):
        """The root window's picture now, as PNG (xwd's own reading)."""
        dump = path + ".xwd"
        said = []

        def read():
            # xwd walks the window tree: a window that goes meanwhile (the
            # black screen's, as it is taken away) fails that reading with
            # BadWindow, and the next one reads the tree as it is then.
            with open(dump, "wb") as f:
                done = subprocess.run(["xwd", "-root", "-silent", "-display", self.display],
                                      stdout=f, stderr=subprocess.PIPE, text=True)
            said[:] = [done.stderr]
            if done.returncode != 0 and "BadWindow" not in done.stderr:
                fail("xwd could not read the root window: %s" % done.stderr)
            return done.returncode == 0
        wait_for(read, "xwd to read the root window", lambda: said[0] if said else "")
        subprocess.run(["convert", "xwd:" + dump, path], check=True)

    def end(self):
        # It reads no input that could close: SIGTERM ends it, once its
        # clients are gone.
        if self.process is None:
            return
        if self.process.poll() is None:
            self.process.terminate()
        end(self.process)


def check_x_server_between_clients():
    """The scenarios' X server takes one client after another, each started
    as the one before ends (as the window searches run before a scenario's
    first client is up): none is refused."""
    if not shutil.which("xdpyinfo"):
        skip("xdpyinfo is not installed")
    x = XServer(numbers=range(100, 150))
    try:
        refused = []
        for _ in range(200):
            found = x.run("xdpyinfo")
            if found.returncode != 0:
                refused.append(found.stderr.strip()[-200:])
        if refused:
            fail("the X server refused %d of 200 clients in a row: %r\n%s"
                 % (len(refused), refused[:3], x.told()))
        print("the X server took 200 clients in a row")
    finally:
        x.end()


# Set by run_way for the windowed scenario, before B starts.
X_SERVER = None


def scenario_windowed(servers, a, b):
    """B runs with real windows: a person types A's ID and password into B's
    main window and presses Connect, B's remote-screen window shows A's test
    pattern (a screenshot of the window, not the snapshot line), and the line
    the person types into that window arrives at A's desktop process key by
    key, in order. A's screen is larger than B's window: B shows it at one
    to one (by the line) for the comparison, and the person's choice of
    View > Scaled in the menu bar then shows it whole in the size the
    printed Screen line names. A person's choice in the window's menu bar
    and a click on its toolbar's close icon do what the matching lines do;
    the person opens the file-transfer window from the menu bar and fetches
    A's file with a click on its row and one on Download; the participant
    list's row opens its menu at a click and a key takes its connection
    information; the person docks the audio conference in B's panel from
    the window's menu bar. At each step
    both instances' windows are grabbed (into KL_E2E_KEEP when set) and
    pass the gallery's checks but the layout's (the gallery's own)."""
    gallery = Gallery(os.environ.get("KL_E2E_KEEP"), layout_rules=False)

    def grab_step(step, windows):
        for instance, title in windows:
            instance.printed(wait=0)
            gallery.grab(instance, title, "%s-%s-%s" % (step, instance.name, re.sub(
                r"[^A-Za-z0-9]+", "-", title).strip("-").lower()))
    ROAD.wait_ready(a, b)
    password = main_window_password(a)
    details = lambda: "%s\nB printed last:\n%s\n%s" % (both_logs(a, b), b.printed(wait=0)[-3000:],
                                                    X_SERVER.told())
    main = []
    wait_for(lambda: main.append(X_SERVER.window(MAIN_WINDOW)) or main[-1],
             "B's main window on the X server", lambda: details() + "\nB's threads:\n" +
             threads_of(b))
    # A person clicks into the partner's ID field and types there; Tab goes
    # on to the password.
    gallery.grab(b, MAIN_WINDOW, "0-B-main-window", checked=False)
    fields = [widget for widget in widgets_of(gallery, b, "0-B-main-window")
              if widget["class"] == "QLineEdit" and widget.get("name") == "PartnerID"]
    if not fields:
        fail("B's main window shows no PartnerID field\n" + details())
    X_SERVER.click(main[-1], fields[0]["x"] + 10, fields[0]["y"] + fields[0]["height"] // 2)
    X_SERVER.type(ROAD.partner(a))
    X_SERVER.keys("Tab")
    X_SERVER.type(password)
    # Return presses the default button, Connect.
    X_SERVER.keys("Return")
    b.windows.wait_for(MAIN_WINDOW, lambda labels: labels.get("PartnerID") == ROAD.partner(a)
                       and labels.get("PartnerPassword") == "****",
                       "B's main window to hold what the person typed")
    grab_step("1-typed", ((a, MAIN_WINDOW), (b, MAIN_WINDOW)))
    wait_for(lambda: "Finished activity: First Screen Update" in b.log(),
             "B's session controller to get the first screen update", details)

    # A's screen is larger than B's window can show: B shows it at one to
    # one (the line of View > Scaled), so that the picture of the window
    # shows the pattern's pixels, and later scaled by the person's choice.
    def sized_window():
        b.printed(wait=0)
        title, labels = remote_screen_window(b)
        return title if labels and "real 0 x 0" not in labels["Screen"] else None
    wait_for(sized_window, "B's remote-control window to show A's screen size", details)
    start = len(b.lines.seen)
    b.send("choose %s View > Scaled" % sized_window())
    b.windows.wait_for(sized_window(),
                       lambda labels: labels.get("Screen", "").endswith("actual pixels"),
                       "B's window to show A's screen at one to one", start=start)
    picture = os.path.join(b.home, "tmp", "remote-screen-window.png")
    compared = []
    screen = []
    place = []

    def screenshot_matches():
        b.printed(wait=0)
        title, labels = remote_screen_window(b)
        screen[:] = [X_SERVER.window(title) if title else None]
        # The remote screen lies below the window's menu bar and toolbar,
        # where the window's picture widget is; its lines follow.
        size = re.match(r"(\d+) x (\d+),", labels["Screen"]) if labels else None
        # Why a try did not get as far as a comparison, for the failure text.
        if not title or not screen[0] or not size:
            compared[:] = ["not compared: window %r, X window %r, Screen %r"
                           % (title, screen[0], labels.get("Screen") if labels else None)]
            return False
        gallery.grab(b, title, "2-picture-place", checked=False)
        places = [widget for widget in widgets_of(gallery, b, "2-picture-place")
                  if widget.get("name") == "Picture"]
        if not places:
            compared[:] = ["not compared: no picture widget in %s" % title]
            return False
        place[:] = [places[0]]
        report = gallery_checks.load(os.path.join(b.home, "tmp", "gallery",
                                                  "2-picture-place.json"))
        shown = visible_part(report, places[0])
        if not X_SERVER.screenshot(screen[0], picture, shown, (places[0]["x"], places[0]["y"])):
            compared[:] = ["not compared: no screenshot of X window %s" % screen[0]]
            return False
        whole = (int(size.group(1)), int(size.group(2)))
        result = subprocess.run([SCREEN_PATTERN, "--part-of", str(whole[0]), str(whole[1]),
                                 picture], capture_output=True, text=True)
        compared[:] = [result.returncode, result.stdout.strip() + result.stderr.strip()]
        return result.returncode == 0
    wait_for(screenshot_matches, "B's remote-screen window to show A's test pattern",
             lambda: "last comparison: %s\n%s" % (compared, both_logs(a, b)))
    print("B's remote-screen window: %s" % compared[1])
    keep = os.environ.get("KL_E2E_KEEP")
    if keep:
        shutil.copy(picture, os.path.join(keep, "B-remote-screen-window.png"))
    a.windows.wait_for(PANEL_WINDOW, lambda labels: "Session" in labels, "A's control panel")
    grab_step("2-session", ((a, PANEL_WINDOW), (b, remote_screen_title(b))))
    # The person docks the audio conference in B's panel from the window's
    # menu bar; the panel shows it with the conference's mode.
    start = choose_in_remote_window(b, "Audio and video > Audio conference")
    wait_for_section(b, "Audio conference", "B's panel to dock the audio conference", start)
    b.windows.wait_for(PANEL_WINDOW, lambda labels: "  Conference mode" in labels,
                       "B's audio conference to show its mode", start=start)
    grab_step("2-conference", ((b, PANEL_WINDOW),))
    # Its header's Close hides it again: the panel's later steps count the
    # chat's section alone.
    start = len(b.lines.seen)
    b.send("press Audio conference Close")
    wait_for(lambda: b.printed(wait=0) is not None and any(
        name == "Audio conference" and "hidden" in (header or "")
        for name, header in panel_sections(b, start)),
        "B's panel to hide the audio conference", details)

    # A click into the screen gives the window the keyboard (and goes to A
    # as a mouse command); the keys of the line follow.
    X_SERVER.click(screen[0], place[0]["x"] + 10, place[0]["y"] + 10)
    start = len(a.log())
    X_SERVER.type(TYPED_TEXT)
    expected = ["Desktop process: input key unicode U+%04X" % ord(c) for c in TYPED_TEXT]

    def typed_in_order():
        # The shift key travels as a key of its own; the characters in order.
        unicode = [line for line in received_keys(a, start) if "key unicode" in line]
        return unicode[:len(expected)] == expected
    wait_for(typed_in_order, "the person's keys to reach A's desktop process in order", details)
    if not any("input mouse" in line for line in received_keys(a, 0)):
        fail("the click into B's remote-screen window reached A as no mouse command\n" +
             details())
    grab_step("3-typed", ((b, remote_screen_title(b)),))
    desktop_copy_is_pasted_at_a(a, b, details)
    gallery.findings += menu_bar_choice_acts_as_its_line(b, screen[0], gallery)
    gallery.findings += scaled_choice_fits_the_screen(b, screen[0], gallery)
    gallery.findings += file_downloaded_by_clicks(a, b, screen[0], gallery)
    command_key_reaches_a(a, b, screen[0], place[0])
    gallery.findings += panel_with_docked_chat(a, b, gallery, grab_step, details)
    gallery.findings += participant_row_menu_by_clicks(b, gallery, grab_step, details)
    gallery.findings += toolbar_close_acts_as_its_line(a, b, screen[0], gallery)
    if gallery.findings:
        fail("B's and A's windows fail the gallery's checks:\n  " +
             "\n  ".join(gallery.findings))


def participant_row_menu_by_clicks(b, gallery, grab_step, details):
    """B opens the participant list from its panel's functions menu: the
    list docks in B's panel on the X server with the partner's row and its
    actions button. A person clicks the button, and in the menu that opens
    goes down to "Connection info" and takes it: B's connection-information
    window opens. Findings for the gallery."""
    start = len(b.lines.seen)
    b.send("choose %s Functions > Session list" % PANEL_WINDOW)
    wait_for_section(b, SESSION_LIST, "B's panel to dock the participant list", start)
    rows = []
    wait_for(lambda: b.printed(wait=0) is not None and
             rows.append(partner_row(b, start)) or rows[-1][0],
             "B's participant list to show the partner's row", details)
    name, lines = rows[-1]
    prefix = "Menu item %s: " % name
    items = [line[len(prefix):].split(":")[0] for line in lines if line.startswith(prefix)]
    if "Connection info" not in items:
        return ["B's row of %s offers no connection information: %r" % (name, lines)]
    # The row gains buttons as the partner's rights arrive (Change direction
    # stands before Actions), which moves the actions button: the click
    # takes the button's place from a picture drawn after the row printed
    # the same lines twice in a row, and the row must not change meanwhile.
    settled = []

    def row_settled():
        b.printed(wait=0)
        settled.append(partner_row(b, start)[1])
        return len(settled) >= 2 and settled[-1] == settled[-2]

    widgets = []
    for _ in range(10):
        del settled[:]
        wait_for(lambda: row_settled() or time.sleep(0.5), "B's participant row to settle",
                 details, seconds=20)
        grab_step("5-participants", ((b, PANEL_WINDOW),))
        widgets = widgets_of(gallery, b, "5-participants-B-session-control")
        b.printed(wait=0)
        if partner_row(b, start)[1] == settled[-1]:
            break
    lines = settled[-1]
    items = [line[len(prefix):].split(":")[0] for line in lines if line.startswith(prefix)]
    actions = [widget for widget in widgets if widget["class"] == "QToolButton"
               and widget.get("toolTip") == "%s: Actions" % name]
    if not actions:
        return ["B's participant list draws no actions button for %s" % name]
    panel = X_SERVER.window(PANEL_WINDOW)
    info_start = len(b.lines.seen)
    shown = X_SERVER.visible_windows()
    X_SERVER.click(panel, actions[0]["x"] + actions[0]["width"] // 2,
                   actions[0]["y"] + actions[0]["height"] // 2)
    # The menu opens below the button, as a window of its own; keys typed
    # before it is there would go to the panel. Down reaches its first entry.
    wait_for(lambda: X_SERVER.visible_windows() - shown,
             "the menu of B's actions button on the X server", details, seconds=20)
    X_SERVER.keys(*(["Down"] * (items.index("Connection info") + 1) + ["Return"]))
    b.windows.wait_for("Connection information (%s)" % name, lambda labels: True,
                       "B's connection information from the row's menu", start=info_start)
    b.send("close Connection information (%s)" % name)
    return []


def panel_with_docked_chat(a, b, gallery, grab_step, details):
    """B chooses Chat in its remote-control window's menu: B's control panel
    comes up on the X server with the chat docked in it as a section with
    its header. A person clicks into the chat's Message field, types a line
    and clicks Send: A's chat prints it. Findings for the gallery."""
    start = choose_in_remote_window(b, "Audio and video > Chat")
    wait_for_section(b, "Chat", "B's panel to dock the chat", start)
    wait_for(lambda: X_SERVER.window(PANEL_WINDOW), "B's control panel on the X server", details)
    grab_step("4-panel", ((b, PANEL_WINDOW),))
    widgets = widgets_of(gallery, b, "4-panel-B-session-control")
    sections = [widget for widget in widgets if widget.get("name") == "DockedSection"]
    titles = [widget for widget in widgets if widget.get("name") == "SectionTitle"]
    if len(sections) != 1 or not titles:
        return ["B's control panel draws %d sections, %d titles, not the chat's one" %
                (len(sections), len(titles))]
    fields = [widget for widget in widgets
              if widget["class"] == "QLineEdit" and widget.get("name") == "Message"]
    buttons = [widget for widget in widgets
               if widget["class"] == "QPushButton" and "Send" in widget.get("texts", [])]
    if not fields or not buttons:
        return ["B's docked chat draws %d Message fields and %d Send buttons" %
                (len(fields), len(buttons))]
    panel = X_SERVER.window(PANEL_WINDOW)
    typed = "Typed on B's desktop"
    a_start = len(a.lines.seen)
    X_SERVER.click(panel, fields[0]["x"] + 10, fields[0]["y"] + fields[0]["height"] // 2)
    X_SERVER.type(typed)
    wait_for(lambda: b.printed(wait=0) is not None and
             "Message: " + typed in docked_lines(b, "Chat", start),
             "B's chat to hold what the person typed", details)
    X_SERVER.click(panel, buttons[0]["x"] + buttons[0]["width"] // 2,
                   buttons[0]["y"] + buttons[0]["height"] // 2)
    wait_chat_line(a, typed, "A's chat to print the line typed on B's desktop", details, a_start)
    print("B's desktop chat: %r printed at A" % typed)
    return []


def desktop_copy_is_pasted_at_a(a, b, details):
    """Text that another application of B's desktop copies (xclip) reaches
    B's pasteboard through the desktop's clipboard, and A's paste gets it."""
    # A change reaches nobody while the partner has not yet subscribed to
    # the sender's clipboard stream (see scenario_clipboard): B's copy
    # waits for both.
    for instance in (a, b):
        wait_for(lambda i=instance: "CClipboardController::StartSynchronizeClipboard" in i.log(),
                 "%s to share its clipboard with the partner" % instance.name, details)
        wait_for(lambda i=instance: clipboard_streams_subscribed(i),
                 "%s to know both clipboard streams subscribed by the partner" % instance.name,
                 details)
    heard = announcements(a)
    text = "Copied on B's desktop \u2713"
    # In the foreground, holding the clipboard until B's view takes it or
    # the step ends.
    holder = subprocess.Popen(["xclip", "-quiet", "-selection", "clipboard"],
                              env=dict(os.environ, DISPLAY=X_SERVER.display),
                              stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL)
    try:
        holder.communicate(text.encode("utf-8"), timeout=0.5)
    except subprocess.TimeoutExpired:
        pass  # it holds the clipboard: the step goes on
    try:
        wait_for(lambda: announcements(a) > heard, "A to hear of the text copied on B's desktop",
                 details)
        paste_text(a, text, details)
    finally:
        # It would hold the clipboard to the end of the X server.
        holder.kill()
        holder.wait()
    print("B's desktop clipboard: %r pasted at A" % text)


def widgets_of(gallery, b, name):
    """The widgets of the report that `gallery` grabbed last as `name`."""
    report = os.path.join(b.home, "tmp", "gallery", name + ".json")
    return gallery_checks.load(report)["widgets"]


def visible_part(report, place):
    """(width, height) of the widget `place` of the grab report that its
    window shows from its top left: inside the window and every scroll area
    that holds that corner, less the scroll bars along their right and
    bottom edges (a window smaller than the picture scrolls it)."""
    right = min(place["x"] + place["width"], report["width"])
    bottom = min(place["y"] + place["height"], report["height"])
    widgets = report["widgets"]
    for area in widgets:
        if area["class"] != "QScrollArea" or not (
                area["x"] <= place["x"] < area["x"] + area["width"]
                and area["y"] <= place["y"] < area["y"] + area["height"]):
            continue
        area_right, area_bottom = area["x"] + area["width"], area["y"] + area["height"]
        for bar in widgets:
            if bar["class"] != "QScrollBar":
                continue
            if bar["width"] > bar["height"] and bar["y"] + bar["height"] == area_bottom:
                area_bottom = min(area_bottom, bar["y"])
            elif bar["height"] > bar["width"] and bar["x"] + bar["width"] == area_right:
                area_right = min(area_right, bar["x"])
        right, bottom = min(right, area_right), min(bottom, area_bottom)
    return right - place["x"], bottom - place["y"]


def larger_screen_than_b():
    """A's screen for the windowed scenario, in the desktop stand-in's
    terms: a quarter larger each way than both B's X server and the screen
    B's window model works with, so that B shows it at one to one only in
    part and scaled in whole."""
    width = max(XServer.SCREEN[0], MODEL_SCREEN[0]) * 5 // 4 // 16 * 16
    height = max(XServer.SCREEN[1], MODEL_SCREEN[1]) * 5 // 4 // 16 * 16
    return {"KL_DESKTOP_SCREEN_WIDTH": str(width), "KL_DESKTOP_SCREEN_HEIGHT": str(height)}


# The screen the window model lays its windows out on (width, height).
MODEL_SCREEN = (1440, 900)
# The test pattern's bars from left to right, as (red, green, blue).
BAR_COLOURS = [(255, 255, 255), (255, 255, 0), (0, 255, 255), (0, 255, 0), (255, 0, 255),
               (255, 0, 0), (0, 0, 255), (0, 0, 0)]


def bars_across(path):
    """The colours at the middle of each eighth of the picture's width, on
    a row near its bottom (below the pattern's moving parts): the bars in
    their order when the picture shows A's whole screen, others when it
    shows a part of it. Read with ImageMagick, the row in one reading."""
    size = subprocess.run(["identify", "-format", "%w %h", path], capture_output=True, text=True)
    width, height = (int(value) for value in size.stdout.split())
    row = subprocess.run(["convert", path, "-crop", "%dx1+0+%d" % (width, height * 9 // 10),
                          "+repage", "-depth", "8", "rgb:-"], capture_output=True).stdout
    colours = []
    for bar in range(8):
        x = width * (2 * bar + 1) // 16
        colours.append(tuple(row[3 * x:3 * x + 3]))
    return colours


def shows_the_bars(colours):
    return len(colours) == len(BAR_COLOURS) and all(
        all(abs(a - b) <= 40 for a, b in zip(seen, bar))
        for seen, bar in zip(colours, BAR_COLOURS))


def menu_bar_of(gallery, b, name, menu_title):
    """(bar, menu) of the menu bar in the report `name`, or (None, None)."""
    bars = [widget for widget in widgets_of(gallery, b, name) if widget["class"] == "QMenuBar"]
    menus = [(bar, menu) for bar in bars for menu in bar.get("menus", [])
             if menu["title"] == menu_title]
    return menus[0] if menus else (None, None)


def choose_with_mouse(window, bar, menu, entry):
    """A person opens `menu` of the menu bar `bar` with a click and walks
    down to `entry` with the keys."""
    X_SERVER.click(window, bar["x"] + menu["x"] + menu["width"] // 2,
                   bar["y"] + menu["y"] + menu["height"] // 2)
    X_SERVER.keys(*(["Down"] * (menu["entries"].index(entry) + 1) + ["Return"]))


def picture_shot(b, title, window, gallery, name):
    """The picture widget of B's remote-control window (`window` on the X
    server) in the report `name` and a screenshot of as much of it as the
    window shows (its path)."""
    gallery.grab(b, title, name, checked=False)
    place = [widget for widget in widgets_of(gallery, b, name)
             if widget.get("name") == "Picture"][0]
    report = gallery_checks.load(os.path.join(b.home, "tmp", "gallery", name + ".json"))
    shown = visible_part(report, place)
    path = os.path.join(b.home, "tmp", name + ".png")
    if not X_SERVER.screenshot(window, path, shown, (place["x"], place["y"])):
        fail("no screenshot of B's %s" % title)
    return place, path


def scaled_choice_fits_the_screen(b, window, gallery):
    """B shows A's larger screen at one to one: the picture of its window
    shows only a part of A's bars. A person opens "View" in the window's
    menu bar and chooses "Scaled": the printed Screen line says "scaled to"
    a size smaller than A's screen, the picture widget takes that size and
    a screenshot of it shows all eight bars, A's whole screen. The findings
    (none: it did)."""
    title = remote_screen_title(b)
    labels = b.windows.latest(title)
    whole = re.match(r"(\d+) x (\d+), real \d+ x \d+, actual pixels$", labels["Screen"])
    if not whole:
        return ["%s: not at one to one before the choice: %s" % (title, labels["Screen"])]
    whole = (int(whole.group(1)), int(whole.group(2)))
    before, before_path = picture_shot(b, title, window, gallery, "4-scaled-B-before")
    if (before["width"], before["height"]) != whole or shows_the_bars(bars_across(before_path)):
        return ["%s: the picture at one to one is %dx%d and shows %s, not a part of %dx%d"
                % (title, before["width"], before["height"], bars_across(before_path), *whole)]
    bar, menu = menu_bar_of(gallery, b, "4-scaled-B-before", "View")
    if not menu or "Scaled" not in menu["entries"]:
        return ["%s: no menu bar with View > Scaled" % title]
    start = len(b.lines.seen)
    choose_with_mouse(window, bar, menu, "Scaled")
    # The menu's mark and the Screen line print as one state.
    labels = b.windows.wait_for(title, lambda labels: "scaled to" in labels.get("Screen", "")
                                and "[Scaled (on)]" in labels.get("Menu View", ""),
                                "B's Screen line and View menu to follow the person's choice "
                                "of Scaled", start=start)
    scaled = re.search(r"scaled to (\d+) x (\d+)", labels["Screen"])
    scaled = (int(scaled.group(1)), int(scaled.group(2)))
    if not (scaled[0] < whole[0] and scaled[1] < whole[1]):
        return ["%s: scaled to %dx%d, not smaller than %dx%d" % (title, *scaled, *whole)]
    # The desktop view takes the model's new size on its next turn.
    deadline = time.monotonic() + 20
    while True:
        place, path = picture_shot(b, title, window, gallery, "4-scaled-B-after")
        colours = bars_across(path)
        if (abs(place["width"] - scaled[0]) <= 1 and abs(place["height"] - scaled[1]) <= 1
                and shows_the_bars(colours)):
            break
        if time.monotonic() > deadline:
            shot = subprocess.run(["identify", "-format", "%w %h", path], capture_output=True,
                                  text=True).stdout
            return ["%s: after Scaled the picture is %dx%d at (%d, %d) and shows %s in a "
                    "screenshot of %s, printed %s"
                    % (title, place["width"], place["height"], place["x"], place["y"], colours,
                       shot, labels["Screen"])]
        time.sleep(0.2)
    keep = os.environ.get("KL_E2E_KEEP")
    if keep:
        shutil.copy(path, os.path.join(keep, "B-remote-screen-scaled.png"))
    print("B's menu bar: View > Scaled: the picture went from %dx%d (a part) to %dx%d (whole)"
          % (before["width"], before["height"], *scaled))
    return []


def file_downloaded_by_clicks(a, b, window, gallery):
    """A person opens "File transfer" in the menu bar of B's remote-control
    window, clicks A's file in the file-transfer window's Remote table (the
    printed table shows that row selected) and clicks the Download button:
    B's copy equals A's file byte for byte. The folders are typed by lines.
    The findings (none: it did)."""
    title = remote_screen_title(b)
    folders = {}
    for instance, name in ((a, "clicked.bin"), (b, "own.txt")):
        folder = os.path.join(instance.home, "tmp", "clicked-transfer")
        os.makedirs(folder)
        with open(os.path.join(folder, name), "wb") as f:
            f.write(os.urandom(256 * 1024 + 5))
        owner = os.stat(instance.home)
        for path in (folder, os.path.join(folder, name)):
            os.chown(path, owner.st_uid, owner.st_gid)
        folders[instance.name] = folder
    original = os.path.join(folders["A"], "clicked.bin")
    copy = os.path.join(folders["B"], "clicked.bin")
    details = lambda: "%s\nB printed last:\n%s" % (both_logs(a, b), b.printed(wait=0)[-3000:])

    gallery.grab(b, title, "6-file-transfer-menu", checked=False)
    bar, menu = menu_bar_of(gallery, b, "6-file-transfer-menu", "File transfer")
    if not menu or "File transfer" not in menu["entries"]:
        return ["%s: no menu bar with File transfer > File transfer" % title]
    start = len(b.lines.seen)
    choose_with_mouse(window, bar, menu, "File transfer")
    opened = b.lines.wait_for(lambda line: line.startswith("[window] File transfer with "),
                              "B's file-transfer window after the person's choice", start=start)
    transfer = FileTransferWindow(a, b, details, title=opened[len("[window] "):])
    transfer.browse(folders, names=("clicked.bin", "own.txt"))
    shown = []
    wait_for(lambda: shown.append(X_SERVER.window(transfer.title)) or shown[-1],
             "B's file-transfer window on the X server", details)

    gallery.grab(b, transfer.title, "6-file-transfer-window", checked=False)
    widgets = widgets_of(gallery, b, "6-file-transfer-window")
    rows = [row for widget in widgets for row in widget.get("rows", [])
            if widget.get("name") == "Remote" and row["texts"][:1] == ["clicked.bin"]]
    buttons = [widget for widget in widgets if "Download" in [widget.get("toolTip")] +
               widget["texts"] and widget["class"] in ("QToolButton", "QPushButton")]
    if not rows or not buttons:
        return ["%s: no row of clicked.bin in the Remote table (%d) or no Download button (%d)"
                % (transfer.title, len(rows), len(buttons))]
    row, button = rows[0], buttons[0]
    start = len(b.lines.seen)
    X_SERVER.click(shown[-1], row["x"] + row["width"] // 2, row["y"] + row["height"] // 2)

    def selected():
        transfer.poll()
        labels = b.windows.latest(transfer.title) or {}
        return file_rows(labels, "Remote").get("clicked.bin", "").endswith(" (selected)")
    wait_for(selected, "the printed Remote table to show clicked.bin selected by the click",
             details)
    X_SERVER.click(shown[-1], button["x"] + button["width"] // 2,
                   button["y"] + button["height"] // 2)

    def arrived():
        transfer.poll()
        return same_file(copy, original)
    wait_for(arrived, "B's copy of clicked.bin to equal A's file", details, seconds=120)
    print("B's file-transfer window: a click on clicked.bin and on Download fetched %d bytes"
          % file_size(copy))
    return []


def command_key_reaches_a(a, b, window, place):
    """A person clicks into B's remote-control window and presses the
    Command key (Super on this keyboard): A's desktop process gets it as the
    key it is, pressed and released. A announces itself as a partner of B's
    own kind, which takes key combinations as they are, so B asks nothing
    first (the question for other partners is the window's own test)."""
    start = len(a.log())
    details = lambda: "%s\nB printed last:\n%s" % (both_logs(a, b), b.printed(wait=0)[-3000:])
    X_SERVER.click(window, place["x"] + 10, place["y"] + 10)
    seen = len(b.lines.seen)
    X_SERVER.keys("super")

    def pressed_and_released():
        keys = [line.split(" extended")[0] for line in received_keys(a, start) if " 0x5B" in line]
        return keys == ["Desktop process: input key down 0x5B",
                        "Desktop process: input key up 0x5B"]
    wait_for(pressed_and_released, "the Command key to reach A pressed and released", details)
    b.lines.drain(0)
    asked = [title for title, _ in b.windows._blocks(seen) if title == "Information"]
    if asked:
        fail("B asked about key combinations for a partner that takes them\n" + details())
    print("B's Command key reached A pressed and released, without a question")


def menu_bar_choice_acts_as_its_line(b, window, gallery):
    """A person opens "View" in the menu bar of B's remote-control window
    and chooses "Optimise speed": its "Quality" line changes as the choose
    line makes it change; back with the line, and the line again gives the
    person's state. The findings (none: it did)."""
    title = remote_screen_title(b)
    gallery.grab(b, title, "4-menu-B-before", checked=False)
    bars = [widget for widget in widgets_of(gallery, b, "4-menu-B-before")
            if widget["class"] == "QMenuBar"]
    menus = [menu for bar in bars for menu in bar.get("menus", []) if menu["title"] == "View"]
    if not menus or "Optimise speed" not in menus[0]["entries"]:
        return ["%s: no menu bar with View > Optimise speed (menu bars: %s)"
                % (title, [bar.get("menus") for bar in bars])]
    bar, menu = bars[0], menus[0]
    before = b.windows.latest(title).get("Quality")
    start = len(b.lines.seen)
    X_SERVER.click(window, bar["x"] + menu["x"] + menu["width"] // 2,
                   bar["y"] + menu["y"] + menu["height"] // 2)
    X_SERVER.keys(*(["Down"] * (menu["entries"].index("Optimise speed") + 1) + ["Return"]))
    chosen = b.windows.wait_for(title, lambda labels: labels.get("Quality") != before,
                                "B's Quality line to follow the person's choice",
                                start=start)["Quality"]
    for entry, expected in (("Automatic quality", before), ("Optimise speed", chosen)):
        start = len(b.lines.seen)
        b.send("choose %s View > %s" % (title, entry))
        b.windows.wait_for(title, lambda labels, e=expected: labels.get("Quality") == e,
                           "the choose line of %r to show Quality %r" % (entry, expected),
                           start=start)
    print("B's menu bar: View > Optimise speed: Quality %r, as its line" % chosen)
    return []


def toolbar_close_acts_as_its_line(a, b, window, gallery):
    """A click on the close icon of B's remote-control toolbar ends the
    session as "press <window> Close connection" does: B's window closes
    and A's control panel goes. The findings (none: it did)."""
    title = remote_screen_title(b)
    gallery.grab(b, title, "5-toolbar-B-before", checked=False)
    icons = [widget for widget in widgets_of(gallery, b, "5-toolbar-B-before")
             if widget["class"] == "QToolButton" and "Close connection" in
             [widget.get("toolTip")] + widget["texts"]]
    if not icons:
        return ["%s: no toolbar icon for Close connection" % title]
    icon = icons[0]
    start, a_start = len(b.lines.seen), len(a.lines.seen)
    X_SERVER.click(window, icon["x"] + icon["width"] // 2, icon["y"] + icon["height"] // 2)
    try:
        b.lines.wait_for(lambda line: line == "[window closed] " + title,
                         "B's remote-control window to close after the click", start=start)
    except SystemExit:
        # Seen now and then under load: where the pointer was and what B's
        # threads were doing tell a lost click from a main thread that hangs.
        print("pointer: %s" % X_SERVER.run("xdotool", "getmouselocation").stdout.strip())
        print("B's threads:\n" + threads_of(b))
        raise
    a.lines.wait_for(lambda line: line == "[window closed] " + PANEL_WINDOW,
                     "A's control panel to close with the session", start=a_start)
    print("B's toolbar: Close connection closed the session, as its line does")
    return []


def threads_of(instance):
    """The stacks of the instance's threads (by gdb), for a failure's
    details."""
    if not shutil.which("gdb"):
        return "(gdb is not installed)"
    try:
        done = subprocess.run(["gdb", "-p", str(instance.process.pid), "-batch", "-ex",
                               "thread apply all bt 15"], capture_output=True, text=True,
                              timeout=120)
    except subprocess.TimeoutExpired:
        return "(gdb did not finish)"
    lines = [line for line in done.stdout.splitlines() if line.startswith(("Thread ", "#"))]
    return "\n".join(lines[:600]) or done.stderr[-2000:]


def desktop_environment(home, display):
    """What an instance with real windows on `display` runs with; `home` is
    its own. The windows are printed as well, for the scenario to read."""
    environment = {"DISPLAY": display, "KL_PRINT_WINDOWS": "1",
                   # The X server's windows, whatever platform the
                   # caller's environment names for the toolkit.
                   "QT_QPA_PLATFORM": "xcb",
                   # With no session bus named, the toolkit's
                   # accessibility bridge has the bus library start
                   # one (fork, then exec): in the sanitizer build
                   # the child can hang in the allocator before its
                   # exec, and with it B's main thread, which waits
                   # for the child's answer. A bus that is not there
                   # is refused at once.
                   "DBUS_SESSION_BUS_ADDRESS": "unix:path=" + os.path.join(home, "no-session-bus")}
    # The X keyboard library hands strndup() buffers without a
    # terminating zero, which is correct and which the strict
    # string checks of the sanitizer build take for an overflow.
    sanitizer = os.environ.get("ASAN_OPTIONS")
    if sanitizer:
        environment["ASAN_OPTIONS"] = sanitizer + ":strict_string_checks=0"
    environment.update(leak_check_environment(DESKTOP_VIEW_SUPPRESSIONS, readable_copy))
    return environment


def offscreen_environment(home):
    """Real windows drawn into memory, on no display: the desktop view
    starts where a display is named, and the offscreen platform never opens
    it. Its screen is as large as the windowed scenario's X server's, so
    that windows take the size they would on a desktop."""
    screens = os.path.join(home, "offscreen-screens.json")
    # A screen of twice the pixels at QT_SCALE_FACTOR=2: the same room in
    # points as on the X server, drawn sharp at twice the detail.
    scale = float(os.environ.get("QT_SCALE_FACTOR") or 1)
    with open(screens, "w", encoding="utf-8") as f:
        json.dump({"screens": [{"name": "offscreen", "x": 0, "y": 0,
                                "width": round(1280 * scale), "height": round(1024 * scale),
                                "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]}, f)
    return dict(desktop_environment(home, ":offscreen"),
                QT_QPA_PLATFORM="offscreen:configfile=" + screens)


# The sizes a person gives a resizable window, at which the gallery draws it
# besides its own.
GALLERY_SIZES = ("800x600", "1280x800", "1920x1080")
# Known faults of windows' layouts, left for later, and the sizes at which
# they show (Gallery.grab).


class Gallery:
    """The pictures of an instance's windows (the grab line) with their
    reports, collected in the instance's home and kept in `folder` when one
    is given, and the checks' findings over all of them."""

    def __init__(self, folder, layout_rules=True):
        """Without `layout_rules` no window is drawn at other sizes or held
        to the layout's rules (a scenario about what the windows do, not how
        they are laid out)."""
        self.folder = folder
        self.layout_rules = layout_rules
        self.findings = []
        self.grabbed = []
        # The layout faults known and left for later, one line each.
        self.known_faults = []

    def grab(self, instance, window, name, status_colour=None, checked=True, resizable=None,
             layout_fault=None):
        """`instance`'s window (title or number) as `name`.png; its report's
        findings are kept for the end. A `resizable` window is also drawn at
        each of the GALLERY_SIZES, as `name`-800x600.png and so on, and
        checked there with the same rules (by default a checked window is
        resizable). `layout_fault` names a known fault of the window's
        layout and the sizes it shows at ("default" for its own), as
        (reason, sizes): there the layout's rules
        (gallery_checks.LAYOUT_CHECKS) are left out, and the run lists the
        fault. A window's picture follows its model's latest state: the line
        drains what is pending first."""
        if not self.layout_rules:
            return self._grab_one(instance, window, name, status_colour, checked, None, False)
        faulty = set(layout_fault[1]) if layout_fault else set()
        if layout_fault:
            self.known_faults.append("%s (%s): %s" % (name, ", ".join(sorted(faulty)),
                                                      layout_fault[0]))
        picture = self._grab_one(instance, window, name, status_colour, checked, None,
                                 "default" not in faulty)
        if checked if resizable is None else resizable:
            for size in GALLERY_SIZES:
                self._grab_one(instance, window, "%s-%s" % (name, size), status_colour, checked,
                               size, size not in faulty)
        return picture

    def _grab_one(self, instance, window, name, status_colour, checked, size, layout_checked):
        """One picture, at `size` or the window's own; its layout's rules
        checked only when `layout_checked`."""
        folder = os.path.join(instance.home, "tmp", "gallery")
        if not os.path.isdir(folder):
            os.makedirs(folder)
            owner = os.stat(instance.home)
            os.chown(folder, owner.st_uid, owner.st_gid)
        picture = os.path.join(folder, name + ".png")
        report = os.path.join(folder, name + ".json")
        start = len(instance.lines.seen)
        instance.send("grab %s %s%s" % (window, picture, " " + size if size else ""))
        wait_for(lambda: os.path.exists(report) or any(
            "grab" in line for line in instance.lines.seen[start:]),
            "%s's picture of %r" % (instance.name, window),
            lambda: instance.printed(wait=0)[-3000:], seconds=30)
        if not os.path.exists(report):
            instance.printed(wait=0)
            fail("%s grabbed no picture of %r: %s" % (
                instance.name, window, instance.lines.seen[start:][-5:]))
        if self.folder:
            shutil.copy(picture, os.path.join(self.folder, name + ".png"))
        self.grabbed.append(name)
        if checked:
            self.findings += ["%s: %s" % (name, finding) for finding in
                              gallery_checks.findings_of(report, status_colour, bool(size),
                                                         layout_checked)]
        return picture


def type_keys(rows):
    """A table of (instance, window, key, what, expected line): each key
    typed at the window's focus as a person types it (the desktop view's
    keystroke line), and the printed line that says what the key did in
    the model, in order."""
    for instance, window, key, what, expected in rows:
        start = len(instance.lines.seen)
        instance.send("keystroke %s %s" % (window, key))
        instance.lines.wait_for(lambda line, expected=expected: line == expected,
                                "%s's %s after %s in %r" % (instance.name, what, key, window),
                                start=start)


def helper_shot(gallery, prefix, program, names, what, arguments=(), prepare=None,
                layout_fault=None, environment_of=None):
    """Runs the picture helper `program` offscreen in a home of its own and
    keeps the pictures it wrote, NAME.png for each of `names` (passed first,
    in order, then `arguments`), as the gallery keeps the instances' windows:
    copied into its folder and their reports checked; `layout_fault` as
    Gallery.grab's, its reason alone (the helper draws its windows at their
    own size). `prepare(home)` makes what the helper needs there and answers
    further arguments to put first; `environment_of(home)` what the helper's
    environment holds besides. Answers the home."""
    home = tempfile.mkdtemp(prefix="kl-gallery-%s-" % prefix)
    atexit.register(shutil.rmtree, home, True)
    first = list(prepare(home)) if prepare else []
    pictures = [os.path.join(home, name + ".png") for name in names]
    environment = dict(os.environ, **offscreen_environment(home))
    environment["KL_HOME"] = home
    environment.update(environment_of(home) if environment_of else {})
    run = subprocess.run([program] + first + pictures +
                         [os.path.join(home, argument) for argument in arguments],
                         env=environment, capture_output=True, text=True, timeout=120)
    if run.returncode != 0:
        fail("%s (%d): %s" % (what, run.returncode, (run.stdout + run.stderr)[-3000:]))
    for name, picture in zip(names, pictures):
        if gallery.folder:
            shutil.copy(picture, os.path.join(gallery.folder, name + ".png"))
        gallery.grabbed.append(name)
        if layout_fault:
            gallery.known_faults.append("%s (default): %s" % (name, layout_fault))
        gallery.findings += ["%s: %s" % (name, finding) for finding in gallery_checks.findings_of(
            os.path.splitext(picture)[0] + ".json", layout=not layout_fault)]
    return home


def account_picture_windows_shot(gallery):
    """The notification window and a message box with an account's picture
    beside their text, as the desktop view draws them: the helper hands
    both a picture of its own pixels (a face, as the picture loader hands
    in a downloaded one) and grabs them. Kept as notification-picture.png
    and message-box-picture.png."""
    helper_shot(gallery, "pictures", PICTURE_WINDOWS,
                ["notification-picture", "message-box-picture"],
                "the windows with an account's picture were not drawn", ["snapshot.png"])


def file_panels_shot(gallery):
    """The open panel (several files to share) and the save panel (a
    proposed name) as the desktop view draws them while each waits for its
    answer: the helper runs both over a folder with a few entries, grabs
    each and answers it through the verbs (Cancel, then a name and OK).
    Kept as open-panel.png and save-panel.png."""
    def documents(home):
        folder = os.path.join(home, "Documents")
        os.makedirs(os.path.join(folder, "Pictures"))
        for name in ("Meeting notes.txt", "Report.pdf"):
            with open(os.path.join(folder, name), "w") as f:
                f.write("%s\n" % name)
        return [folder]
    helper_shot(gallery, "panels", FILE_PANELS, ["open-panel", "save-panel"],
                "the open and save panels were not drawn and answered", prepare=documents)


def file_share_box_shot(gallery):
    """The file-share widget's box docked in a session's control panel with
    four files in their states (offered, downloading, downloaded, the
    participant's own), each row with the buttons its options allow, as the
    desktop view draws it: the helper fills the program's box from a
    stand-in controller. Kept as file-share-states.png."""
    helper_shot(gallery, "file-share", FILE_SHARE_BOX_WINDOW, ["file-share-states"],
                "the file-share box was not drawn")


def session_list_shot(gallery):
    """The participant list's box docked in a session's control panel, as
    the desktop view draws it: a remote-control session's list with the
    partner's row (remote-control, audio and actions buttons) and a
    meeting's with the own row, another participant and one waiting for
    admission (Allow, Deny), Invite and the closed lock. The helper fills
    the program's box from stand-in entries. Kept as session-list.png and
    session-list-meeting.png."""
    helper_shot(gallery, "session-list", SESSION_LIST_WINDOW,
                ["session-list", "session-list-meeting"], "the participant lists were not drawn")


def whiteboard_shot(gallery):
    """The whiteboard box docked in a remote-control session's panel, as
    the desktop view draws it: the switch, the eight tool buttons, Screenshot,
    Clear and the lines of the current tool; and the rectangle's settings
    popover that the tool's right click opens. Kept as whiteboard.png and
    whiteboard-popover.png."""
    helper_shot(gallery, "whiteboard", WHITEBOARD_WINDOW, ["whiteboard", "whiteboard-popover"],
                "the whiteboard was not drawn")


def invitation_mail_shot(gallery):
    """The invitation mail window with a meeting's invitation composed from
    its template, as the desktop view draws it: the subject, the editable
    text, Copy and Send. Kept as invitation-mail.png."""
    helper_shot(gallery, "invitation-mail", INVITATION_MAIL_WINDOW, ["invitation-mail"],
                "the invitation mail window was not drawn")


def cloud_picker_shot(gallery):
    """The cloud-storage picker's window with the loopback picker service's
    page in the browser engine, after the page listed the stored accounts
    and picked a file through its web channel. Kept as
    cloud-storage-picker.png; a build without the engine has no picker to
    draw."""
    if not os.path.exists(CLOUD_PICKER_WINDOW):
        print("gallery: no cloud-storage picker (built without the browser engine)")
        return
    services = []

    # Only this picture needs the service's web server, whose modules are a
    # slow import for every other scenario.
    import picker_service

    def environment_of(home):
        service = picker_service.PickerService(home, home)
        services.append(service)
        sanitizer = os.environ.get("ASAN_OPTIONS")
        # Chromium frees some objects of its own through a base of another
        # size: said also where the run's environment names no options (a
        # sanitized build run by hand), as other builds ignore them.
        return {"HOME": home, "KL_CLOUDSTORAGE_PICKER_URL": service.page_address,
                "QTWEBENGINE_CHROMIUM_FLAGS": "--disable-gpu",
                **leak_check_environment(WEB_ENGINE_SUPPRESSIONS, readable_copy),
                "ASAN_OPTIONS": (sanitizer + ":" if sanitizer else "") +
                "strict_string_checks=0:new_delete_type_mismatch=0"}

    try:
        helper_shot(gallery, "cloud-storage-picker", CLOUD_PICKER_WINDOW, ["cloud-storage-picker"],
                    "the cloud-storage picker's page did not pick", environment_of=environment_of)
    finally:
        for service in services:
            service.stop()


def support_chat_shot(gallery):
    """The main window with its chat pane open, as the desktop view draws
    it: the pane below the partner's fields with a line each way in its
    history and a reply in its Message field. Kept as main-window-chat.png."""
    helper_shot(gallery, "main-window-chat", SUPPORT_CHAT_WINDOW, ["main-window-chat"],
                "the main window's chat pane was not drawn")


def whiteboard_overlay_shot(gallery):
    """The whiteboard's see-through overlay with a shape of every kind, as
    the desktop view draws it (clear where nothing is drawn). Kept as
    whiteboard-overlay.png; the overlay's own picture (the verb snapshot)
    must be a PNG of the overlay's size."""
    home = helper_shot(gallery, "whiteboard-overlay", WHITEBOARD_OVERLAY_WINDOW,
                       ["whiteboard-overlay"], "the whiteboard overlay was not drawn",
                       ["whiteboard-overlay-picture.png"])
    picture = os.path.join(home, "whiteboard-overlay-picture.png")
    if png_rgb.size(picture) != (640, 400):
        fail("the whiteboard overlay's snapshot is no PNG of its size: %s" % (
            png_rgb.size(picture),))


def audio_conference_shot(gallery):
    """The audio-conference widget docked in an outgoing remote-control
    session's panel, as the desktop view draws it: in voice mode (the
    microphone on with the played voice's level beside it, the speakers
    muted) and as a telephone conference with its dial-in entry, session
    number and dial-in text; and its configuration dialog. The helper shows
    the program's widget. Kept as audio-conference.png,
    audio-conference-telephone.png and conference-call-dialog.png."""
    helper_shot(gallery, "audio-conference", AUDIO_CONFERENCE_WINDOW,
                ["audio-conference", "audio-conference-telephone", "conference-call-dialog"],
                "the audio conference was not drawn")


def back_monitor_shot(gallery):
    """The back monitor of a meeting docked in the incoming side's panel,
    as the desktop view draws it: the helper shows the real widget over a
    picture of the screen drawn as a recorder keeps it (1280 x 800). Kept
    as back-monitor.png; the widget's own picture (the verb snapshot) must
    be a PNG of the screen's size."""
    home = helper_shot(gallery, "back-monitor", BACK_MONITOR, ["back-monitor"],
                       "the back monitor was not drawn", ["back-monitor-screen.png"])
    screen = os.path.join(home, "back-monitor-screen.png")
    if png_rgb.size(screen) != (1280, 800):
        fail("the back monitor's snapshot is no PNG of the screen's size: %s" % (
            png_rgb.size(screen),))


def video_tiles_shot(gallery):
    """The video widget's tiles docked in a call's control panel, as the
    desktop view draws them: a partner's colour bars (made in the helper's
    process) in their tile with the name on the picture, and a partner
    being called with Hang up, the invitation popover that Invite opens and
    the video chat's contact chooser, and the call in a window of its own
    with the invite tile and the own camera's live picture. Kept as video-tiles.png, video-invite.png,
    video-invite-contact.png and video-call.png; the tile's own picture
    (the verb snapshot, the tile named after the file) must be a PNG."""
    home = helper_shot(gallery, "video-tiles", VIDEO_TILES_WINDOW, ["video-tiles"],
                       "the video tiles were not drawn",
                       ["Ann.png", "video-invite.png", "video-invite-contact.png",
                        "video-call.png"])
    for name in ("video-invite", "video-invite-contact", "video-call"):
        picture = os.path.join(home, name + ".png")
        if gallery.folder:
            shutil.copy(picture, os.path.join(gallery.folder, name + ".png"))
        gallery.grabbed.append(name)
        gallery.findings += ["%s: %s" % (name, finding) for finding in
                             gallery_checks.findings_of(os.path.splitext(picture)[0] + ".json")]
    with open(os.path.join(home, "Ann.png"), "rb") as f:
        header = f.read(24)
    if header[:8] != b"\x89PNG\r\n\x1a\n" or struct.unpack(">II", header[16:24])[0] == 0:
        fail("the video tile's snapshot is no PNG picture")


def lan_shown(instance):
    return instance.windows.wait_for(
        MAIN_WINDOW, lambda labels: labels.get("ID", "-") != "-" and
        labels.get("Status", "").startswith(LAN_READY),
        "%s's main window to be ready for the local network" % instance.name)


class HelperShots:
    """The windows that only the picture helpers draw, into `gallery`, on a
    thread of their own: they need neither the servers nor the instances,
    so they are drawn while the instances' windows are."""

    def __init__(self, gallery):
        self.gallery = gallery
        # Whether a shot failed; it printed why, or its traceback is printed.
        self.failed = False
        self._thread = threading.Thread(target=self._draw)
        self._thread.start()

    def _draw(self):
        try:
            for shot in (account_picture_windows_shot, file_panels_shot, file_share_box_shot,
                         back_monitor_shot, session_list_shot, video_tiles_shot,
                         audio_conference_shot, whiteboard_shot, whiteboard_overlay_shot,
                         invitation_mail_shot, support_chat_shot, cloud_picker_shot):
                shot(self.gallery)
        except SystemExit:
            self.failed = True
        except BaseException:
            traceback.print_exc()
            self.failed = True

    def join(self):
        self._thread.join()


def scenario_gallery(servers, a, b, helper_windows=True):
    """Every window of the application in its states, drawn by the desktop
    view offscreen and grabbed: the main window online with its ID (A), on
    the LAN (C, direct LAN connections alone) and offline (D, no LAN and no
    servers); A's meeting window opened from its main window, and its Audio
    window with the stand-in microphone's level; a message box
    over the main window (C asks for a valid ID); B's password dialog after
    a wrong password; A's control panel of the incoming session; B's
    remote-control window with A's test pattern; A's control panel with
    the file share listing B's file; the file-share box with files in
    their states; B's file-transfer window with both folders listed and A's
    log of the transfer; a partner's video window showing colour bars; the open and save panels.
    Each picture's report passes the gallery's checks (with
    KL_GALLERY_CHECKS=report their findings are only printed); the pictures
    go to KL_GALLERY_OUT when it names a folder. With `helper_windows` the
    windows that only the picture helpers draw are drawn beside them."""
    gallery = Gallery(os.environ.get("KL_GALLERY_OUT"))
    helpers = HelperShots(Gallery(gallery.folder)) if helper_windows else None
    details = lambda: both_logs(a, b)
    owner = (os.stat(a.home).st_uid, os.stat(a.home).st_gid)
    run_as = a.command[:a.command.index(APPLICATION)]
    others = []
    # C's LAN port must be free: the servers hold the product's port on
    # loopback here, so C runs on a network of its own.
    network = LanNamespaces()
    try:
        for name, port, place, arguments in (
                ("C", 5630, network.prefix("A"), LAN_SWITCH + ["-LanOnly", "YES"]),
                ("D", 5640, [], ["-LanOnly", "YES"])):
            home = tempfile.mkdtemp(prefix="kl-gallery-%s-" % name)
            atexit.register(shutil.rmtree, home, True)
            others.append(Instance(name, home, port, owner, place + run_as, 0, {},
                                   arguments=arguments, environment=offscreen_environment(home)))
        c, d = others
        wait_online(a, FIRST_ID)
        wait_online(b, SECOND_ID)
        gallery.grab(a, MAIN_WINDOW, "main-window-online", "KLColorStausOKColor")
        # Tab and Shift-Tab walk the main window's fields.
        type_keys([
            (a, MAIN_WINDOW, "tab", "focus on the password", "  Focus: PartnerPassword"),
            (a, MAIN_WINDOW, "backtab", "focus back on the partner", "  Focus: PartnerID"),
        ])
        # The meeting window, opened from A's main window, with a meeting's
        # ID typed in.
        a.send("press %s Meeting" % MAIN_WINDOW)
        a.send("set %s Meeting ID m301-000-001" % MEETING_WINDOW)
        a.windows.wait_for(MEETING_WINDOW, lambda labels: labels.get(
            "Meeting ID") == "m301-000-001" and "Meeting" in labels, "A's meeting window")
        gallery.grab(a, MEETING_WINDOW, "meeting")
        # The Audio window from there, once the stand-in microphone's tone
        # shows on its meter.
        a.send("press %s Audio" % MEETING_WINDOW)
        a.windows.wait_for(AUDIO_WINDOW, lambda labels: re.fullmatch(
            r"[1-9]\d%", labels.get("Microphone level", "")) is not None,
            "A's Audio window to show the microphone's level")
        gallery.grab(a, AUDIO_WINDOW, "audio")
        a.send("close %s" % AUDIO_WINDOW)
        # Escape closes a window without Cancel.
        type_keys([(a, MEETING_WINDOW, "escape", "meeting window closed",
                    "[window closed] " + MEETING_WINDOW)])
        lan_shown(c)
        gallery.grab(c, MAIN_WINDOW, "main-window-lan", "KLColorStausOKColor")
        offline = d.windows.wait_for(MAIN_WINDOW, lambda labels: labels.get(
            "Status", "").startswith("Not ready"), "D's main window to be offline")
        print("offline: %s" % offline)
        gallery.grab(d, MAIN_WINDOW, "main-window-offline", "KLColorStausFailedColor")

        # A connect to one's own ID is refused in a box over the main window.
        # Return in the partner's field presses Connect, the default button.
        c.send("set %s PartnerID %s" % (MAIN_WINDOW, LAN_ADDRESSES["A"]))
        type_keys([(c, MAIN_WINDOW, "return", "box that asks for a valid ID",
                    "  Message: Please enter a valid ID.")])
        gallery.grab(c, CONNECT_ERROR_BOX, "message-box", resizable=False)
        # Escape answers a box of one button with it.
        type_keys([(c, CONNECT_ERROR_BOX, "escape", "box answered",
                    "[window closed] " + CONNECT_ERROR_BOX)])

        password = main_window_password(a)
        start = len(b.lines.seen)
        connect(a, b, WRONG_PASSWORD)
        b.lines.wait_for(lambda line: line == "  Info: " + RETRY_PROMPT,
                         "B's password dialog", start=start)
        gallery.grab(b, PASSWORD_DIALOG, "password-dialog", resizable=False)
        b.send("set %s Password %s" % (PASSWORD_DIALOG, password))
        # Return in the password field presses OK.
        type_keys([(b, PASSWORD_DIALOG, "return", "password dialog answered",
                    "[window closed] " + PASSWORD_DIALOG)])
        wait_for(lambda: "Finished activity: First Screen Update" in b.log(),
                 "B's session controller to get the first screen update", details)
        a.windows.wait_for(PANEL_WINDOW, lambda labels: labels.get("Session") == "Remote control",
                           "A's control panel of the incoming session")
        # Drawn once the session's list has come into it, as a person sees
        # the panel a moment after it opens.
        wait_for_section(a, "Session list", "A's panel to dock the session list")
        gallery.grab(a, PANEL_WINDOW, "control-panel")

        snapshot = os.path.join(b.home, "tmp", "gallery-screen.png")

        def shows_pattern():
            b.printed(wait=0)
            title = remote_screen_title(b)
            if title is None:
                return False
            b.send("snapshot %s %s" % (title, snapshot))
            time.sleep(0.2)
            return os.path.exists(snapshot) and subprocess.run(
                [SCREEN_PATTERN, snapshot], capture_output=True).returncode == 0
        wait_for(shows_pattern, "B's remote screen to show A's test pattern", details)
        title = remote_screen_title(b)
        # A short conversation in the session's chat, docked in B's panel.
        start = len(b.lines.seen)
        b.send("choose %s Audio and video > Chat" % title)
        wait_for_section(b, "Chat", "B's panel to dock the chat", start)
        say_in_chat(b, a, "Could you open the report?", "A's chat to show B's line", details)
        say_in_chat(a, b, "It is open now.", "B's chat to show A's answer", details)
        gallery.grab(b, PANEL_WINDOW, "control-panel-chat")

        shared = os.path.join(b.home, "tmp", "Meeting notes.txt")
        with open(shared, "w") as f:
            f.write("What we looked at together.\n")
        os.chown(shared, *owner)
        open_file_share(b)
        share_from_file_share(b, shared)
        offered = len(a.lines.seen)
        # While A's file share announces the file (its header flashes for
        # ten seconds): B's remote-control window with A's test pattern, as
        # it is and in full screen, from its View menu, and back.
        gallery.grab(b, title, "remote-control", resizable=False)
        b.send("choose %s View > Full screen" % title)
        b.windows.wait_for(title, lambda labels: labels.get("Full screen") == "on",
                           "B's remote-control window in full screen")
        gallery.grab(b, title, "remote-control-full-screen", resizable=False)
        b.send("choose %s View > Full screen" % title)
        b.windows.wait_for(title, lambda labels: "Full screen" not in labels,
                           "B's remote-control window out of full screen", start=len(b.lines.seen))
        # And B's file-transfer window with both folders listed, and A's log
        # of the file transfer it allowed.
        folders = {}
        for instance, name in ((a, "fetched.bin"), (b, "sent.bin")):
            folder = os.path.join(instance.home, "tmp", "transfer")
            os.makedirs(folder)
            with open(os.path.join(folder, name), "wb") as f:
                f.write(os.urandom(64 * 1024))
            for path in (folder, os.path.join(folder, name)):
                os.chown(path, *owner)
            folders[instance.name] = folder
        window = FileTransferWindow(a, b, details)
        window.browse(folders)
        gallery.grab(b, window.title, "file-transfer")
        a.windows.wait_for("File transfer log", lambda labels: "Log" in labels,
                           "A's file-transfer log to list the transfer")
        gallery.grab(a, "File transfer log", "file-transfer-log")
        # The panel has placed the box for its new row once the header that
        # announced the file has stopped flashing: the first state after a
        # flashing one (the flash may have ended while B's windows were
        # grabbed, long before this wait).
        flashed = []

        def placed(labels):
            if "  Button Download Meeting notes.txt" not in labels:
                return False
            if "flashing" in labels.get("  Header", ""):
                flashed.append(True)
                return False
            return bool(flashed) and labels.get("  Header") == "File share (expanded)"
        a.windows.wait_for(PANEL_WINDOW, placed, "A's file share to offer B's file and stop "
                           "flashing", seconds=120, start=offered)
        gallery.grab(a, PANEL_WINDOW, "file-share")
    finally:
        # C and D quit side by side: neither waits on the other.
        statuses = quit_side_by_side(others)
        keep_printed(others)
        network.end()
        if helpers:
            helpers.join()
    if helpers and helpers.failed:
        sys.exit(1)
    if helpers:
        for name in ("grabbed", "findings", "known_faults"):
            getattr(gallery, name).extend(getattr(helpers.gallery, name))
    if any(status != 0 for status in statuses):
        fail("C or D did not end cleanly (%s):\n%s" % (statuses, unclean_ends(others, statuses)))
    gallery_verdict(gallery)


def scenario_gallery_instances(servers, a, b):
    """The gallery's windows of the instances alone: the test run draws the
    picture helpers' windows in an entry of its own ("gallery-helpers"),
    side by side with this one."""
    scenario_gallery(servers, a, b, helper_windows=False)


scenario_gallery_instances.end_side_by_side = True


def run_gallery_helpers():
    """The gallery's windows that only the picture helpers draw, checked as
    the gallery checks them; they need neither the servers nor an instance."""
    gallery = Gallery(os.environ.get("KL_GALLERY_OUT"))
    helpers = HelperShots(gallery)
    helpers.join()
    if helpers.failed:
        sys.exit(1)
    gallery_verdict(gallery)


def gallery_verdict(gallery):
    """Prints what the gallery grabbed and its known faults, and fails on
    its findings unless KL_GALLERY_CHECKS=report only prints them."""
    print("gallery: %s" % ", ".join(gallery.grabbed))
    if gallery.known_faults:
        print("known layout faults, left out of the checks:\n  " +
              "\n  ".join(gallery.known_faults))
    if gallery.findings and os.environ.get("KL_GALLERY_CHECKS") == "report":
        print("the gallery's windows fail their checks:\n  " + "\n  ".join(gallery.findings))
    elif gallery.findings:
        fail("the gallery's windows fail their checks:\n  " + "\n  ".join(gallery.findings))


def received_keys(a, start):
    """The key strokes A's desktop process logged after `start`."""
    received = [line.split("   ", 1)[-1].strip() for line in a.log()[start:].splitlines()
                if "Desktop process: input " in line]
    return [text[text.index("Desktop process: input "):] for text in received]


def answer_password_prompts(a, b, answers, start):
    """B's password dialog asks again after each wrong password: each of
    `answers` is typed into a new prompt that says the last password was
    wrong, while A's login server counts one more failed attempt."""
    details = lambda: both_logs(a, b)
    for number, answer in enumerate(answers, 1):
        b.lines.wait_for(lambda line: line == "  Info: " + RETRY_PROMPT,
                         "B's password dialog to ask again (%d)" % number, start=start)
        wait_for(lambda: len(re.findall(r"Authentication failed, retries = ", a.log())) >= number,
                 "A's login server to count failed attempt %d" % number, details)
        b.send("set %s Password %s" % (PASSWORD_DIALOG, answer))
        b.send("press %s OK" % PASSWORD_DIALOG)
        closed = "[window closed] " + PASSWORD_DIALOG
        b.lines.wait_for(lambda line: line == closed, "B's password dialog to take the answer",
                         start=start)
        # The next prompt comes after this one closed.
        start = b.lines.seen.index(closed, start) + 1


def wrong_password_login(servers, a, b):
    """B tries a wrong password and answers its password dialog's four
    prompts with wrong ones too: A's login server counts five failures and
    refuses, and B's main window says that further tries are blocked and for
    how long (the first block lasts 30 seconds)."""
    for instance, expected_id in ((a, FIRST_ID), (b, SECOND_ID)):
        wait_online(instance, expected_id)
    if main_window_password(a) == WRONG_PASSWORD:
        fail("A's password happens to be the wrong one")
    start = len(b.lines.seen)
    connect(a, b, WRONG_PASSWORD)
    details = lambda: both_logs(a, b)
    answer_password_prompts(a, b, [WRONG_PASSWORD] * 4, start)
    wait_for(lambda: "Login: AuthenticateServer failed" in a.log(),
             "A's login server to refuse the login", details)
    b.lines.wait_for(lambda line: line == "  Status: Too many failed attempts. The partner accepts "
                     "no new attempt for 30 seconds.",
                     "B's main window to say that its tries are blocked", start=start)


def scenario_wrong_password(servers, a, b):
    """A wrong password costs one attempt: A's login server logs the failure,
    B's password dialog says the password was wrong, and the right one
    typed there lets B in."""
    ROAD.wait_ready(a, b)
    password = main_window_password(a)
    if password == WRONG_PASSWORD:
        fail("A's password happens to be the wrong one")
    start = len(b.lines.seen)
    connect(a, b, WRONG_PASSWORD)
    answer_password_prompts(a, b, [password], start)
    details = lambda: both_logs(a, b)
    wait_for(lambda: "Client connection to %d" % ROAD.a_seen_by_b in b.log(),
             "B's session controller to hear A's connection information", details)
    failures = re.findall(r"Authentication failed, retries = (\d+)", a.log())
    if len(failures) != 1:
        fail("not one failed attempt: %s" % failures)


def scenario_blocked(servers, a, b):
    """Five failed attempts block the supporter, and a new connect, even
    with the right password, is refused while the block lasts, with the
    seconds left on B's main window."""
    wrong_password_login(servers, a, b)
    failures = re.findall(r"Authentication failed, retries = (\d+)", a.log())
    if len(failures) != 5:
        fail("not five failed attempts before the block: %s" % failures)
    # A's desktop process ends with the refused session; a session that came
    # while it ends would be handed to the ending process.
    desktop = a.started_desktops()[-1]
    wait_for(lambda: "Process %d in session" % desktop in a.log(),
             "A's desktop process to end with the refused session", lambda: both_logs(a, b))
    start = len(b.lines.seen)
    connect(a, b, main_window_password(a))
    details = lambda: both_logs(a, b)
    wait_for(lambda: "Login.AuthenticateServer: still blocked" in a.log(),
             "A's login server to refuse the blocked partner", details)
    b.lines.wait_for(lambda line: line.startswith("  Status: Too many failed attempts."),
                     "B's main window to show the block", start=start)
    if "Desktop process: showing the screen" in a.log():
        fail("a blocked partner got the screen")


def scenario_quit_at_password_prompt(servers, a, b):
    """B is told to quit while its password dialog waits for the user: the
    login gives up the question and B ends cleanly (the run checks that
    both instances end with status 0)."""
    for instance, expected_id in ((a, FIRST_ID), (b, SECOND_ID)):
        wait_online(instance, expected_id)
    start = len(b.lines.seen)
    connect(a, b, WRONG_PASSWORD)
    b.lines.wait_for(lambda line: line == "  Info: " + RETRY_PROMPT,
                     "B's password dialog to ask again", start=start)


class RoutedRoad:
    """B finds A by the ID the master gave A, through the servers."""

    a_seen_by_b = FIRST_ID
    b_seen_by_a = SECOND_ID
    ready_status = "Ready to connect"
    # What A's network side logs once the session ended.
    a_ended = "Session to %d ended" % SECOND_ID

    @staticmethod
    def wait_ready(a, b):
        for instance, expected_id in ((a, FIRST_ID), (b, SECOND_ID)):
            wait_online(instance, expected_id)

    @staticmethod
    def partner(a):
        return str(FIRST_ID)


class LanRoad:
    """B finds A by the address A's main window shows, directly on their
    network, with no server anywhere: each machine shows its address in
    place of an ID while direct LAN connections are on."""

    # Without a master A has no ID: B names its partner 0.
    a_seen_by_b = 0
    # Whatever A makes of B's address.
    b_seen_by_a = None
    ready_status = "Ready for connections in the local network"
    # A LAN session sends no statistics of its end: the last session's end.
    a_ended = "OSSessionControlOSX::LastKLSessionTerminated"

    @staticmethod
    def wait_ready(a, b):
        for instance in (a, b):
            lan_ready(instance)

    @staticmethod
    def partner(a):
        return lan_ready(a)["ID"]


# How B finds A in the scenario that runs.
ROAD = RoutedRoad

# The two machines' network: a veth pair between two network namespaces that
# the test makes, with addresses of its own and no route anywhere else.
LAN_ADDRESSES = {"A": "10.77.0.1", "B": "10.77.0.2"}
LAN_PREFIX_LENGTH = 24
LAN_SWITCH = ["-General_DirectLAN", "YES"]
LAN_READY = LanRoad.ready_status
LAN_CONNECT_FAILED = "The connection to the partner failed."


def lan_ready(instance):
    """Waits for the main window to show the instance's LAN address in place
    of an ID, a session password and the LAN status; its labels."""
    address = LAN_ADDRESSES[instance.name]
    return instance.windows.wait_for(
        MAIN_WINDOW, lambda labels: labels.get("ID") == address and
        labels.get("Password", "-") != "-" and labels.get("Status", "").startswith(LAN_READY),
        "%s's main window to show its address %s, a password and %r"
        % (instance.name, address, LAN_READY))


def lan_encrypted(a, b):
    """Both ends of the session went the LAN way: its fixed cipher, no
    negotiation."""
    for instance in (a, b):
        wait_for(lambda instance=instance: re.search(
            r"CommandHandlerRoutingLan\[\d+\]::EncryptLANConnection\(\): Encryption started",
            instance.log()), "%s's LAN session to start its encryption" % instance.name,
            lambda: both_logs(a, b))


ACCESS_DETAILS_DIALOG = "Access control details"


def scenario_view_only(servers, a, b):
    """B connects with a custom profile that denies remote control: in its
    password dialog B chooses "Custom settings", presses Details, chooses
    Remote control > Denied and OK, and connects. A's desktop process takes
    B's record as the session's, B's remote-control window says view only,
    B's remote screen goes on following A's screen, and the keys B types
    never reach A's desktop process. The details dialog prints the denied
    row and its Qt view is grabbed as the picture of the dialog."""
    gallery = Gallery(os.environ.get("KL_GALLERY_OUT"))
    details = lambda: "%s\nB printed last:\n%s" % (both_logs(a, b), b.printed(wait=0)[-3000:])
    ROAD.wait_ready(a, b)
    password = main_window_password(a)
    start = len(b.lines.seen)
    connect(a, b, WRONG_PASSWORD)
    b.lines.wait_for(lambda line: line == "  Info: " + RETRY_PROMPT, "B's password dialog",
                     start=start)
    b.send("set %s Password %s" % (PASSWORD_DIALOG, password))
    # Both dialogs are sheets: their blocks' titles name the parent, so the
    # lines they print are what is waited for.
    shown = len(b.lines.seen)
    b.send("choose %s Access control > Custom settings" % PASSWORD_DIALOG)
    b.lines.wait_for(lambda line: line.startswith("  Access control: Custom settings"),
                     "B's password dialog to show the custom profile", start=shown)
    shown = len(b.lines.seen)
    b.send("press %s Details" % PASSWORD_DIALOG)
    b.lines.wait_for(lambda line: line.startswith("[window] %s" % ACCESS_DETAILS_DIALOG),
                     "B's access-control details", start=shown)
    b.lines.wait_for(lambda line: line.startswith("  Remote control: Allowed"),
                     "B's details to show remote control allowed", start=shown)
    shown = len(b.lines.seen)
    b.send("choose %s Remote control > Denied" % ACCESS_DETAILS_DIALOG)
    b.lines.wait_for(lambda line: line.startswith("  Remote control: Denied"),
                     "B's details to show remote control denied", start=shown)
    block = b.printed(wait=1).split("[window] %s" % ACCESS_DETAILS_DIALOG)[-1]
    print("B's access-control details:%s" % block.split("\n[")[0])
    gallery.grab(b, ACCESS_DETAILS_DIALOG, "access-control-details")
    shown = len(b.lines.seen)
    b.send("press %s OK" % ACCESS_DETAILS_DIALOG)
    b.lines.wait_for(lambda line: line.startswith("[window closed] %s" % ACCESS_DETAILS_DIALOG),
                     "B's details to close", start=shown)
    b.send("press %s OK" % PASSWORD_DIALOG)
    wait_for(lambda: "Finished activity: First Screen Update" in b.log(),
             "B's session controller to get the first screen update", details)
    wait_for(lambda: re.search(r"Desktop process: session access .*RemoteControl='Denied'",
                               a.log()),
             "A's desktop process to take B's record that denies remote control", details)

    snapshot = os.path.join(b.home, "tmp", "view-only-screen.png")
    frames = []

    def screen_frame():
        b.printed(wait=0)
        title = remote_screen_title(b)
        if title is None:
            return None
        b.send("snapshot %s %s" % (title, snapshot))
        time.sleep(0.2)
        if not os.path.exists(snapshot):
            return None
        result = subprocess.run([SCREEN_PATTERN, snapshot], capture_output=True, text=True)
        found = re.search(r"frame=(\d+)", result.stdout)
        return int(found.group(1)) if result.returncode == 0 and found else None

    wait_for(lambda: frames.append(screen_frame()) or frames[-1] is not None,
             "B's remote screen to show A's test pattern", details)
    title = remote_screen_title(b)
    _, labels = remote_screen_window(b)
    if labels.get("Input") != "view only":
        fail("B's remote-control window does not say view only: %r" % labels.get("Input"))
    start = len(a.log())
    b.send("type %s %s" % (title, TYPED_TEXT))
    first = frames[-1]
    # The screen goes on changing while the keys go nowhere.
    wait_for(lambda: (screen_frame() or 0) > first + 3,
             "B's remote screen to follow A's screen past frame %d" % first, details)
    received = [line for line in received_keys(a, start) if " input key " in line]
    if received:
        fail("B's keys reached A's desktop process in a view-only session: %s" % received)
    print("view only: B's screen follows past frame %d, no key reached A" % first)
    if gallery.findings:
        fail("The access-control pictures have findings:\n  " + "\n  ".join(gallery.findings))


scenario_view_only.environment = offscreen_environment


def scenario_lan(servers, a, b):
    """A, with direct LAN connections on, shows its address and password;
    B types them into its main window and connects: the partner login, A's
    screen at B, B's keys at A and the end run as on the routed road."""
    labels = lan_ready(a)
    print("A shows ID %s, password %s, status %r" % (labels["ID"], labels["Password"],
                                                     labels["Status"]))
    scenario_end(servers, a, b)
    partner_names_agree(a, b)
    lan_encrypted(a, b)
    # The switch holds for the run: no settings file took it.
    for instance in (a, b):
        for root, _, files in os.walk(instance.home):
            for name in files:
                if name.endswith(".plist"):
                    with open(os.path.join(root, name), "rb") as f:
                        if LAN_SWITCH[0][1:] in plistlib.load(f):
                            fail("%s stored the command line's %s in %s"
                                 % (instance.name, LAN_SWITCH[0], name))


def scenario_lan_root(servers, a, b):
    """The same story with A's application run as root, as the README's run
    command runs it on a machine where root is the one at the screen and no
    login manager records a seat: A takes the session in the desktop process
    it starts for its own user."""
    scenario_lan(servers, a, b)


scenario_lan_root.a_as_root = True


def scenario_lan_wrong_password(servers, a, b):
    """On the LAN too a wrong password costs one attempt and B's password
    dialog asks again; the right one lets B in."""
    scenario_wrong_password(servers, a, b)
    lan_encrypted(a, b)


def scenario_lan_off(servers, a, b):
    """With direct LAN connections off, A listens on no LAN port and shows
    no address; B's connect to A's address fails with "ConnectFailed" and A
    takes nothing."""
    labels = a.windows.wait_for(MAIN_WINDOW,
                                lambda labels: labels.get("Status", "").startswith("Not ready"),
                                "A's main window to say it is not ready")
    if LAN_ADDRESSES["A"] in labels.get("ID", ""):
        fail("A shows its address %r with direct LAN off" % labels.get("ID"))
    lan_ready(b)
    start = len(b.lines.seen)
    b.send("set %s PartnerID %s" % (MAIN_WINDOW, LAN_ADDRESSES["A"]))
    b.send("set %s PartnerPassword %s" % (MAIN_WINDOW, WRONG_PASSWORD))
    b.send("press %s Connect" % MAIN_WINDOW)
    b.lines.wait_for(lambda line: line.startswith("  Status: ") and LAN_CONNECT_FAILED in line,
                     "B's main window to show that the connection failed", start=start)
    if "CommandHandlerRoutingLan" in a.log() or a.started_desktops():
        fail("A took a LAN session with direct LAN off:\n" + a.log()[-4000:])


def scenario_lan_killed(servers, a, b):
    """A machine that loses its application mid-session takes the next one:
    B is logged in at A and sees its screen; A's application is killed
    (SIGKILL, nothing of it runs on) and its desktop process, which it did not
    leave as its child, ends with its link; A's new instance listens on the
    LAN port again and shows it is ready, and B connects once more and gets
    A's screen."""
    LanRoad.wait_ready(a, b)
    log_in(a, b, main_window_password(a))
    desktops = a.started_desktops()
    if not desktops:
        fail("A started no desktop process")
    b_from = len(b.log())
    b.lines.drain(0)
    b_lines_from = len(b.lines.seen)
    if remote_screen_title(b) is None:
        fail("B printed no remote-control window")
    os.kill(a.process.pid, signal.SIGKILL)
    a.process.wait()
    a.lines.drain(0)
    details = lambda: both_logs(a, b)
    wait_for(lambda: not any(a.runs_desktop(pid) for pid in desktops),
             "A's desktop process to end with A's application", details)
    a.restart()
    labels = lan_ready(a)
    if "LAN accept server could not be started" in a.log():
        fail("A's new instance could not listen on the LAN port:\n" + a.log()[-4000:])
    # B's main window stays ready through the session, so the session's end
    # is its remote-control window closing: B's carrier tries to reconnect
    # until A's new instance, which knows no such session, turns it away.
    # Meanwhile the window shows the reconnect sheet, which closes with it;
    # B's desktop view draws both to the end (B ends cleanly).
    b.lines.wait_for(lambda line: re.fullmatch(re.escape("[window] " + RECONNECT_SHEET)
                                               + r" \(sheet on \d+\)", line),
                     "B's reconnect sheet over its remote-control window", start=b_lines_from)
    # The window may have taken the session's title after the one above.
    def remote_window_closed(line):
        return line.startswith("[window closed] ") and line[len("[window closed] "):] in {
            title for title, labels in Windows(b.lines)._blocks() if "Screen" in labels}
    b.lines.wait_for(remote_window_closed,
                     "B's remote-control window to close with the lost session",
                     start=b_lines_from)
    b.lines.wait_for(lambda line: line == "[window closed] " + RECONNECT_SHEET,
                     "B's reconnect sheet to close with its window", start=b_lines_from)
    # B's main window says that the partner was lost, not only that the
    # session ended.
    b.lines.wait_for(lambda line: line.startswith("  Status: The connection to ") and
                     line.endswith(" was lost and could not be restored: the session has ended"),
                     "B's main window to say that A was lost", start=b_lines_from)
    connect(a, b, labels["Password"])
    wait_for(lambda: re.search(r"Desktop process: showing the screen to the partner of session",
                               a.log()), "A's new desktop process to show its screen", details)
    wait_for(lambda: "Finished activity: First Screen Update" in b.log()[b_from:],
             "B's session controller to get A's first screen update again", details)


# B draws its windows with the desktop view, offscreen.
scenario_lan_killed.b_drawn = True


def scenario_lan_quit_at_question(servers, a, b):
    """B, in a session with A, presses Connect to A once more and quits while
    its question whether to connect anyway is open: the login of that
    connect is still ending on its own thread when B's quit comes, and B
    ends cleanly, without touching what the quit has taken down."""
    LanRoad.wait_ready(a, b)
    log_in(a, b, main_window_password(a))
    start = len(b.lines.seen)
    b.send("press %s Connect" % MAIN_WINDOW)
    b.lines.wait_for(lambda line: line == "[window] Another connection is active",
                     "B's question whether to connect anyway", start=start)


# The LAN port of the product.
LAN_PORT = 5938
LAN_PORT_IN_USE = "Not ready: the port for local connections (%d) is in use." % LAN_PORT


def scenario_lan_port_taken(servers, a, b):
    """With another program listening on the LAN port on A's machine, A's
    main window says that the port is in use, never that it is ready for
    connections in the local network."""
    a.windows.wait_for(MAIN_WINDOW, lambda labels: labels.get("Status") == LAN_PORT_IN_USE,
                       "A's main window to say the LAN port is in use")
    # B, whose port is free, is ready meanwhile.
    lan_ready(b)
    ready = [line for line in a.lines.seen if line.startswith("  Status: " + LAN_READY)]
    if ready:
        fail("A's main window said it was ready with the port taken: %r" % ready)


# Started with A's network, before A: a program that holds the port.
scenario_lan_port_taken.a_port_held = LAN_PORT


def scenario_lan_printer_gone(servers, a, b):
    """What reads A's printed windows goes away in the middle of the session,
    as a closed terminal does: A says in its log once for each of its
    standard output and error that its printing there stopped and runs on;
    the session goes on (A's screen at B, B's keys and clicks at A), and A
    ends cleanly."""
    scenario_login(servers, a, b)
    a.output.close()
    # A changed value makes A print again, into the pipe nobody reads.
    a.send("set %s PartnerID 1" % MAIN_WINDOW)
    wait_for(lambda: "printing on standard output stopped" in a.log(),
             "A to say that its printing stopped", lambda: a.log()[-4000:])
    remote_screen_follows(a, b)
    a.send("set %s PartnerID 2" % MAIN_WINDOW)
    # A takes its lines in order and says why a line did nothing on its
    # standard error, which went away too: once A says that this printing
    # stopped as well, A tried to print the change before it.
    a.send("press %s No such button" % MAIN_WINDOW)
    wait_for(lambda: "printing on standard error stopped" in a.log(),
             "A to say that its printing on standard error stopped", lambda: a.log()[-4000:])
    for stream in ("output", "error"):
        stopped = a.log().count("printing on standard %s stopped" % stream)
        if stopped != 1:
            fail("A said %d times that its printing on standard %s stopped" % (stopped, stream))


# The main window's status while it connects to a partner.
PARTNER_CONNECT_STATES = ("Establishing the connection...", "Connecting to the partner...",
                          "Establishing a secure connection...", "Connecting...")


def scenario_lan_own_address(servers, a, b):
    """B types its own LAN address, then loopback addresses, into its main
    window and presses Connect: each time B asks for a valid ID, as for its
    own ID, its status never says that it connects, and no session starts
    at either machine. Each box is answered by its title, apart from the
    main window's."""
    lan_ready(b)
    start = len(b.lines.seen)
    for address in (LAN_ADDRESSES["B"], "127.0.0.1", "::1"):
        shown = len(b.lines.seen)
        b.send("set %s PartnerID %s" % (MAIN_WINDOW, address))
        b.send("press %s Connect" % MAIN_WINDOW)
        b.lines.wait_for(lambda line: line == "  Message: Please enter a valid ID.",
                         "B to refuse its own address %s" % address, start=shown)
        answered = len(b.lines.seen)
        b.send("press %s OK" % CONNECT_ERROR_BOX)
        b.lines.wait_for(lambda line: line == "[window closed] " + CONNECT_ERROR_BOX,
                         "B's box to close", start=answered)
    # A last field change, printed once B took it; a connecting state of
    # the connects before it shows up to there.
    b.send("set %s PartnerID 1" % MAIN_WINDOW)
    b.windows.wait_for(MAIN_WINDOW, lambda labels: labels.get("PartnerID") == "1",
                       "B's main window to show the last typed partner", start=start)
    # The states of a connect to a partner; the network side's own (its
    # look for servers) may come and go meanwhile and say nothing of it.
    statuses = [line for line in b.lines.seen[start:] if line.startswith("  Status: ")]
    connecting = [line for line in statuses if line[len("  Status: "):] in PARTNER_CONNECT_STATES]
    if connecting:
        fail("B showed a connect to its own address: %s (every status since: %s)"
             % (connecting, statuses))
    for instance in (a, b):
        if "CommandHandlerRoutingLan" in instance.log() or instance.started_desktops():
            fail("%s started a session:\n%s" % (instance.name, instance.log()[-4000:]))


def application_without_helpers():
    """A copy of the application beside its resources but without its
    helper programs, in a folder every account can read."""
    return staged_program(APPLICATION, ["Resources"], "kl-e2e-no-helpers-")


def application_with_failing_helper(script="#!/bin/sh\nexit 127\n"):
    """A copy of the application whose desktop program is there but ends at
    once, as one that misses a library does (or, with another script, one
    that cannot be started at all)."""
    application = staged_program(APPLICATION, ["Resources"], "kl-e2e-failing-helper-")
    helpers = os.path.join(os.path.dirname(application), "Helpers")
    os.mkdir(helpers)
    os.chmod(helpers, 0o755)
    program = os.path.join(helpers, "Kolmarinth_Desktop")
    with open(program, "w") as f:
        f.write(script)
    os.chmod(program, 0o755)
    return application


# How A's main window and standard error name the missing desktop program.
HELPER_MISSING = re.compile(r"The desktop program (/\S+/Helpers/Kolmarinth_Desktop) cannot run "
                            r"\(No such file or directory\)\. Build every program with "
                            r"'bash scripts/run\.sh', or this one with "
                            r"'cmake --build (/\S+) --target kolmarinth_desktop'\.$")
REJECTED_STATUS = "The connection was rejected"
# What B hears of A's missing program: that it is missing, never where.
PARTNER_HELPER_MISSING = ("The partner's computer cannot take the session: a program of "
                          "Kolmarinth is missing there. The partner's window says which and how "
                          "to build it.")
PROTOCOL_ERROR = "could not be negotiated"


def scenario_lan_desktop_missing(servers, a, b):
    """A runs without its desktop program: A's main window and standard error
    name the program and how to build it; B's connect with A's password is
    refused with a message that names none of A's paths (a message box and
    the rejected status at B, never the protocol error), A says on its
    standard error that it refused the session, starts no desktop process
    and shows no control panel."""
    address = LAN_ADDRESSES["A"]
    labels = a.windows.wait_for(
        MAIN_WINDOW, lambda labels: labels.get("ID") == address and
        labels.get("Password", "-") != "-" and
        HELPER_MISSING.search(labels.get("Status", "")) is not None,
        "A's main window to name its missing desktop program")
    status = labels["Status"]
    if not status.startswith("Not ready: "):
        fail("A's status does not say that it is not ready: %r" % status)
    folder = os.path.dirname(a.application)
    program, build = HELPER_MISSING.search(status).groups()
    if program != os.path.join(folder, "Helpers", "Kolmarinth_Desktop") or build != \
            os.path.dirname(folder):
        fail("A names %s and %s, not the program beside its own folder %s" % (program, build,
                                                                            folder))
    a.lines.wait_for(lambda line: HELPER_MISSING.match(line) is not None,
                     "A's standard error to name its missing desktop program")
    lan_ready(b)
    b_from = len(b.lines.seen)
    a_from = len(a.lines.seen)
    b.send("set %s PartnerID %s" % (MAIN_WINDOW, address))
    b.send("set %s PartnerPassword %s" % (MAIN_WINDOW, labels["Password"]))
    b.send("press %s Connect" % MAIN_WINDOW)
    b.lines.wait_for(lambda line: line == "  Message: " + PARTNER_HELPER_MISSING,
                     "B to show that A misses a program", start=b_from)
    leaked = [line for line in b.lines.seen[b_from:] if folder in line or "Helpers/" in line]
    if leaked:
        fail("B learnt A's paths: %r" % leaked)
    b.windows.wait_for(MAIN_WINDOW, lambda labels: labels.get("Status") == REJECTED_STATUS,
                       "B's main window to say that the connection was rejected", start=b_from)
    a.lines.wait_for(lambda line: line.startswith("Refused the incoming session of partner ") and
                     HELPER_MISSING.search(line) is not None,
                     "A's standard error to say that it refused the session", start=a_from)
    wait_for(lambda: "SessionControl: session" in a.log() and "is refused" in a.log(),
             "A's network side to log the refusal", lambda: both_logs(a, b))
    broken = [line for line in b.lines.seen[b_from:] if PROTOCOL_ERROR in line]
    if broken:
        fail("B saw a protocol error: %r" % broken)
    if a.started_desktops():
        fail("A started a desktop process it does not have")
    panels = [line for line in a.lines.seen if line.startswith("[window] " + PANEL_WINDOW)]
    if panels:
        fail("A showed a control panel for the refused session: %r" % panels)


# A runs from a copy of the application without its helper programs.
scenario_lan_desktop_missing.a_without_helpers = True


# What A says of a desktop it cannot share, to its user and to the partner.
WAYLAND_REFUSAL = "This desktop (Wayland) offers no remote desktop to share."


def scenario_lan_wayland(servers, a, b):
    """A's desktop is a Wayland session that offers no remote desktop (no
    session bus of its own): B's connect with A's password is refused in words (a message box and the rejected status at B, never the
    pattern screen), and A's main window and standard error say why."""
    address = LAN_ADDRESSES["A"]
    labels = a.windows.wait_for(
        MAIN_WINDOW, lambda labels: labels.get("ID") == address and
        labels.get("Password", "-") != "-", "A's main window to show its ID and password")
    lan_ready(b)
    b_from = len(b.lines.seen)
    a_from = len(a.lines.seen)
    b.send("set %s PartnerID %s" % (MAIN_WINDOW, address))
    b.send("set %s PartnerPassword %s" % (MAIN_WINDOW, labels["Password"]))
    b.send("press %s Connect" % MAIN_WINDOW)
    b.lines.wait_for(lambda line: line == "  Message: " + WAYLAND_REFUSAL,
                     "B to show A's reason for the refusal", start=b_from)
    b.windows.wait_for(MAIN_WINDOW, lambda labels: labels.get("Status") == REJECTED_STATUS,
                       "B's main window to say that the connection was rejected", start=b_from)
    a.windows.wait_for(MAIN_WINDOW,
                       lambda labels: labels.get("Status") == "Not ready: " + WAYLAND_REFUSAL,
                       "A's main window to say that its desktop cannot be shared", start=a_from)
    a.lines.wait_for(lambda line: line.startswith("Refused the incoming session of partner ") and
                     line.endswith(WAYLAND_REFUSAL),
                     "A's standard error to say that it refused the session", start=a_from)
    panels = [line for line in a.lines.seen if line.startswith("[window] " + PANEL_WINDOW)]
    if panels:
        fail("A showed a control panel for the refused session: %r" % panels)


# A runs in a Wayland session whose session bus is not there.
scenario_lan_wayland.a_environment = {
    "XDG_SESSION_TYPE": "wayland", "WAYLAND_DISPLAY": "wayland-0",
    "DBUS_SESSION_BUS_ADDRESS": "unix:path=/nonexistent/kl-no-session-bus"}


# How long a meeting hosted without any server may say "connecting" before
# it says that it failed: the login's wait for this machine to go online
# (10 s) and what the run around it takes on a loaded machine.
MEETING_WITHOUT_SERVERS_SECONDS = 20
NO_SERVER = "No server is available for the connection."


def silence_meeting_without_servers(servers, a, b):
    """A hosts a meeting from its Meeting window on a network without
    servers: within the time limit the window says that the meeting was
    refused because no server is available, rather than "connecting" for
    good."""
    lan_ready(a)
    a.send("press %s Meeting" % MAIN_WINDOW)
    meeting_line(a, lambda line: line == "Not in a meeting", "to open")
    start = len(a.lines.seen)
    pressed = time.monotonic()
    a.send("press %s Host" % MEETING_WINDOW)
    labels = a.windows.wait_for(
        MEETING_WINDOW, lambda labels: labels.get("Meeting", "").startswith("Could not join "),
        "A's Meeting window to say that its meeting failed",
        seconds=MEETING_WITHOUT_SERVERS_SECONDS, start=start)
    if NO_SERVER not in labels["Meeting"]:
        fail("A's Meeting window does not say that no server is available: %r"
             % labels["Meeting"])
    return "meeting without servers after %.1f s: %s" % (time.monotonic() - pressed,
                                                         labels["Meeting"])


def silence_blocked(servers, a, b):
    """Five wrong passwords: B's main window says that further tries are
    blocked and for how long, A's that the partner's tries are blocked."""
    LanRoad.wait_ready(a, b)
    if main_window_password(a) == WRONG_PASSWORD:
        fail("A's password happens to be the wrong one")
    start, a_from = len(b.lines.seen), len(a.lines.seen)
    connect(a, b, WRONG_PASSWORD)
    answer_password_prompts(a, b, [WRONG_PASSWORD] * 4, start)
    told = b.lines.wait_for(lambda line: line == "  Status: Too many failed attempts. The "
                            "partner accepts no new attempt for 30 seconds.",
                            "B's main window to say that its tries are blocked", start=start)
    a_told = a.lines.wait_for(lambda line: line == "  Status: The partner's login failed too "
                              "often. Its further attempts are blocked for 30 seconds.",
                              "A's main window to say that the partner is blocked",
                              start=a_from)
    return "blocked after five tries: B%s; A%s" % (told[1:], a_told[1:])


def silence_partner_lost(servers, a, b):
    """A's application dies mid-session and comes back: B's main window says
    that the connection to A was lost and could not be restored."""
    LanRoad.wait_ready(a, b)
    log_in(a, b, main_window_password(a))
    b.lines.drain(0)
    start = len(b.lines.seen)
    a.kill()
    a.restart()
    lan_ready(a)
    told = b.lines.wait_for(
        lambda line: line.startswith("  Status: The connection to ") and
        line.endswith(" was lost and could not be restored: the session has ended"),
        "B's main window to say that A was lost", start=start)
    return "partner lost:" + told[1:]


def silence_desktop_missing(servers, a, b):
    """A without its desktop program: B is told in words, with none of A's
    paths (the checks of the scenario lan-desktop-missing)."""
    scenario_lan_desktop_missing(servers, a, b)
    told = next(line for line in reversed(b.lines.seen) if line.startswith("  Message: "))
    return "desktop program missing: B" + told[1:]


silence_desktop_missing.a_without_helpers = True


# What B hears when A's desktop program cannot start.
PARTNER_DESKTOP_NOT_STARTED = "The partner's computer could not start the session."


def check_desktop_not_started(a, b, what):
    """B's connect with A's password is refused in words (never the
    protocol error) and A's main window says that its desktop could not be
    started."""
    LanRoad.wait_ready(a, b)
    start = len(b.lines.seen)
    connect(a, b, main_window_password(a))
    told = b.lines.wait_for(lambda line: line == "  Status: " + PARTNER_DESKTOP_NOT_STARTED,
                            "B's main window to say that A could not start the session",
                            start=start)
    a.lines.wait_for(lambda line: "The desktop could not be started" in line,
                     "A to say that its desktop could not be started")
    broken = [line for line in b.lines.seen[start:] if PROTOCOL_ERROR in line]
    if broken:
        fail("B saw a protocol error: %r" % broken)
    return what + ": B" + told[1:]


def silence_desktop_cannot_start(servers, a, b):
    """A's desktop program is there but ends at once."""
    return check_desktop_not_started(a, b, "desktop program cannot start")


silence_desktop_cannot_start.a_helper_failing = True


def silence_desktop_not_startable(servers, a, b):
    """A's desktop program cannot be started at all (its interpreter is not
    there): nothing on A can take the session."""
    return check_desktop_not_started(a, b, "desktop program not startable")


silence_desktop_not_startable.a_helper_failing = "#!/nonexistent/interpreter\n"


def silence_desktop_gone_during_login(servers, a, b):
    """A's desktop process, which runs the partner's login, is killed while
    B's password dialog asks again: B's main window says that A could not
    take the session, never that its password or the authentication failed,
    and A's window says that its desktop program ended."""
    LanRoad.wait_ready(a, b)
    start, a_from = len(b.lines.seen), len(a.lines.seen)
    connect(a, b, WRONG_PASSWORD)
    b.lines.wait_for(lambda line: line == "  Info: " + RETRY_PROMPT, "B's password dialog",
                     start=start)
    if not a.signal_desktops(signal.SIGKILL):
        fail("A ran the login in no desktop process of its own")
    told = b.lines.wait_for(lambda line: line == "  Status: " + PARTNER_DESKTOP_NOT_STARTED,
                            "B's main window to say that A could not take the session",
                            start=start)
    a.lines.wait_for(lambda line: "The desktop program ended unexpectedly" in line,
                     "A to say that its desktop program ended", start=a_from)
    wrong = [line for line in b.lines.seen[start:]
             if "Authentication failed" in line or PROTOCOL_ERROR in line]
    if wrong:
        fail("B blamed the login: %r" % wrong)
    return "desktop process gone during the login: B" + told[1:]


def silence_desktop_gone_in_session(servers, a, b):
    """A's desktop process is killed mid-session: A ends the session on
    purpose and tells B so before the link goes, and B ends at once, without
    its reconnect sheet and without saying that A was lost."""
    LanRoad.wait_ready(a, b)
    log_in(a, b, main_window_password(a))
    start = len(b.lines.seen)
    if not a.signal_desktops(signal.SIGKILL):
        fail("A showed its screen from no desktop process of its own")
    told = b.lines.wait_for(lambda line: line.startswith("  Status: The session with ") and
                            " has ended" in line,
                            "B's main window to say that the session ended", start=start)
    pointless = [line for line in b.lines.seen[start:]
                 if line.startswith("[window] " + RECONNECT_SHEET) or " was lost " in line]
    if pointless:
        fail("B tried to reconnect to the session A ended: %r" % pointless)
    return "desktop process gone in the session: B" + told[1:]


def run_silences(owner, run_as):
    """The message each former silence now gives, every case on a LAN of its
    own, all at once: a meeting hosted without servers, the block after five
    wrong passwords, the partner lost mid-session, and A's desktop program
    missing, ending at once, not starting at all, or killed during the
    partner's login or the session. KL_SILENCE, when set, names the one step to run."""
    steps = (silence_meeting_without_servers, silence_blocked, silence_partner_lost,
             silence_desktop_missing, silence_desktop_cannot_start, silence_desktop_not_startable,
             silence_desktop_gone_during_login, silence_desktop_gone_in_session)
    only = os.environ.get("KL_SILENCE")
    if only:
        steps = tuple(step for step in steps if step.__name__ == only)
    told, failures = {}, []

    def one(step):
        def recorded(servers, a, b):
            told[step] = step(servers, a, b)
        for attribute in ("a_without_helpers", "a_helper_failing"):
            if hasattr(step, attribute):
                setattr(recorded, attribute, getattr(step, attribute))
        try:
            run_lan(owner, run_as, recorded, True)
        except SystemExit:
            failures.append("%s failed (above)" % step.__name__)

    workers = [threading.Thread(target=one, args=(step,)) for step in steps]
    for worker in workers:
        worker.start()
    for worker in workers:
        worker.join()
    for step in steps:
        if step in told:
            print(told[step])
    if failures:
        fail("; ".join(failures))


class SharedDesktop:
    """A's own X display (Xvfb) with real X clients on it: an xterm in a
    folder of its own, whose shell writes what the partner types there, and
    an xmessage with one button."""

    def __init__(self):
        for tool in ("xterm", "xmessage", "xwd", "setxkbmap", "compare", "xwininfo", "xrandr",
                     "xinput"):
            if not shutil.which(tool):
                skip("%s is not installed" % tool)
        # A's desktop process runs in A's network namespace.
        self.x = XServer(numbers=range(100, 150))
        self.folder = tempfile.mkdtemp(prefix="kl-e2e-desktop-")
        atexit.register(shutil.rmtree, self.folder, True)
        env = dict(os.environ, DISPLAY=self.x.display, LC_ALL="C.UTF-8", LANG="C.UTF-8",
                   HOME=self.folder, PS1="$ ")
        # What the two clients say, and whether they ended, goes into a
        # failure's details: a client that never shows its window has
        # usually said why.
        self.client_said = tempfile.TemporaryFile(mode="w+")
        self.clients = [
            subprocess.Popen(["xterm", "-u8", "-geometry", "60x16+0+0", "-sl", "500", "-title",
                              "typing", "-e", "sh"], cwd=self.folder, env=env,
                             stdout=self.client_said, stderr=subprocess.STDOUT)]
        self.message = subprocess.Popen(
            ["xmessage", "-geometry", "+300+600", "-buttons", "Close:0", "Close me"],
            env=env, stdout=self.client_said, stderr=subprocess.STDOUT)
        for title, client in (("typing", self.clients[0]), ("xmessage", self.message)):
            self.x.wait_for_window(title, client, self.told)
        # Two monitors side by side (RANDR's own, as a second screen
        # attached to a desktop gives them); the first holds the server's
        # one output.
        self.monitor("left", 640, 1024, 0, 0, "screen")
        self.monitor("right", 640, 1024, 640, 0)

    def told(self):
        """What the X server, the last window search and the clients said,
        and the status of a client that ended."""
        self.client_said.seek(0)
        ended = ["%s ended with status %d" % (client.args[0], client.returncode)
                 for client in self.clients + [self.message] if client.poll() is not None]
        return "%s\nclients:\n%s\n%s" % (self.x.told(), self.client_said.read()[-3000:],
                                         "\n".join(ended))

    def monitor(self, name, width, height, x, y, output="none"):
        """Adds a RANDR monitor (sizes in millimetres as in pixels)."""
        made = self.x.run("xrandr", "--setmonitor", name,
                          "%d/%dx%d/%d+%d+%d" % (width, width, height, height, x, y), output)
        if made.returncode != 0:
            fail("xrandr could not add the monitor %s: %s" % (name, made.stderr))

    def geometry(self, title):
        """(x, y, width, height) of the window of that title on the root."""
        found = self.x.run("xwininfo", "-name", title)
        values = dict(re.findall(r"^\s*(Absolute upper-left [XY]|Width|Height):\s*(-?\d+)",
                                 found.stdout, re.M))
        return tuple(int(values[key]) for key in
                     ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"))

    def device_on(self, device):
        """Whether A's input device of that name is on, as xinput reads it
        (None when the server has no such device)."""
        found = self.x.run("xinput", "--list-props", device)
        enabled = re.search(r"Device Enabled \(\d+\):\s*(\d)", found.stdout)
        return None if enabled is None else enabled.group(1) == "1"

    def end(self):
        for client in self.clients + [self.message]:
            if client.poll() is None:
                client.terminate()
            end(client)
        self.x.end()


class ModeSettingXServer(XServer):
    """An X server without a screen whose output offers a monitor's sizes,
    which RANDR can change (Xorg with the dummy video driver; Xvfb has one
    size): the configuration of the platform tests, its log in a folder of
    its own."""

    CONFIGURATION = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "platform",
                                 "desktop", "xorg-dummy.conf")
    DRIVER = "/usr/lib/xorg/modules/drivers/dummy_drv.so"

    def __init__(self, numbers):
        if not shutil.which("Xorg") or not os.path.exists(self.DRIVER):
            skip("Xorg with the dummy video driver is not installed")
        self.folder = tempfile.mkdtemp(prefix="kl-e2e-xorg-")
        atexit.register(shutil.rmtree, self.folder, True)
        super().__init__(numbers=numbers)

    def _command(self, number):
        # No reset when its last client goes: after a change of mode the
        # dummy driver's reset frees twice and leaves the server hung, where
        # only a kill after the time limit of its end ends it.
        return ["Xorg", ":%d" % number, "-ac", "-nolisten", "tcp", "-config", self.CONFIGURATION,
                "-configdir", self.folder, "-logfile", os.path.join(self.folder, "Xorg.log"),
                "-noreset", "-novtswitch", "-sharevts", "-keeptty"]

    def root_size(self):
        """The root window's (width, height) as a client connecting now sees it."""
        found = self.run("xwininfo", "-root")
        values = dict(re.findall(r"^\s*(Width|Height):\s*(\d+)", found.stdout, re.M))
        return (int(values["Width"]), int(values["Height"])) if len(values) == 2 else None


class ResizableDesktop:
    """A's own X display whose resolution B may change: an output that
    offers several sizes and an xterm on it."""

    def __init__(self):
        for tool in ("xterm", "xrandr", "xwininfo", "xwd", "compare"):
            if not shutil.which(tool):
                skip("%s is not installed" % tool)
        self.x = ModeSettingXServer(numbers=range(150, 200))
        self.clients = [subprocess.Popen(["xterm", "-geometry", "60x16+0+0", "-title", "shell"],
                                         env=dict(os.environ, DISPLAY=self.x.display),
                                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)]
        self.x.wait_for_window("shell", self.clients[0], self.x.told)

    def end(self):
        for client in self.clients:
            if client.poll() is None:
                client.terminate()
            end(client)
        self.x.end()


# Set by run_lan for a step that shares a real display.
SHARED_DESKTOP = None


def psnr(first, second):
    """The peak signal-to-noise ratio of two pictures of one size, in dB
    (ImageMagick's compare); infinite for equal ones, None for pictures of
    other sizes."""
    result = subprocess.run(["compare", "-metric", "PSNR", first, second, "null:"],
                            capture_output=True, text=True)
    said = result.stderr.strip().split()
    if not said:
        return None
    if said[0] == "inf":
        return float("inf")
    try:
        return float(said[0])
    except ValueError:
        return None


def wait_for_snapshot(picture, what, details):
    """Waits until the PNG file `picture` is written whole: until its end
    chunk is there, an instance is still writing it."""
    def written():
        with open(picture, "rb") if os.path.exists(picture) else contextlib.nullcontext() as f:
            return f is not None and f.read().endswith(b"IEND\xaeB`\x82")
    wait_for(written, what, details)


def remote_equals_root(b, title, x, compared, details, crop=None):
    """Whether B's picture of its remote screen `title` equals the root
    window of A's X server `x` as xwd reads it now (its part `crop`, an
    ImageMagick geometry), within the codec's loss: a PSNR of 40 dB or
    more, which goes into `compared`."""
    picture = os.path.join(b.home, "tmp", "remote-screen.png")
    root = os.path.join(b.home, "tmp", "root.png")
    part = os.path.join(b.home, "tmp", "root-part.png")
    if os.path.exists(picture):
        os.remove(picture)
    x.root_picture(root)
    if crop:
        subprocess.run(["convert", root, "-crop", crop, "+repage", part], check=True)
    b.send("snapshot %s %s" % (title, picture))
    wait_for_snapshot(picture, "B's snapshot", details)
    compared[:] = [psnr(picture, part if crop else root)]
    return compared[0] is not None and compared[0] >= 40


def scenario_x11_desktop(servers, a, b):
    """A shares its X display: B's remote screen equals A's root window as
    xwd reads it; B clicks into A's xterm and types a shell line and Return,
    on A's US layout and then on its German one ("@", "€", "ü", "z" and "y"):
    the shell writes each file with that text; B scrolls the xterm back with
    the wheel and its picture changes; B clicks the xmessage's button and it
    closes; B switches A's own input off and A's screen black
    (black_screen)."""
    desktop = SHARED_DESKTOP
    scenario_login(servers, a, b)
    details = lambda: both_logs(a, b) + "\n" + desktop.x.told()
    wait_for(lambda: "Desktop process: sharing the X display %s" % desktop.x.display in a.log(),
             "A's desktop process to share its X display", details)
    shown = []

    def sized(expected):
        # The window prints its screen before the first display parameters
        # give it a size.
        b.printed(wait=0)
        title, labels = remote_screen_window(b)
        screen = re.match(r"(\d+) x (\d+), real \d+ x \d+, scaled to (\d+) x (\d+)",
                          (labels or {}).get("Screen", ""))
        shown[:] = [title, labels, screen]
        return screen and (int(screen.group(1)), int(screen.group(2))) == expected and \
            int(screen.group(4)) > 0

    compared = []

    def pictures_agree(crop=None):
        b.printed(wait=0)
        return remote_equals_root(b, remote_screen_title(b), desktop.x, compared, details, crop)

    # The first monitor comes first.
    wait_for(lambda: sized((640, 1024)), "B's remote screen to show A's first monitor",
             lambda: "B's remote-control window: %r\n%s" % (shown[1:2], details()))
    title, _, screen = shown
    # The real desktop: no word of a test pattern on either side.
    a_status = (a.windows.latest(MAIN_WINDOW) or {}).get("Status", "")
    if "Test pattern" in title or "Test pattern" in a_status:
        fail("a test pattern is announced while A shares its display: B's title %r, A's "
             "status %r" % (title, a_status))
    width, height, view_width, view_height = (int(value) for value in screen.groups())

    def view_point(x, y):
        # The view counts from its bottom left, A's screen from its top left.
        return x * view_width // width, (height - y) * view_height // height

    wait_for(lambda: pictures_agree("640x1024+0+0"),
             "B's remote screen to equal A's first monitor",
             lambda: "last PSNR %s dB\n%s" % (compared, details()))
    print("B's remote screen against A's first monitor: %s dB" % compared[0])

    # The pointer's shape that B receives: the root window's, then the
    # xterm's once the pointer is over it.
    shape_line = r"RemoteCursor: cursor shape (\d+) (\d+)x(\d+)"
    a_from = len(a.log())
    b.send("click %s %d %d" % ((title,) + view_point(635, 1015)))
    wait_for(lambda: "Desktop process: input mouse 63" in a.log()[a_from:] and
             re.findall(shape_line, b.log()),
             "B to log the pointer shape over A's root window", details)
    x, y, w, h = desktop.geometry("typing")
    root_shape = re.findall(shape_line, b.log())[-1]
    b_log_from = len(b.log())
    # Into the xterm: a click there puts the pointer over it, and without a
    # window manager the keyboard follows the pointer.
    b.send("click %s %d %d" % ((title,) + view_point(x + w // 2, y + h // 2)))
    wait_for(lambda: any(shape[0] != root_shape[0]
                         for shape in re.findall(shape_line, b.log()[b_log_from:])),
             "B to log another pointer shape over A's xterm than over the root window %r"
             % (root_shape,), details)
    print("pointer shapes at B: root %s, xterm %s" % (
        root_shape, re.findall(shape_line, b.log()[b_log_from:])[-1]))
    for layout, text, name in (("us", "typed-by-partner", "typed.txt"),
                               ("de", "@€üzy typed-by-partner", "typed-de.txt")):
        desktop.x.run("setxkbmap", layout)
        target = os.path.join(desktop.folder, name)
        b.send("type %s echo %s > %s" % (title, text, name))
        b.send("key %s down return" % title)
        b.send("key %s up return" % title)

        def written(target=target, text=text):
            if not os.path.exists(target):
                return False
            with open(target, encoding="utf-8", errors="replace") as f:
                return f.read() == text + "\n"
        wait_for(written, "A's shell to write %r into %s on the %s layout" % (text, name, layout),
                 lambda target=target: "%s holds %r\n%s" % (
                     target, open(target, "rb").read() if os.path.exists(target) else None,
                     details()))
        print("typed on A's %s layout: %s" % (layout, text))
    desktop.x.run("setxkbmap", "us")

    # Lines to scroll back over; the wheel turned up over the xterm shows
    # earlier ones.
    b.send("type %s seq 1 200" % title)
    b.send("key %s down return" % title)
    b.send("key %s up return" % title)
    before = os.path.join(b.home, "tmp", "before-wheel.png")
    after = os.path.join(b.home, "tmp", "after-wheel.png")
    # The output has come once two pictures in a row agree.
    settled = os.path.join(b.home, "tmp", "settled.png")

    def still():
        desktop.x.root_picture(settled)
        desktop.x.root_picture(before)
        return psnr(settled, before) == float("inf")
    wait_for(still, "A's xterm to show the lines", details)
    b.send("wheel %s vertical 5 %d %d" % ((title,) + view_point(x + w // 2, y + h // 2)))

    def scrolled():
        desktop.x.root_picture(after)
        return psnr(before, after) != float("inf")
    wait_for(scrolled, "the wheel to scroll A's xterm", details)
    wait_for(lambda: re.search(r"Desktop process: input mouse .* wheel=", a.log()),
             "A's desktop process to log the wheel", details)

    # The xmessage's button lies at its bottom left.
    mx, my, mw, mh = desktop.geometry("xmessage")
    b.send("click %s %d %d" % ((title,) + view_point(mx + 12, my + mh - 10)))
    wait_for(lambda: desktop.message.poll() is not None, "B's click to close the xmessage",
             details)
    if desktop.message.returncode != 0:
        fail("the xmessage ended with %d" % desktop.message.returncode)

    # B's choice of A's second monitor: its picture is that part of A's
    # root window; a monitor added on A shows in B's Monitors menu.
    wait_for(lambda: re.search(r"Desktop process: monitors 1 left 640x1024\+0\+0[^;]*; "
                               r"2 right 640x1024\+640\+0", a.log()),
             "A's desktop process to see its two monitors", details)
    b.send("choose %s View > Monitors > Monitor 2" % title)
    b.windows.wait_for(title, lambda labels: labels.get("Monitor") == "2 of 2",
                       "B's remote-control window to show A's second monitor")
    wait_for(lambda: pictures_agree("640x1024+640+0"),
             "B's remote screen to equal A's second monitor",
             lambda: "last PSNR %s dB\n%s" % (compared, details()))
    print("B's remote screen against A's second monitor: %s dB" % compared[0])
    desktop.monitor("added", 320, 240, 0, 700)
    b.windows.wait_for(title, lambda labels: labels.get("Monitor", "").endswith(" of 3") and
                       "[Monitor 3]" in labels.get("Menu View > Monitors", ""),
                       "B's Monitors menu to offer the monitor added on A")
    # "Show all monitors": the whole desktop.
    b.send("choose %s View > Monitors > Show all monitors" % title)
    wait_for(lambda: sized(XServer.SCREEN) and shown[1].get("Monitor") == "all of 3",
             "B's remote screen to show all of A's monitors",
             lambda: "B's remote-control window: %r\n%s" % (shown[1:2], details()))
    wait_for(pictures_agree, "B's remote screen to equal A's root window",
             lambda: "last PSNR %s dB\n%s" % (compared, details()))
    print("B's remote screen against A's root window: %s dB" % compared[0])
    # A click and a wheel turn in the whole desktop's view reach A where B
    # pointed, here on the second monitor (within the view's rounding). The
    # click takes a point of the printed view, the wheel (raw input, as the
    # desktop view sends it) one of the picture, both from the bottom left.
    wait_for(lambda: sized(XServer.SCREEN), "B's remote screen to show all of A's monitors",
             details)
    _, _, screen = shown
    width, height, view_width, view_height = (int(value) for value in screen.groups())
    for what, line, pattern in (
            ("click", "click %s %d %d" % ((title,) + view_point(900, 300)),
             r"Desktop process: input mouse (\d+),(\d+) buttons=1"),
            ("wheel", "wheel %s vertical 3 %d %d" % (title, 900, height - 300),
             r"Desktop process: input mouse (\d+),(\d+) buttons=0 wheel=")):
        a_from = len(a.log())
        b.send(line)

        def reached(pattern=pattern, a_from=a_from):
            found = re.findall(pattern, a.log()[a_from:])
            return any(abs(int(px) - 900) <= 2 and abs(int(py) - 300) <= 2 for px, py in found)
        wait_for(reached, "B's %s in the view of all monitors to reach A at 900,300" % what,
                 lambda a_from=a_from: "A's input: %r\n%s" % (
                     re.findall(r"Desktop process: (?:refused )?input .*", a.log()[a_from:]),
                     details()))
        # Where A's X server holds its pointer now.
        located = {}

        def pointer_there():
            found = desktop.x.run("xdotool", "getmouselocation", "--shell")
            located.update(re.findall(r"^([XY])=(-?\d+)$", found.stdout, re.M))
            return located and abs(int(located["X"]) - 900) <= 2 and \
                abs(int(located["Y"]) - 300) <= 2
        wait_for(pointer_there, "A's pointer to be at 900,300 after B's %s" % what,
                 lambda: "A's pointer: %r\n%s" % (located, details()))
    # A's screen locked (its screen saver turned on, as a locker does): B
    # hears that A's secure desktop started, and that it ended once A's
    # screen shows the desktop again.
    for action, said in (("activate", "remote: secure desktop start"),
                         ("reset", "remote: secure desktop finished")):
        b_from = len(b.log())
        desktop.x.run("xset", "s", action)
        wait_for(lambda said=said, b_from=b_from: said in b.log()[b_from:],
                 "B to log %r after A's xset s %s" % (said, action), details)
    black_screen(desktop, a, b, title, view_point, pictures_agree, details)
    # A's desktop process served every view without a fault of its own.
    printed = a.printed(wait=0)
    faults = [at for at in (printed.find("==ERROR: "), printed.find("runtime error: ")) if at >= 0]
    if faults:
        fail("A's desktop process reported a fault:\n%s" % printed[min(faults):][:6000])
    for pid in a.started_desktops():
        if not a.runs_desktop(pid):
            fail("A's desktop process %d ended during the session\n%s" % (pid, details()))

def black_screen(desktop, a, b, title, view_point, pictures_agree, details):
    """B switches A's local input off and then A's screen black: A's own
    keyboard and mouse are off (as xinput reads them) while B's keys still
    reach the xterm, and A's root window shows black where B's picture still
    shows A's xterm; B switches the input on again and both are back."""
    x, y, w, h = desktop.geometry("typing")
    # The pointer over the xterm, which takes the focus (its cursor filled):
    # the picture to compare with is A's own once B's agrees with it.
    b.send("click %s %d %d" % ((title,) + view_point(x + w // 2, y + h // 2)))
    wait_for(pictures_agree, "B's picture to equal A's root window after B's click", details)
    before = os.path.join(b.home, "tmp", "before-black.png")
    desktop.x.root_picture(before)
    a_from = len(a.log())
    b.send("choose %s Actions > Disable remote input" % title)
    wait_for(lambda: "Desktop process: the local input is off" in a.log()[a_from:],
             "A's desktop process to switch its local input off", details)
    b.windows.wait_for(title, lambda labels: "[x Show black screen]" in
                       labels.get("Menu Actions", "") or "[Show black screen]" in
                       labels.get("Menu Actions", ""),
                       "B's Actions menu to offer the black screen")
    a_from = len(a.log())
    b.send("choose %s Actions > Show black screen" % title)
    wait_for(lambda: "Desktop process: the local input is off and the screen black at the "
             "display" in a.log()[a_from:], "A's desktop process to show its screen black",
             details)
    root = os.path.join(b.home, "tmp", "root-black.png")

    def a_sees_black():
        desktop.x.root_picture(root)
        brightest = subprocess.run(["convert", root, "-format", "%[fx:maxima]", "info:"],
                                   capture_output=True, text=True).stdout.strip()
        return brightest in ("0", "0.0")
    wait_for(a_sees_black, "A's root window to show black", details)
    # B's picture still shows A's xterm as it was before the black screen.
    crop = "%dx%d+%d+%d" % (w, h, x, y)
    b_part = os.path.join(b.home, "tmp", "b-black-part.png")
    before_part = os.path.join(b.home, "tmp", "before-black-part.png")
    picture = os.path.join(b.home, "tmp", "b-black.png")
    subprocess.run(["convert", before, "-crop", crop, "+repage", before_part], check=True)
    agreed = []

    def b_sees_the_xterm():
        if os.path.exists(picture):
            os.remove(picture)
        b.send("snapshot %s %s" % (title, picture))
        wait_for_snapshot(picture, "B's snapshot", details)
        subprocess.run(["convert", picture, "-crop", crop, "+repage", b_part], check=True)
        agreed[:] = [psnr(b_part, before_part)]
        return agreed[0] is not None and agreed[0] >= 40
    wait_for(b_sees_the_xterm, "B's picture to show A's xterm beneath A's black screen",
             lambda: "last PSNR %s dB\n%s" % (agreed, details()))
    print("A's screen is black, B sees A's xterm: %s dB" % agreed[0])
    # A's own keyboard and mouse are off, the devices that posted input
    # comes through are not; B's keys reach the shell.
    own = ("Xvfb keyboard", "Xvfb mouse")
    if any(desktop.device_on(device) for device in own):
        fail("A's own keyboard or mouse is still on while its input is off: %r" %
             [(device, desktop.device_on(device)) for device in own])
    b.send("type %s echo partner > partner.txt" % title)
    b.send("key %s down return" % title)
    b.send("key %s up return" % title)
    written = os.path.join(desktop.folder, "partner.txt")
    wait_for(lambda: os.path.exists(written) and open(written).read() == "partner\n",
             "B's line to reach A's shell beneath the black screen",
             lambda: "%s holds %r\n%s" % (written, open(written).read() if
                                           os.path.exists(written) else None, details()))
    a_from = len(a.log())
    b.send("choose %s Actions > Disable remote input" % title)
    wait_for(lambda: "Desktop process: the local input is on" in a.log()[a_from:],
             "A's desktop process to switch its local input on again", details)
    wait_for(lambda: not a_sees_black(), "A's root window to show the desktop again", details)
    wait_for(lambda: all(desktop.device_on(device) for device in own),
             "A's own keyboard and mouse to be on again", details)
    desktop.x.run("xdotool", "type", "--delay", "20", "echo local-again > again.txt\n")
    again = os.path.join(desktop.folder, "again.txt")
    wait_for(lambda: os.path.exists(again) and open(again).read() == "local-again\n",
             "A's own keys to reach the xterm again", details)
    print("A's own keys reach the xterm again once B switched the input on")


# A shares its own X display rather than the pattern screen.
scenario_x11_desktop.a_shares_display = SharedDesktop


def scenario_x11_resolution(servers, a, b):
    """A shares an X display whose output offers several sizes: B's
    remote-control window lists them in View > Screen resolution, and B's
    choice drives A's screen at that size, which B's picture then has and
    shows as A's root window is; a size chosen at A (xrandr) reaches B's
    picture as well; once A ends the session, A's screen is back at the size
    it had before B's choice."""
    desktop = SHARED_DESKTOP
    scenario_login(servers, a, b)
    details = lambda: both_logs(a, b) + "\n" + desktop.x.told()
    wait_for(lambda: "Desktop process: sharing the X display %s" % desktop.x.display in a.log(),
             "A's desktop process to share its X display", details)
    before = desktop.x.root_size()
    if before != (1280, 1024):
        fail("A's screen starts at %r, not at 1280 x 1024" % (before,))
    shown = {}

    def b_shows(size, menu=None):
        b.printed(wait=0)
        title, labels = remote_screen_window(b)
        shown.update(title=title, labels=labels)
        screen = re.match(r"(\d+) x (\d+)", (labels or {}).get("Screen", ""))
        return screen and (int(screen.group(1)), int(screen.group(2))) == size and \
            (menu is None or menu in (labels or {}).get("Menu View > Screen resolution", ""))
    wait_for(lambda: b_shows((1280, 1024), "1024 x 768"),
             "B's window to show A's screen and offer its sizes",
             lambda: "B's remote-control window: %r\n%s" % (shown, details()))
    title = shown["title"]
    # B's picture against A's root window at the size both have.
    compared = []
    pictures_agree = lambda: remote_equals_root(b, title, desktop.x, compared, details)
    for chooser, size in (("B", (1024, 768)), ("A", (800, 600)), ("B", (1024, 768))):
        if chooser == "B":
            b.send("choose %s View > Screen resolution > %d x %d" % ((title,) + size))
        else:
            chosen = desktop.x.run("xrandr", "-s", "%dx%d" % size)
            if chosen.returncode != 0:
                fail("xrandr could not set A's screen to %r: %s" % (size, chosen.stderr))
        wait_for(lambda size=size: desktop.x.root_size() == size,
                 "A's screen to be at %r after %s's choice" % (size, chooser), details)
        wait_for(lambda size=size: b_shows(size),
                 "B's picture to follow A's screen to %r" % (size,),
                 lambda: "B's remote-control window: %r\n%s" % (shown, details()))
        wait_for(pictures_agree, "B's picture to equal A's root window at %r" % (size,),
                 lambda: "last PSNR %s dB\n%s" % (compared, details()))
        print("%s chose %d x %d: A's screen and B's picture follow (%s dB)" %
              ((chooser,) + size + (compared[0],)))
    if "Desktop process: the partner's resolution 1024x768 is set" not in a.log():
        fail("A's desktop process does not log B's choice\n" + details())
    a.send("press %s Close" % PANEL_WINDOW)
    wait_for(lambda: desktop.x.root_size() == before,
             "A's screen to be back at %r once the session ended" % (before,),
             lambda: "A's screen: %r\n%s" % (desktop.x.root_size(), details()))
    print("the session ended: A's screen is back at %d x %d" % before)

scenario_x11_resolution.a_shares_display = ResizableDesktop


class SharedWaylandDesktop:
    """A's own headless Wayland desktop (headless_wayland.py) with two
    monitors and a Wayland terminal shown full screen on the first, in a
    folder of its own whose shell writes what the partner types there."""

    BACKGROUND = "#204080"

    def __init__(self):
        import headless_wayland
        if headless_wayland.MISSING or not shutil.which("foot"):
            skip("not installed: %s" % " ".join(headless_wayland.MISSING + (
                [] if shutil.which("foot") else ["foot"])))
        self.folder = tempfile.mkdtemp(prefix="kl-e2e-wayland-")
        atexit.register(shutil.rmtree, self.folder, True)
        self.desktop = headless_wayland.HeadlessWayland(self.folder, ("1280x800", "1024x768"))
        self.terminal = subprocess.Popen(
            ["foot", "--fullscreen", "--working-directory=" + self.folder,
             "--override=colors.background=" + self.BACKGROUND[1:],
             "--override=colors.foreground=ffffff", "sh"],
            env=dict(self.desktop.env, PS1="$ "), stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL)
        # The desktop process takes the compositor's own remote desktop:
        # the portal's dialog has nobody to answer it here.
        self.environment = dict(
            (name, self.desktop.env[name]) for name in
            ("DBUS_SESSION_BUS_ADDRESS", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR", "XDG_SESSION_TYPE"))
        self.environment.update(KL_WAYLAND_SOURCE="compositor", KL_HEADLESS="1")

    def told(self):
        return self.desktop.read_log()

    def end(self):
        if self.terminal.poll() is None:
            self.terminal.terminate()
        end(self.terminal)
        self.desktop.stop()


class PortalRefusingDesktop:
    """A Wayland session of A whose desktop portal is a stand-in on a bus of
    its own (tests/platform/desktop/portal/portal_stand_in.py) that answers
    the sharing dialog "cancelled", as when the person at A's desktop
    refuses it."""

    STAND_IN = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "platform", "desktop",
                            "portal", "portal_stand_in.py")
    # How the stand-in answers the sharing dialog.
    ANSWER = "cancel"

    def __init__(self):
        if not shutil.which("dbus-daemon"):
            skip("not installed: dbus-daemon")
        self.folder = tempfile.mkdtemp(prefix="kl-e2e-portal-")
        atexit.register(shutil.rmtree, self.folder, True)
        self.bus = subprocess.Popen(
            ["dbus-daemon", "--session", "--nofork", "--print-address=1",
             "--address=unix:path=" + os.path.join(self.folder, "bus")],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        address = self.bus.stdout.readline().strip()
        self.portal = subprocess.Popen(
            [sys.executable, self.STAND_IN, "--serve", self.ANSWER],
            env=dict(os.environ, DBUS_SESSION_BUS_ADDRESS=address), stdout=subprocess.PIPE,
            stderr=subprocess.STDOUT, text=True)
        ready = self.portal.stdout.readline().strip()
        if ready.startswith("not installed"):
            self.end()
            skip(ready)
        if ready != "ready":
            self.end()
            fail("the stand-in portal did not start: %r" % ready)
        self.environment = {"DBUS_SESSION_BUS_ADDRESS": address, "XDG_SESSION_TYPE": "wayland",
                            "WAYLAND_DISPLAY": "wayland-kl-none", "KL_HEADLESS": "1"}

    def told(self):
        return ""

    def end(self):
        for process in (self.portal, self.bus):
            if process.poll() is None:
                process.terminate()
            end(process)


class PortalAskingDesktop(PortalRefusingDesktop):
    """A Wayland session of A whose stand-in portal leaves the sharing dialog
    open, as while the person at A's desktop has not answered yet."""

    ANSWER = "silent"

    def portal_call(self, method):
        return subprocess.run(
            ["gdbus", "call", "--session", "--dest", "org.freedesktop.portal.Desktop",
             "--object-path", "/org/freedesktop/portal/desktop", "--method",
             "org.kl.PortalStandIn." + method],
            env=dict(os.environ, DBUS_SESSION_BUS_ADDRESS=self.environment[
                "DBUS_SESSION_BUS_ADDRESS"]), capture_output=True, text=True, timeout=10).stdout


def scenario_wayland_portal_asking(servers, a, b):
    """B quits while the person at A's Wayland desktop still has the portal's
    sharing dialog open: A's desktop process closes the dialog and gives up
    the session's set-up at once, well within the dialog's two minutes,
    rather than leave the person asked about a partner who is gone."""
    desktop = SHARED_DESKTOP
    ROAD.wait_ready(a, b)
    connect(a, b, main_window_password(a))
    details = lambda: both_logs(a, b) + "\nthe portal's calls: " + desktop.portal_call("Calls")
    wait_for(lambda: "RemoteDesktop.Start" in desktop.portal_call("Calls"),
             "A's desktop process to ask the person at A's desktop", details)
    b.terminate()
    wait_for(lambda: "RequestClose" in desktop.portal_call("Calls"),
             "A's desktop process to close the portal's dialog", details, seconds=30)
    wait_for(lambda: "the sharing was given up before the person at the desktop answered"
             in a.log(), "A's desktop process to give up the sharing", details, seconds=10)


scenario_wayland_portal_asking.a_shares_wayland = PortalAskingDesktop
scenario_wayland_portal_asking.a_as_root = True


# What both sides say when the person at A's desktop refused its sharing.
PORTAL_REFUSAL = ("Test pattern, not the desktop (the person at this desktop did not allow "
                  "sharing it)")


def wait_both_say_pattern(a, b, pattern, details):
    """B's remote-control window's title and A's main window say that B sees
    the pattern screen `pattern` ("Test pattern, not the desktop (why)")."""
    wait_for(lambda: (b.printed(wait=0) or True) and
             (remote_screen_title(b) or "").endswith(" \u2013 " + pattern),
             "B's remote-control window to say: " + pattern,
             lambda: "B's title: %r\n%s" % (remote_screen_title(b), details()))
    a.windows.wait_for(MAIN_WINDOW, lambda labels: labels.get("Status") ==
                       "The partner sees: " + pattern,
                       "A's main window to say that the partner sees: " + pattern)


def scenario_wayland_portal_refused(servers, a, b):
    """The person at A's Wayland desktop cancels the portal's dialog: A's
    desktop process shares nothing of the desktop, B's remote-control window
    and A's main window say why in words, and the session goes on and ends
    without anything hanging."""
    ROAD.wait_ready(a, b)
    connect(a, b, main_window_password(a))
    details = lambda: both_logs(a, b)
    wait_for(lambda: "did not allow sharing it" in a.log(),
             "A's desktop process to hear that the person refused the sharing", details)
    wait_both_say_pattern(a, b, PORTAL_REFUSAL, details)
    a.send("press %s Close" % PANEL_WINDOW)
    b.windows.wait_for(MAIN_WINDOW, lambda labels: "has ended" in labels.get("Status", ""),
                       "B's main window to show the end of the session")


scenario_wayland_portal_refused.a_shares_wayland = PortalRefusingDesktop
# As for the headless desktop: the stand-in's bus is root's.
scenario_wayland_portal_refused.a_as_root = True


class PortalRelayingDesktop(SharedWaylandDesktop):
    """A's own headless Wayland desktop shared through a stand-in desktop
    portal on its bus (portal_stand_in.py, answer "relay") that grants the
    compositor's monitors without a dialog, and whose sharing the test stops
    as the person at the desktop does from the desktop's indicator."""

    def __init__(self):
        SharedWaylandDesktop.__init__(self)
        self.portal = subprocess.Popen(
            [sys.executable, PortalRefusingDesktop.STAND_IN, "--serve", "relay"],
            env=self.desktop.env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        ready = self.portal.stdout.readline().strip()
        if ready.startswith("not installed"):
            self.end()
            skip(ready)
        if ready != "ready":
            self.end()
            fail("the stand-in portal did not start: %r" % ready)
        self.environment.pop("KL_WAYLAND_SOURCE")

    def portal_call(self, method):
        return subprocess.run(
            ["gdbus", "call", "--session", "--dest", "org.freedesktop.portal.Desktop",
             "--object-path", "/org/freedesktop/portal/desktop", "--method",
             "org.kl.PortalStandIn." + method], env=self.desktop.env, capture_output=True,
            text=True, timeout=10).stdout

    def end(self):
        if self.portal.poll() is None:
            self.portal.terminate()
        end(self.portal)
        SharedWaylandDesktop.end(self)


# What both sides say once the person at A's desktop stopped its sharing.
PORTAL_STOPPED = "Test pattern, not the desktop (the person at this desktop stopped sharing it)"


def scenario_wayland_portal_stopped(servers, a, b):
    """B sees A's Wayland desktop through the portal until the person at A's
    desktop stops the sharing from the desktop: then B's remote-control
    window and A's main window say why, B sees the pattern screen, B's input
    no longer reaches the closed session, and the session ends without
    anything hanging."""
    desktop = SHARED_DESKTOP
    scenario_login(servers, a, b)
    details = lambda: both_logs(a, b) + "\n" + desktop.told()
    wait_for(lambda: "Desktop process: monitors " in a.log(),
             "A's desktop process to share its Wayland desktop through the portal", details)
    wait_for(lambda: (b.printed(wait=0) or True) and remote_screen_title(b) and
             "Test pattern" not in remote_screen_title(b),
             "B's remote-control window to show A's desktop",
             lambda: "B's title: %r\n%s" % (remote_screen_title(b), details()))
    desktop.portal_call("EndSession")
    wait_for(lambda: "the person at this desktop stopped sharing it" in a.log(),
             "A's desktop process to hear that the person stopped the sharing", details)
    wait_both_say_pattern(a, b, PORTAL_STOPPED, details)
    title = remote_screen_title(b)
    a_from = len(a.log())
    b.send("click %s 100 100" % title)
    wait_for(lambda: re.search(r"Desktop process: input mouse", a.log()[a_from:]),
             "A's desktop process to take B's click", details)
    calls = desktop.portal_call("Calls")
    after = calls[calls.find("EndSession"):]
    if "EndSession" not in calls or "Notify" in after:
        fail("B's input reached the closed session: %s" % calls)
    a.send("press %s Close" % PANEL_WINDOW)
    b.windows.wait_for(MAIN_WINDOW, lambda labels: "has ended" in labels.get("Status", ""),
                       "B's main window to show the end of the session")


scenario_wayland_portal_stopped.a_shares_wayland = PortalRelayingDesktop
scenario_wayland_portal_stopped.a_as_root = True


def colour_share(picture, colour):
    """The share of the picture's pixels of that colour (ImageMagick)."""
    found = subprocess.run(
        ["convert", picture, "-alpha", "off", "-fuzz", "3%", "-fill", "white", "-opaque", colour,
         "-fill", "black", "+opaque", "white", "-colorspace", "gray", "-format", "%[fx:mean]",
         "info:"], capture_output=True, text=True)
    try:
        return float(found.stdout.strip())
    except ValueError:
        return 0.0


def scenario_wayland_desktop(servers, a, b):
    """A shares its Wayland desktop: B's remote screen shows A's first
    monitor as the terminal on it draws it, and the second when B chooses
    it; B's click gives the terminal the keyboard, the line B types there
    and Return make its shell write the file, B's wheel reaches A, and B
    receives the pointer's shape."""
    desktop = SHARED_DESKTOP
    scenario_login(servers, a, b)
    details = lambda: both_logs(a, b) + "\n" + desktop.told()
    wait_for(lambda: "Desktop process: sharing the Wayland desktop" in a.log(),
             "A's desktop process to share its Wayland desktop", details)
    shown = []

    def sized(expected):
        b.printed(wait=0)
        title, labels = remote_screen_window(b)
        screen = re.match(r"(\d+) x (\d+), real \d+ x \d+, scaled to (\d+) x (\d+)",
                          (labels or {}).get("Screen", ""))
        shown[:] = [title, labels, screen]
        return screen and (int(screen.group(1)), int(screen.group(2))) == expected and \
            int(screen.group(4)) > 0

    wait_for(lambda: sized((1280, 800)), "B's remote screen to show A's first monitor",
             lambda: "B's remote-control window: %r\n%s" % (shown[1:2], details()))
    title, _, screen = shown
    if "Test pattern" in title:
        fail("B's title announces a test pattern: %r" % title)
    width, height, view_width, view_height = (int(value) for value in screen.groups())

    def view_point(x, y):
        return x * view_width // width, (height - y) * view_height // height

    picture = os.path.join(b.home, "tmp", "remote-screen.png")
    shares = []

    def terminal_shown():
        b.printed(wait=0)
        if os.path.exists(picture):
            os.remove(picture)
        b.send("snapshot %s %s" % (remote_screen_title(b), picture))
        wait_for_snapshot(picture, "B's snapshot", details)
        shares[:] = [colour_share(picture, desktop.BACKGROUND)]
        return shares[0] > 0.9
    wait_for(terminal_shown, "B's remote screen to show A's terminal",
             lambda: "share of the terminal's colour %s\n%s" % (shares, details()))
    print("B's remote screen: %.3f of it the terminal's background" % shares[0])

    shape_line = r"RemoteCursor: cursor shape (\d+) (\d+)x(\d+)"
    b_from = len(b.log())
    b.send("click %s %d %d" % ((title,) + view_point(640, 400)))
    wait_for(lambda: re.findall(shape_line, b.log()[b_from:]) or
             re.findall(shape_line, b.log()),
             "B to log the pointer's shape from A", details)
    target = os.path.join(desktop.folder, "typed.txt")
    b.send("type %s echo typed-on-wayland > typed.txt" % title)
    b.send("key %s down return" % title)
    b.send("key %s up return" % title)

    def written():
        if not os.path.exists(target):
            return False
        with open(target, encoding="utf-8", errors="replace") as f:
            return f.read() == "typed-on-wayland\n"
    wait_for(written, "A's shell to write what B typed into typed.txt",
             lambda: "typed.txt holds %r\n%s" % (
                 open(target, "rb").read() if os.path.exists(target) else None, details()))
    print("typed on A's Wayland desktop: typed-on-wayland")

    a_from = len(a.log())
    b.send("wheel %s vertical 3 %d %d" % (title, 640, height - 400))
    wait_for(lambda: re.search(r"Desktop process: input mouse .* wheel=", a.log()[a_from:]),
             "A's desktop process to take B's wheel", details)

    b.send("choose %s View > Monitors > Monitor 2" % title)
    b.windows.wait_for(title, lambda labels: labels.get("Monitor") == "2 of 2",
                       "B's remote-control window to show A's second monitor")
    wait_for(lambda: sized((1024, 768)), "B's remote screen to show A's second monitor",
             lambda: "B's remote-control window: %r\n%s" % (shown[1:2], details()))
    printed = a.printed(wait=0)
    if "the compositor refused input" in a.log():
        fail("A's compositor refused B's input:\n%s" % details())
    faults = [at for at in (printed.find("==ERROR: "), printed.find("runtime error: ")) if at >= 0]
    if faults:
        fail("A's desktop process reported a fault:\n%s" % printed[min(faults):][:6000])


# A shares its own headless Wayland desktop, as root (the compositor's bus and
# runtime folder are root's).
scenario_wayland_desktop.a_shares_wayland = True
scenario_wayland_desktop.a_as_root = True


LAN_STEPS = {
    "x11-desktop": (scenario_x11_desktop, True),
    "x11-resolution": (scenario_x11_resolution, True),
    "wayland-desktop": (scenario_wayland_desktop, True),
    "wayland-portal-refused": (scenario_wayland_portal_refused, True),
    "wayland-portal-stopped": (scenario_wayland_portal_stopped, True),
    "wayland-portal-asking": (scenario_wayland_portal_asking, True),
    "lan-desktop-missing": (scenario_lan_desktop_missing, True),
    # Run on its own only when asked; the silences scenario runs it.
    "lan-desktop-cannot-start": (silence_desktop_cannot_start, True),
    "lan-wayland": (scenario_lan_wayland, True),
    "lan": (scenario_lan, True),
    "lan-root": (scenario_lan_root, True),
    "lan-own-address": (scenario_lan_own_address, True),
    "lan-printer-gone": (scenario_lan_printer_gone, True),
    "lan-wrong-password": (scenario_lan_wrong_password, True),
    "lan-off": (scenario_lan_off, False),
    "lan-killed": (scenario_lan_killed, True),
    "lan-quit-at-question": (scenario_lan_quit_at_question, True),
    "lan-port-taken": (scenario_lan_port_taken, True),
}


LINK_NUMBERS = itertools.count()


class Namespaces:
    """Network namespaces, each held by a process of its own that this
    script started and ends, with its loopback up."""

    def __init__(self, names):
        if not shutil.which("nsenter"):
            skip("nsenter is not installed")
        own = os.readlink("/proc/self/ns/net")
        self.holders = {}
        try:
            for name in names:
                holder = subprocess.Popen(["unshare", "--net", "sleep", "infinity"])
                self.holders[name] = holder
                path = "/proc/%d/ns/net" % holder.pid
                wait_for(lambda path=path: os.readlink(path) != own,
                         "the namespace of %s" % name, seconds=10)
                self.run(name, ["ip", "link", "set", "lo", "up"])
        except BaseException:
            self.end()
            raise

    def prefix(self, name):
        """The command prefix that runs a program in the namespace `name`."""
        return ["nsenter", "--net=/proc/%d/ns/net" % self.holders[name].pid]

    def run(self, name, command, **arguments):
        subprocess.run(self.prefix(name) + command, check=True, **arguments)

    def link(self, first, first_link, second, second_link):
        """A veth pair between two namespaces, named in each as given."""
        # Namespaces made side by side in this run each take names of their
        # own until their links are moved.
        number = next(LINK_NUMBERS)
        # (An interface name holds at most 15 characters.)
        temporary = ("klv%d-%d" % (os.getpid(), number), "klp%d-%d" % (os.getpid(), number))
        subprocess.run(["ip", "link", "add", temporary[0], "type", "veth", "peer", "name",
                        temporary[1]], check=True)
        for name, link, made in ((first, first_link, temporary[0]),
                                 (second, second_link, temporary[1])):
            subprocess.run(["ip", "link", "set", made, "netns", str(self.holders[name].pid)],
                           check=True)
            self.run(name, ["ip", "link", "set", made, "name", link])
            self.run(name, ["ip", "link", "set", link, "up"])

    def end(self):
        for holder in self.holders.values():
            if holder.poll() is None:
                holder.terminate()
            holder.wait()


class LanNamespaces(Namespaces):
    """Two network namespaces, one per machine, joined by a veth pair."""

    LINKS = {"A": "kl-lan-a", "B": "kl-lan-b"}

    def __init__(self):
        super().__init__(self.LINKS)
        try:
            self.link("A", self.LINKS["A"], "B", self.LINKS["B"])
            for name, link in self.LINKS.items():
                self.run(name, ["ip", "address", "add", "%s/%d" % (LAN_ADDRESSES[name],
                                                                   LAN_PREFIX_LENGTH),
                                "dev", link])
        except BaseException:
            self.end()
            raise


# The public side of the NAT ways: the servers' addresses on its bridge,
# and each NAT box's outer address.
NAT_PUBLIC = "172.31.0.%d"
NAT_SERVERS = {"master": 1, "keepalive": 2, "router": 3, "ping": (4, 5)}
NAT_OUTSIDE = {"A": 11, "B": 12}
# Each machine's own network behind its box: the box is .1, the machine .2.
NAT_INSIDE = {"A": "10.10.1.%d", "B": "10.10.2.%d"}
NAT_RULES = """
table ip nat {
    chain postrouting {
        type nat hook postrouting priority srcnat;
        oifname "wan" %s;
    }
}
table ip filter {
    chain input {
        type filter hook input priority filter; policy accept;
        iifname "wan" ct state != established,related drop;
    }
    chain forward {
        type filter hook forward priority filter; policy drop;
        ct state established,related accept;
        iifname "lan" oifname "wan" accept;
    }
}
"""


class NatNamespaces(Namespaces):
    """Five network namespaces: the two machines ("A", "B"), a NAT box in
    front of each ("nat-A", "nat-B") and the public side ("public"), whose
    bridge joins the boxes' outer links and holds the servers' addresses.
    A machine's default route leads through its box, which forwards what
    comes in on its "lan" link out of its "wan" link, masquerading it, and
    lets in only what answers that; with `symmetric`, every new destination
    gets a new public port ("masquerade random"). What reaches the box itself
    unasked is dropped as a home router drops it: taken in, a partner's
    punch that arrives first would hold the box's public port, and the
    machine's own punch would leave from another."""

    def __init__(self, symmetric):
        if not shutil.which("nft"):
            skip("nft is not installed")
        super().__init__(["public", "A", "B", "nat-A", "nat-B"])
        try:
            self.run("public", ["ip", "link", "add", "br0", "type", "bridge"])
            self.run("public", ["ip", "link", "set", "br0", "up"])
            for number in (1, 2, 3, 4, 5):
                self.run("public", ["ip", "address", "add", "%s/24" % (NAT_PUBLIC % number),
                                    "dev", "br0"])
            for name in ("A", "B"):
                box, inside = "nat-" + name, NAT_INSIDE[name]
                port = "wan-" + name
                self.link(box, "wan", "public", port)
                self.run("public", ["ip", "link", "set", port, "master", "br0"])
                self.run(box, ["ip", "address", "add",
                               "%s/24" % (NAT_PUBLIC % NAT_OUTSIDE[name]), "dev", "wan"])
                self.link(box, "lan", name, "eth0")
                self.run(box, ["ip", "address", "add", "%s/24" % (inside % 1), "dev", "lan"])
                self.run(name, ["ip", "address", "add", "%s/24" % (inside % 2), "dev", "eth0"])
                self.run(name, ["ip", "route", "add", "default", "via", inside % 1])
                self.run(box, ["sh", "-c", "echo 1 > /proc/sys/net/ipv4/ip_forward"])
                self.run(box, ["nft", "-f", "-"], text=True, input=NAT_RULES % (
                    "masquerade random" if symmetric else "masquerade"))
        except BaseException:
            self.end()
            raise


# The reflector way: both machines and a third host straight on the
# servers' bridge, no NAT between them.
REFLECTOR_HOSTS = {"A": 11, "B": 12, "reflector": 13}
# Between the two machines only datagrams of at most this many bytes (UDP
# header included) pass: their punches do, their MTU tests and the UDP
# carrier's full datagrams do not.
REFLECTOR_PASSED_UDP_BYTES = 300
REFLECTOR_RULES = """
table ip filter {
    chain input {
        type filter hook input priority filter; policy accept;
        ip saddr %s udp length > %d drop;
    }
}
"""
# The reflector way's namespaces while its scenario runs.
REFLECTOR = None
# The third host: it sees every frame on the bridge (which floods them all)
# and sends each UDP datagram between the two machines on from its own
# address, to the receiver and back to the sender, three times over a
# second. Taken from it, the MTU tests would make both machines switch onto
# a UDP path that carries none of the carrier's datagrams.
REFLECTOR_PROGRAM = r"""
import socket, struct, sys, threading, time
machines = set(sys.argv[1].split(","))
sniffer = socket.socket(socket.AF_PACKET, socket.SOCK_RAW, socket.htons(0x0800))
sniffer.bind(("eth0", 0))
sender = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
sender.bind((sys.argv[2], 0))
lock = threading.Lock()
pending = []
sent = [0]

def resend():
    while True:
        time.sleep(0.05)
        now = time.monotonic()
        with lock:
            due = [entry for entry in pending if entry[0] <= now]
            pending[:] = [entry for entry in pending if entry[0] > now]
        for _, payload, target in due:
            try:
                sender.sendto(payload, target)
            except OSError:
                continue
            sent[0] += 1
        if due:
            with open(sys.argv[3], "w") as count:
                count.write(str(sent[0]))

def reflect():
    while True:
        frame = sniffer.recv(65535)
        packet = frame[14:]
        if len(packet) < 28 or packet[9] != 17:
            continue
        header = (packet[0] & 15) * 4
        source = socket.inet_ntoa(packet[12:16])
        destination = socket.inet_ntoa(packet[16:20])
        if source not in machines or destination not in machines or source == destination:
            continue
        source_port, destination_port, length = struct.unpack("!HHH", packet[header:header + 6])
        payload = packet[header + 8:header + length]
        now = time.monotonic()
        with lock:
            for delay in (0.0, 0.4, 0.8):
                pending.append((now + delay, payload, (destination, destination_port)))
                pending.append((now + delay, payload, (source, source_port)))

threading.Thread(target=resend, daemon=True).start()
threading.Thread(target=reflect, daemon=True).start()
print("reflecting", flush=True)
# It runs until its standard input closes.
sys.stdin.read()
"""


class ReflectorNamespaces(Namespaces):
    """The servers' bridge in "public" with both machines ("A", "B") and a
    third host ("reflector") on it, each in a namespace of its own. The
    bridge floods every frame to every port, so the third host sees the
    machines' datagrams; each machine drops the other's larger UDP datagrams,
    so that only the third host's copies of them arrive. The third host's
    program runs until `end`; `reflected()` is the number of datagrams it
    sent."""

    def __init__(self):
        super().__init__(["public", "A", "B", "reflector"])
        self.reflector = None
        self.counted = tempfile.NamedTemporaryFile(prefix="kl-reflected-")
        try:
            self.run("public", ["ip", "link", "add", "br0", "type", "bridge", "ageing_time", "0"])
            self.run("public", ["ip", "link", "set", "br0", "up"])
            for number in (1, 2, 3, 4, 5):
                self.run("public", ["ip", "address", "add", "%s/24" % (NAT_PUBLIC % number),
                                    "dev", "br0"])
            for name, number in REFLECTOR_HOSTS.items():
                port = "port-" + name[:8]
                self.link(name, "eth0", "public", port)
                self.run("public", ["ip", "link", "set", port, "master", "br0"])
                self.run(name, ["ip", "address", "add", "%s/24" % (NAT_PUBLIC % number),
                                "dev", "eth0"])
            for name, other in (("A", "B"), ("B", "A")):
                self.run(name, ["nft", "-f", "-"], text=True, input=REFLECTOR_RULES % (
                    NAT_PUBLIC % REFLECTOR_HOSTS[other], REFLECTOR_PASSED_UDP_BYTES))
            self.run("reflector", ["ip", "link", "set", "eth0", "promisc", "on"])
            machines = ",".join(NAT_PUBLIC % REFLECTOR_HOSTS[name] for name in ("A", "B"))
            self.reflector = subprocess.Popen(
                self.prefix("reflector") + [sys.executable, "-c", REFLECTOR_PROGRAM, machines,
                                            NAT_PUBLIC % REFLECTOR_HOSTS["reflector"],
                                            self.counted.name],
                stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
            if self.reflector.stdout.readline().strip() != "reflecting":
                fail("the reflecting host did not start")
        except BaseException:
            self.end()
            raise

    def reflected(self):
        with open(self.counted.name) as count:
            return int(count.read() or 0)

    def end(self):
        if self.reflector:
            end(self.reflector)
        self.counted.close()
        super().end()


def run_lan(owner, run_as, step, a_switched_on):
    """The LAN scenarios: both machines in their own namespaces, B with direct
    LAN connections on, A as the scenario says; no servers at all."""
    namespaces = LanNamespaces()
    holder = None
    try:
        with tempfile.TemporaryDirectory() as home_a, tempfile.TemporaryDirectory() as home_b:
            instances = []
            passed = False
            try:
                held = getattr(step, "a_port_held", None)
                if held:
                    holder = subprocess.Popen(namespaces.prefix("A") + [
                        sys.executable, "-c",
                        "import socket, sys\n"
                        "s = socket.socket()\n"
                        "s.bind(('0.0.0.0', %d))\n"
                        "s.listen()\n"
                        "print('listening', flush=True)\n"
                        "sys.stdin.read()\n" % held],
                        stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
                    if holder.stdout.readline().strip() != "listening":
                        fail("nothing could listen on port %d in A's network" % held)
                application = (application_without_helpers()
                               if getattr(step, "a_without_helpers", False) else
                               application_with_failing_helper(
                                   *([step.a_helper_failing]
                                     if isinstance(step.a_helper_failing, str) else []))
                               if getattr(step, "a_helper_failing", False) else None)
                global SHARED_DESKTOP
                environment, user_settings = None, None
                if getattr(step, "a_shares_display", False):
                    SHARED_DESKTOP = step.a_shares_display()
                    # A's own windows stay on the terminal, off the shared
                    # picture.
                    environment = {"DISPLAY": SHARED_DESKTOP.x.display, "KL_HEADLESS": "1"}
                    user_settings = {"DesktopStandIn": 0}
                if getattr(step, "a_shares_wayland", False):
                    shared = step.a_shares_wayland
                    SHARED_DESKTOP = (shared if isinstance(shared, type)
                                      else SharedWaylandDesktop)()
                    environment = dict(SHARED_DESKTOP.environment)
                    user_settings = {"DesktopStandIn": 0}
                if getattr(step, "a_environment", None):
                    environment = dict(environment or {}, **step.a_environment)
                    user_settings = {"DesktopStandIn": 0}
                a_owner, a_run_as = (((0, 0), []) if getattr(step, "a_as_root", False)
                                     else (owner, run_as))
                a = Instance("A", home_a, 5610, a_owner, namespaces.prefix("A") + a_run_as, 0, {},
                             LAN_SWITCH if a_switched_on else [], application=application,
                             environment=environment, user_settings=user_settings)
                instances.append(a)
                b = Instance("B", home_b, 5620, owner, namespaces.prefix("B") + run_as, 0, {},
                             LAN_SWITCH, environment=offscreen_environment(home_b)
                             if getattr(step, "b_drawn", False) else None)
                instances.append(b)
                step(None, a, b)
                passed = True
            finally:
                statuses = [instance.end() for instance in instances]
                keep_printed(instances)
                if SHARED_DESKTOP:
                    SHARED_DESKTOP.end()
            if passed and any(status != 0 for status in statuses):
                fail("an instance did not end cleanly (%s):\n%s"
                     % (statuses, unclean_ends(instances, statuses)))
    finally:
        if holder:
            end(holder)
        namespaces.end()


# Rounds of the quit during a LAN connect, and how many run at once (each
# in a namespace pair of its own): enough rounds that a fault which ends
# every other quit shows in nearly every run. Half of them quit once the
# session is up ("lan-quit-in-session-N"), the others during the connect
# ("lan-quit-during-connect-N"); each half is cut into QUIT_PARTS scenarios
# that run side by side, each part going through every moment once.
QUIT_ROUNDS = 60
QUIT_PARTS = 3
QUIT_ROUNDS_AT_ONCE = 6
QUIT_SCENARIO = re.compile(r"lan-quit-(during-connect|in-session)-([1-%d])" % QUIT_PARTS)


def run_lan_quit_during_connect(owner, run_as, in_session, part):
    """A SIGTERM to both machines within two seconds of B's connect to A over
    the LAN, in each round at another moment of the connect, or (with
    `in_session`) within half a second of B showing A's screen, so that the
    session's end falls into the shutdown: every instance ends with status 0
    and without a report of the sanitizers. `part` (from 0) chooses the
    rounds of one pass through the moments."""
    failures = []
    rounds_per_part = QUIT_ROUNDS // QUIT_PARTS
    numbers = [number for number in range(part * rounds_per_part, (part + 1) * rounds_per_part)
               if number % 2 == int(in_session)]

    def one_round(number):
        # Even rounds quit at a moment of the connect, odd ones once the
        # session is up.
        in_session = number % 2 == 1
        step = number // 2 % 10
        delay = step * 0.05 if in_session else 0.1 + step * 0.2
        moment = "the session was up" if in_session else "the connect"
        namespaces = LanNamespaces()
        try:
            with tempfile.TemporaryDirectory() as home_a, \
                    tempfile.TemporaryDirectory() as home_b:
                instances = []
                try:
                    instances.append(Instance("A", home_a, 5610, owner,
                                              namespaces.prefix("A") + run_as, 0, {}, LAN_SWITCH))
                    instances.append(Instance("B", home_b, 5620, owner,
                                              namespaces.prefix("B") + run_as, 0, {}, LAN_SWITCH))
                    a, b = instances
                    LanRoad.wait_ready(a, b)
                    connect(a, b, main_window_password(a))
                    if in_session:
                        b.lines.wait_for(lambda line: line.startswith("  Screen: "),
                                         "B to show A's screen")
                    time.sleep(delay)
                finally:
                    statuses = quit_side_by_side(instances)
                for instance, status in zip(instances, statuses):
                    printed = instance.printed(wait=0)
                    if status != 0 or "runtime error" in printed or "Sanitizer" in printed:
                        keep = os.environ.get("KL_E2E_KEEP")
                        if keep:
                            with open(os.path.join(keep, "round-%d-%s.txt"
                                                   % (number, instance.name)), "w") as f:
                                f.write(printed)
                        failures.append("round %d (SIGTERM %.2f s after %s): %s ended with "
                                        "status %s and printed last:\n%s"
                                        % (number, delay, moment, instance.name, status,
                                           printed[-3000:]))
        finally:
            namespaces.end()

    def rounds(first):
        for number in numbers[first::QUIT_ROUNDS_AT_ONCE]:
            try:
                one_round(number)
            except SystemExit:
                failures.append("round %d failed before the quit (above)" % number)

    workers = [threading.Thread(target=rounds, args=(first,))
               for first in range(QUIT_ROUNDS_AT_ONCE)]
    for worker in workers:
        worker.start()
    for worker in workers:
        worker.join()
    if failures:
        fail("%d of %d rounds did not end cleanly:\n%s"
             % (len(failures), len(numbers), "\n".join(failures)))


def unclean_ends(instances, statuses):
    """What the instances that ended with a status other than 0 printed
    last: a sanitizer's report from its start (its end is the shadow
    memory's legend), else the last lines."""
    parts = []
    for instance, status in zip(instances, statuses):
        if status == 0:
            continue
        printed = instance.printed(wait=0)
        found = [at for at in (printed.find("==ERROR: "), printed.find("runtime error: "))
                 if at >= 0]
        if found:
            start = min(found)
            report = printed[printed.rfind("\n", 0, start) + 1:][:20000]
        else:
            report = printed[-4000:]
        parts.append("%s (status %s):\n%s" % (instance.name, status, report))
    return "\n".join(parts)


def keep_printed(instances):
    """With KL_E2E_KEEP set, a person looking into a run gets the homes with
    their logs and what each instance printed (its windows)."""
    keep = os.environ.get("KL_E2E_KEEP")
    if not keep:
        return
    for instance in instances:
        subprocess.run(["cp", "-a", instance.home, os.path.join(keep, instance.name)],
                       check=False)
        with open(os.path.join(keep, "%s-printed.txt" % instance.name), "w") as f:
            f.write(instance.printed())


# With KL_E2E_DRAWN=1 (scripts/demo.sh --windowed) the instances that a step
# does not put on a display draw their windows offscreen, and every window
# still open at the step's end is grabbed into KL_GALLERY_OUT.
DRAWN = os.environ.get("KL_E2E_DRAWN") == "1"


def drawn_environment(environment, home):
    """The environment a step chose for an instance, or, in a drawn run, the
    offscreen desktop view's."""
    if environment is None and DRAWN:
        return offscreen_environment(home)
    return environment


def open_windows(instance):
    """The titles of the instance's windows that are open now, in the order
    they were first printed."""
    shown = []
    for line in instance.lines.seen:
        if line.startswith("[window] "):
            title = line[len("[window] "):]
            if title not in shown:
                shown.append(title)
        elif line.startswith("[window closed] "):
            title = line[len("[window closed] "):]
            if title in shown:
                shown.remove(title)
    return shown


def grab_open_windows(instances):
    """In a drawn run, a picture of every open window of each instance as
    "<instance>-end-<n>-<title>.png" in KL_GALLERY_OUT; a window that gives
    no picture (one never shown) is only named."""
    folder = os.environ.get("KL_GALLERY_OUT")
    if not DRAWN or not folder:
        return
    for instance in instances:
        home_folder = os.path.join(instance.home, "tmp", "gallery")
        if not os.path.isdir(home_folder):
            os.makedirs(home_folder)
            owner = os.stat(instance.home)
            os.chown(home_folder, owner.st_uid, owner.st_gid)
        for number, title in enumerate(open_windows(instance), 1):
            name = "%s-end-%d-%s" % (instance.name, number,
                                     re.sub(r"[^A-Za-z0-9]+", "-", title).strip("-") or "window")
            picture = os.path.join(home_folder, name + ".png")
            instance.send("grab %s %s" % (title, picture))
            deadline = time.monotonic() + 10
            while time.monotonic() < deadline and not os.path.exists(picture):
                time.sleep(0.1)
            if os.path.exists(picture):
                shutil.copy(picture, os.path.join(folder, name + ".png"))
                print("%s's window %r at the end: %s.png" % (instance.name, title, name))
            else:
                print("%s's window %r gave no picture" % (instance.name, title))


def keep_servers(home, printed):
    """With KL_E2E_KEEP set, the servers' home with their log and what they
    printed are kept beside the instances'."""
    keep = os.environ.get("KL_E2E_KEEP")
    if not keep:
        return
    subprocess.run(["cp", "-a", home, os.path.join(keep, "servers")], check=False)
    with open(os.path.join(keep, "servers-printed.txt"), "w") as f:
        f.write(printed.drain(0))


# The master's two UDP ping servers, which the servers run for the steps
# that name them in the login answers.
PING_SERVERS = "127.0.0.4,127.0.0.5"
# The servers' process of the run.
RUNNING_SERVERS = None


def ask_servers(servers, question):
    """The line the servers print for the line `question` on their input."""
    start = len(servers.printed.seen)
    servers.process.stdin.write(question + "\n")
    servers.process.stdin.flush()
    servers.printed.wait_for(lambda line: line.startswith(question + " "),
                             "the servers' answer to %r" % question, start=start)
    return next(line for line in servers.printed.seen[start:]
                if line.startswith(question + " "))


# The session's meeting authentication commands (bandwidth results among
# them) travel on the router's carrier whichever carrier is current.
MEETING_AUTHENTICATION = 59
# The router's carrier stays open beside the direct one: when idle it beeps,
# and the beep is acknowledged, neither of them session data.
CARRIER_UPKEEP = (27, 63)


def relayed(servers):
    """What the router relayed between the paired sessions so far, by the
    carrier it arrived on: {"router": (commands, bytes), "udp": (...)}, and
    under "types" the command types relayed over the router's carrier, in
    their order."""
    line = ask_servers(servers, "relayed")
    figures = {name: (int(commands), int(size)) for name, commands, size
               in re.findall(r"(\w+)=(\d+)/(\d+)", line)}
    types = re.search(r"router-types=([\d,]*)", line)
    figures["types"] = [int(t) for t in types.group(1).split(",") if t] if types else []
    return figures


def relayed_counts(figures):
    """The commands and bytes of `relayed`, without the types."""
    return {name: value for name, value in figures.items() if name != "types"}


def switched_to_udp(instance):
    return ("UDP: create udp connection was successful" in instance.log() and
            re.search(r"CarrierContainer\.ProcessCarrierSwitch: state=\d+, carrier=2\b",
                      instance.log()) and "Activating UDP carrier" in instance.log())


def scenario_udp(servers, a, b):
    """With the master's ping servers named in the login answers, both
    sessions punch through to each other and move from the router's carrier
    onto the direct UDP carrier, and B's remote screen keeps following A's
    screen there while the router relays none of it."""
    scenario_login(servers, a, b)
    if WAY.nat in ("symmetric", "reflector"):
        stays_on_router(a, b)
        if WAY.nat == "reflector":
            # The direct path carried the punches, and the third host sent
            # the machines' datagrams on, the MTU tests among them.
            for instance in (a, b):
                if "UDP: punch received a=" not in instance.log():
                    fail("%s took no punch on the direct path" % instance.name)
            print("the third host sent %d datagrams on" % REFLECTOR.reflected())
            if REFLECTOR.reflected() == 0:
                fail("the third host sent no datagram on")
        return
    for instance in (a, b):
        wait_for(lambda i=instance: switched_to_udp(i),
                 "%s's session to switch onto the direct UDP carrier" % instance.name,
                 lambda: both_logs(a, b))
    # Once both switched, the session's commands travel over UDP alone: the
    # router relays nothing more but meeting authentication and its own
    # carrier's upkeep, while B's screen follows A's.
    before = relayed(RUNNING_SERVERS)
    remote_screen_follows(a, b)
    after = relayed(RUNNING_SERVERS)
    print("the router relayed %s until the switch, %s after B's screen followed"
          % (relayed_counts(before), relayed_counts(after)))
    moved = [t for t in after["types"][len(before["types"]):]
             if t != MEETING_AUTHENTICATION and t not in CARRIER_UPKEEP]
    if moved or after["udp"] != before["udp"]:
        fail("the router relayed commands of the types %s after the switch onto direct UDP "
             "(%s before, %s after)" % (moved, relayed_counts(before), relayed_counts(after)))


LOG_TIME = r"^(\d{4})/(\d\d)/(\d\d) (\d\d):(\d\d):(\d\d)\.(\d{3})"


def log_seconds(line):
    """The time of a log line, in seconds."""
    found = re.match(LOG_TIME, line)
    if not found:
        return None
    year, month, day, hours, minutes, seconds, millis = (int(value) for value in found.groups())
    return (time.mktime((year, month, day, hours, minutes, seconds, 0, 0, 0)) +
            millis / 1000.0)


def punch_lasted(instance):
    """Seconds from the hole puncher's first line to its failure; None while
    it has not failed."""
    lines = [line for line in instance.log().splitlines()
             if "UDP: " in line and "HolePunchSMFront" in line]
    failed = [line for line in lines if "create udp connection was not successful" in line]
    if not lines or not failed:
        return None
    return log_seconds(failed[0]) - log_seconds(lines[0])


def stays_on_router(a, b):
    """Behind NATs that give each destination a port of its own no punch
    gets through, and where only a third host's copies of the MTU tests
    arrive no test is answered: each machine's set-up fails within its 30
    seconds, and the session goes on over the router, which relays B's
    screen."""
    for instance in (a, b):
        wait_for(lambda i=instance: punch_lasted(i) is not None,
                 "%s's hole punch to fail" % instance.name, lambda: both_logs(a, b), seconds=60)
        lasted = punch_lasted(instance)
        print("%s's hole punch failed after %.1f s" % (instance.name, lasted))
        if lasted > 30.5:
            fail("%s's hole punch failed only after %.1f s" % (instance.name, lasted))
    before = relayed(RUNNING_SERVERS)
    remote_screen_follows(a, b)
    after = relayed(RUNNING_SERVERS)
    print("the router relayed %s until the punch failed, %s after B's screen followed"
          % (relayed_counts(before), relayed_counts(after)))
    if after["router"][1] <= before["router"][1]:
        fail("the router relayed nothing while B's screen followed A's (%s)" % after)
    for instance in (a, b):
        if switched_to_udp(instance):
            fail("%s's session moved onto direct UDP on a path that carries no tested "
                 "datagram" % instance.name)


def scenario_udp_router(servers, a, b):
    """The router invites both machines onto UDP to it: each agrees a UDP
    path with the router beside its TCP carrier, which the session's
    statistics show as "Tcp+UDP", and B's remote screen keeps following
    A's."""
    scenario_login(servers, a, b)
    for instance in (a, b):
        wait_for(lambda i=instance: "UDP: create udp connection was successful" in i.log() and
                 re.search(r"SessionStatistics: connection \d+ over Tcp\+UDP$", i.log(),
                           re.MULTILINE),
                 "%s's session to add the UDP carrier to the router" % instance.name,
                 lambda: both_logs(a, b))
    # The router took a request of each, acknowledged a good response of
    # each (its echo, its padding) and runs its end of both carriers.
    seen = {}

    def router_side_ready():
        seen.update(re.findall(r"(\w+)=(\d+)", ask_servers(RUNNING_SERVERS, "udp-router")))
        return seen["carriers"] == "2"
    wait_for(router_side_ready, "the router's end of both UDP carriers", lambda: str(seen))
    print("the router's UDP side saw %s" % seen)
    if seen["requests"] != "2" or seen["good"] != seen["responses"]:
        fail("the router's UDP side saw %s, not two requests and good responses only" % seen)
    remote_screen_follows(a, b)


# The password A's meetings get, and one that is not it.
MEETING_PASSWORD = "Meet at 9"
WRONG_MEETING_PASSWORD = "Meet at 10"


def meeting_line(instance, predicate, what, start=0):
    """The labels of the instance's Meeting window once its "Meeting" line
    satisfies `predicate`."""
    return instance.windows.wait_for(MEETING_WINDOW, lambda labels: predicate(
        labels.get("Meeting", "")), "%s's Meeting window %s" % (instance.name, what),
        seconds=90, start=start)


def servers_meeting(servers):
    """What the servers' router says of its meetings: {number: ["NAME
    ROLES", ...]}."""
    start = len(servers.printed.seen)
    servers.process.stdin.write("meeting\n")
    servers.process.stdin.flush()
    servers.printed.wait_for(lambda line: line == "meeting end", "the servers' meetings",
                             start=start)
    meetings = {}
    for line in servers.printed.seen[start:]:
        words = line.split(" ", 2)
        if words[0] == "meeting" and len(words) > 1 and words[1] != "end":
            meetings.setdefault(words[1], [])
        elif words[0] == "participant" and len(words) == 3:
            meetings.setdefault(words[1], []).append(words[2])
        if line == "meeting end":
            break
    return meetings


@contextlib.contextmanager
def third_instance(a, environment=None, user_settings=None):
    """C, a third instance beside A and B with a home of its own, logging in
    under the third ID, for the length of the block; the block fails if C
    does not end cleanly. `environment` and `user_settings` are functions
    of C's home."""
    owner = (os.stat(a.home).st_uid, os.stat(a.home).st_gid)
    run_as = a.command[:a.command.index(a.application)]
    home = tempfile.mkdtemp(prefix="kl-meeting-C-")
    atexit.register(shutil.rmtree, home, True)
    c = Instance("C", home, 5630, owner, run_as, THIRD_ID, a.way_settings,
                 environment=environment(home) if environment else None,
                 user_settings=user_settings(home) if user_settings else None)
    try:
        yield c
    finally:
        status = c.end()
        keep_printed([c])
    if status != 0:
        fail("C did not end cleanly (%s):\n%s" % (status, unclean_ends([c], [status])))


def host_meeting(servers, a, others):
    """The servers take the meeting password; A and the `others` open the
    Meeting window from their main windows, and A hosts a meeting with the
    password. Answers the meeting's ID."""
    # The host makes itself the presenter through its desktop program. A
    # build without it still hosts, but its session commands wait for that
    # role for good: the others would hear and see nothing of A, and a step
    # would time out far from the cause.
    helper = os.path.join(os.path.dirname(a.application), "Helpers", "Kolmarinth_Desktop")
    if not os.access(helper, os.X_OK):
        fail("A's build has no desktop program at %s: build it with 'cmake --build %s "
             "--target kolmarinth_desktop' (scripts/bench.sh and scripts/run.sh do)" % (
                 helper, os.path.dirname(os.path.dirname(a.application))))
    start = len(servers.seen)
    RUNNING_SERVERS.process.stdin.write("meeting-password %s\n" % MEETING_PASSWORD)
    RUNNING_SERVERS.process.stdin.flush()
    servers.wait_for(lambda line: line == "meeting-password set",
                     "the servers to take the meeting password", start=start)
    for instance in (a,) + tuple(others):
        instance.send("press %s Meeting" % MAIN_WINDOW)
        meeting_line(instance, lambda line: line == "Not in a meeting", "to open")
    a.send("set %s Password %s" % (MEETING_WINDOW, MEETING_PASSWORD))
    a.send("press %s Host" % MEETING_WINDOW)
    hosted = meeting_line(a, lambda line: line.startswith("In meeting "), "in its meeting")
    return hosted["Meeting"][len("In meeting "):]


def three_in_meeting(servers, a, b, c, wrong_password_first=False):
    """A hosts a meeting with a password from the Meeting window its main
    window opens, B and C join it from theirs (B first with a wrong password,
    refused with the reason, when `wrong_password_first`); answers the
    meeting's ID once each control panel opens with the meeting's
    participant list."""
    servers.wait_for(lambda line: line.startswith("request Login id=%d" % THIRD_ID),
                     "C's login under the ID %d" % THIRD_ID)
    for instance, expected_id in ((a, FIRST_ID), (b, SECOND_ID), (c, THIRD_ID)):
        wait_online(instance, expected_id)
    meeting_id = host_meeting(servers, a, (b, c))
    print("A hosts %s" % meeting_id)

    if wrong_password_first:
        start = len(b.lines.seen)
        b.send("set %s Meeting ID %s" % (MEETING_WINDOW, meeting_id))
        b.send("set %s Password %s" % (MEETING_WINDOW, WRONG_MEETING_PASSWORD))
        b.send("press %s Join" % MEETING_WINDOW)
        refused = meeting_line(b, lambda line: line.startswith("Could not join "), "to say it was refused",
                               start=start)
        print("B with a wrong password: %s" % refused["Meeting"])
    for instance in (b, c):
        start = len(instance.lines.seen)
        instance.send("set %s Meeting ID %s" % (MEETING_WINDOW, meeting_id))
        instance.send("set %s Password %s" % (MEETING_WINDOW, MEETING_PASSWORD))
        instance.send("press %s Join" % MEETING_WINDOW)
        meeting_line(instance, lambda line: line == "In meeting " + meeting_id,
                     "in A's meeting", start=start)

    meeting_panels_open(a, b, c, [USER_NAMES[name] for name in ("A", "B", "C")])
    return meeting_id


def close_meeting_panel(instance, answer):
    """The person closes the instance's meeting control panel and answers
    the leave-or-end question with `answer` ("Leave meeting" or "End
    meeting")."""
    start = len(instance.lines.seen)
    instance.send("press %s Close" % PANEL_WINDOW)
    asked = []

    def question(_line):
        asked[:] = [title for title, labels in instance.windows._blocks(start)
                    if "[%s]" % answer in labels.get("Buttons", "")]
        return bool(asked)
    instance.lines.wait_for(question, "%s's question to %s" % (instance.name, answer.lower()),
                            30, start)
    instance.send("press %s %s" % (asked[0], answer))


def c_leaves(meeting_id, a, c):
    """C leaves from its control panel: its Meeting window says that its
    meeting ended, and C is gone from the organiser's (A's) participant
    list."""
    close_meeting_panel(c, "Leave meeting")
    meeting_line(c, lambda line: line == "Meeting %s ended" % meeting_id, "to say its meeting ended")
    listed = []
    wait_for(lambda: listed.append(panel_participants(a)) or (
        len(listed[-1]) == 2 and USER_NAMES["C"] not in [name for name, _ in listed[-1]]),
        "C gone from A's participant list", lambda: str(listed[-1:]), seconds=60)


def panel_participants(instance):
    """The rows of the participant list docked in the instance's control
    panel as it printed it last: [(name, what the row says)], the name
    without its roles."""
    instance.printed(wait=0)
    rows = []
    for line in docked_lines(instance, "Participants"):
        match = re.fullmatch(r"Participant (.+?)(?: \([^)]*\))?: (.+)", line)
        if match:
            rows.append((match.group(1), match.group(2)))
    return rows


def meeting_panels_open(a, b, c, names):
    """Each participant's control panel opens with the meeting's
    participant list docked: the organiser's (A's) lists the three
    participants `names`, itself as "you"; a spectator's
    lists itself as "you" and the organiser beside it (the
    participants see each other only when the organiser lets them)."""
    listed = {}

    def opened():
        for instance in (a, b, c):
            listed[instance.name] = panel_participants(instance)
        own = all((USER_NAMES[i.name], "you") in [(name, what.split(",")[0]) for name, what in
                                                  listed[i.name]] for i in (a, b, c))
        organiser_seen = all(
            sorted(name for name, _ in listed[i.name]) == sorted([USER_NAMES["A"], USER_NAMES[
                i.name]]) for i in (b, c))
        return own and organiser_seen and sorted(name for name, _ in listed["A"]) == sorted(names)
    wait_for(opened, "the three control panels to open with the meeting's participants",
             lambda: str(listed), seconds=60)
    print("control panels: %s" % listed)


def scenario_meeting(servers, a, b):
    """Three instances meet through the servers, each joining from the
    Meeting window its main window opens: A hosts a meeting with a password;
    B's join with a wrong password is refused and its window says why, then
    B joins with the right one; C joins. Each control panel opens with the
    meeting's participant list, the organiser's with the three names, which
    the servers' router lists as well; A's Meeting window in the meeting
    and A's participant list are grabbed and checked as in the gallery, and
    A's own row's "Connection info" opens the meeting session's connection
    information (grabbed as well). A presents from the start: B and C see
    its screen, and B's chat line (A allows B the chat) reaches A while it
    presents. C leaves from its panel and is gone from
    A's list; A ends the meeting for all from its panel and B's window says
    that it ended."""
    with third_instance(a) as c:
        meeting_id = three_in_meeting(servers, a, b, c, wrong_password_first=True)
        names = [USER_NAMES[name] for name in ("A", "B", "C")]
        # The organiser presents from the start: the others watch its screen.
        for label, viewer in (("B", b), ("C", c)):
            print("%s sees A's screen: %s" % (label, sees_presenters_screen(
                viewer, label, lambda: "A's log:\n" + a.log()[-6000:])))
        # A's windows, drawn by the desktop view, as a person sees the
        # meeting.
        gallery = Gallery(os.environ.get("KL_GALLERY_OUT"))
        gallery.grab(a, MEETING_WINDOW, "meeting-joined")
        gallery.grab(a, PANEL_WINDOW, "meeting-participants")
        # The connection of the meeting's session, from the row that offers
        # it in A's participant list.
        prefix = "Menu item "
        offered = [line[len(prefix):].split(": Connection info")[0]
                   for line in docked_lines(a, "Participants")
                   if line.startswith(prefix) and ": Connection info" in line]
        if not offered:
            fail("A's participant list offers no connection information:\n%s" %
                 "\n".join(docked_lines(a, "Participants")))
        start = len(a.lines.seen)
        a.send("press Participants %s: Connection info" % offered[0])
        info_title = []

        def info_shown(_line):
            info_title[:] = [title for title, labels in a.windows._blocks(start)
                             if title.startswith("Connection information (") and
                             "Connection type" in labels]
            return bool(info_title)
        a.lines.wait_for(info_shown, "A's connection information of %s" % offered[0], 60, start)
        info = a.windows.latest(info_title[0])
        print("A's %s: %s" % (info_title[0], info.get("Connection type")))
        gallery.grab(a, info_title[0], "meeting-connection-info")
        if gallery.findings and os.environ.get("KL_GALLERY_CHECKS") != "report":
            fail("the pictures of A's meeting:\n  " + "\n  ".join(gallery.findings))
        at_servers = servers_meeting(RUNNING_SERVERS)
        print("the servers' router: %s" % at_servers)
        # The router prints each name as one word ("?" for a blank) before
        # the roles' bits.
        routed = at_servers.get(meeting_id.lstrip("m").replace("-", ""), [])
        if sorted(entry.rsplit(" ", 1)[0] for entry in routed) != sorted(
                name.replace(" ", "?") for name in names):
            fail("the servers' router lists %r for the meeting, not %r" % (at_servers, names))
        # While A presents, the others' session commands still reach it: a
        # line in B's chat arrives in A's.
        allow_right(a, [USER_NAMES["B"]], "Allow chat")
        wait_for(lambda: b.printed(wait=0) is not None and "[Chat]" in (
            b.windows.latest(PANEL_WINDOW) or {}).get("Buttons", ""),
            "B's panel to offer the chat", lambda: str(b.windows.latest(PANEL_WINDOW)))
        start = len(b.lines.seen)
        b.send("press %s Chat" % PANEL_WINDOW)
        wait_for_section(b, "Chat", "B's panel to dock the chat", start)
        say_in_chat(b, a, "Watching your screen", "A's chat to print B's line while A presents",
                    lambda: "A's log:\n" + a.log()[-6000:])
        print("A, presenting, reads B's chat line")
        c_leaves(meeting_id, a, c)
        close_meeting_panel(a, "End meeting")
        meeting_line(b, lambda line: line == "Meeting %s ended" % meeting_id, "to say the meeting ended")


def router_name(name):
    """A user's name as the servers' router prints a participant."""
    return "".join(ch if 32 < ord(ch) < 127 else "?" for ch in USER_NAMES[name]) or "-"


def scenario_meeting_forged(servers, a, b):
    """Three instances meet as in "meeting"; B's session then sends the
    meeting confirmed changes in A's name, C's audio right to everyone and
    B's chat right to A (the servers' router takes them as come through B's
    session, as from a program of B's that someone changed). Nothing changes
    at A or C: A's own grant of the chat to C reaches C after them, and C's
    panel offers the chat but not the audio widget; C's chat line reaches A
    after them as well, and A's participant list still shows B's chat not
    allowed. No joiner refused the organiser's first changes for want of
    knowing who administers."""
    with third_instance(a) as c:
        details = lambda: "A's log:\n%s\nC's log:\n%s" % (a.log()[-4000:], c.log()[-4000:])
        meeting_id = three_in_meeting(servers, a, b, c)
        number = meeting_id.lstrip("m").replace("-", "")
        # C's audio right to everyone (whom the router tells but the sender
        # it names) and B's chat right to A itself (subjects 3 and 5, the
        # right's bit 2 among all bits).
        for target, subject, to in (("C", 3, ""), ("B", 5, " " + router_name("A"))):
            order = "meeting-forge %s %s %s %s %d 255%s" % (
                number, router_name("B"), router_name("A"), router_name(target), subject, to)
            ordered = len(servers.seen)
            RUNNING_SERVERS.process.stdin.write(order + "\n")
            RUNNING_SERVERS.process.stdin.flush()
            taken = servers.wait_for(lambda line: line.startswith(order), "the servers to forge",
                                     start=ordered)
            if taken.endswith(" refused"):
                fail("the servers found no meeting %s with B, A and %s" % (number, target))
        # A's grant goes to C the way the forged change went: after it.
        allow_right(a, [USER_NAMES["C"]], "Allow chat")
        buttons = []
        wait_for(lambda: c.printed(wait=0) is not None and buttons.append(
            (c.windows.latest(PANEL_WINDOW) or {}).get("Buttons", "")) is None and
            "[Chat]" in buttons[-1], "C's panel to offer the chat",
            lambda: "%s\n%s" % (buttons[-1:], details()))
        if "[Audio]" in buttons[-1]:
            fail("C's panel offers the audio widget that A never allowed: %s" % buttons[-1])
        print("C's panel after the forged change: %s" % buttons[-1])
        # C's line reaches A after the forged change did, had it been passed on.
        start = len(c.lines.seen)
        c.send("press %s Chat" % PANEL_WINDOW)
        wait_for_section(c, "Chat", "C's panel to dock the chat", start)
        say_in_chat(c, a, "Only A grants", "A's chat to print C's line",
                    lambda: "C printed:\n%s\n%s" % (c.printed(wait=0)[-3000:], details()))
        entry = "Menu item %s: Allow chat: %s: Actions" % (USER_NAMES["B"], USER_NAMES["B"])
        listed = []
        wait_for(lambda: a.printed(wait=0) is not None and listed.append(
            docked_lines(a, "Participants")) is None and any(
                line.startswith(entry) for line in listed[-1]),
            "A's participant list to offer B's chat", lambda: "%s\n%s" % (listed[-1:], details()))
        if entry + ", checked" in listed[-1]:
            fail("A's participant list shows B's chat allowed:\n%s" % "\n".join(listed[-1]))
        print("A's participant list: B's chat not allowed")
        for label, joiner in (("B", b), ("C", c)):
            refused = [line for line in joiner.log().splitlines() if "admin pm 0" in line]
            if refused:
                fail("%s refused the organiser's first changes:\n%s" % (
                    label, "\n".join(refused[:5])))
        close_meeting_panel(a, "End meeting")
        meeting_line(b, lambda line: line == "Meeting %s ended" % meeting_id, "to say the meeting ended")


def host_and_join(servers, a, b):
    """A hosts a meeting with a password from the Meeting window its main
    window opens and B joins it from its own; answers the meeting's ID once
    B's window says it is in A's meeting."""
    for instance in (a, b):
        wait_online(instance, FIRST_ID if instance is a else SECOND_ID)
    meeting_id = host_meeting(servers, a, (b,))
    start = len(b.lines.seen)
    b.send("set %s Meeting ID %s" % (MEETING_WINDOW, meeting_id))
    b.send("set %s Password %s" % (MEETING_WINDOW, MEETING_PASSWORD))
    b.send("press %s Join" % MEETING_WINDOW)
    meeting_line(b, lambda line: line == "In meeting " + meeting_id, "in A's meeting",
                 start=start)
    return meeting_id


def whiteboard_lines(instance, start=0):
    """The lines of the whiteboard docked in the instance's panel as it
    printed them last."""
    instance.printed(wait=0)
    return docked_lines(instance, WHITEBOARD_BOX, start)


def wait_whiteboard_line(instance, line, what, details, start=0):
    """Waits for the instance's docked whiteboard to print `line`."""
    shown = []
    wait_for(lambda: shown.append(whiteboard_lines(instance, start)) or line in shown[-1],
             what, lambda: "its whiteboard printed:\n%s\n%s" % (
                 "\n".join(shown[-1] if shown else []), details()), seconds=30)


def overlay_shapes(instance):
    """The shapes the instance's whiteboard overlay printed last: [(key,
    what the shape says)]."""
    instance.printed(wait=0)
    labels = instance.windows.latest(WHITEBOARD_OVERLAY) or {}
    count = int(labels.get("Shapes", "0"))
    return [tuple(labels.get("Shape %d" % i, "").split(": ", 1)) for i in range(1, count + 1)]


def png_rgb_rows(path):
    """(width, height, rows) of an 8-bit RGB PNG, each row its bytes."""
    try:
        return png_rgb.read_rows(path)
    except png_rgb.PngError as error:
        fail(str(error))


def scenario_whiteboard(servers, a, b):
    """A hosts a meeting and presents from the start, B joins and sees A's
    screen. A shows its whiteboard and switches it on, then lets B draw from
    its participant list; B's panel offers the whiteboard then, B docks it,
    picks the pencil and draws a stroke with the mouse over its remote
    screen of A. A's whiteboard overlay prints the stroke as B's (the shape's
    originator is B's participant) through the points B dragged along, and
    the overlay's picture, read with zlib, shows the pencil's colour along
    the stroke and nothing far from it. A ends the meeting for both."""
    details = lambda: both_logs(a, b)
    meeting_id = host_and_join(servers, a, b)
    print("B sees A's screen: %s" % sees_presenters_screen(b, "B", details))

    # The presenter switches its whiteboard on for the others. Its rights
    # reach B on the road the right to draw takes later, so B may draw once
    # its panel offers the whiteboard.
    a.send("press %s %s" % (PANEL_WINDOW, WHITEBOARD_BOX))
    shown = []
    wait_for(lambda: shown.append(whiteboard_lines(a)) or any(
        line.startswith(": [") and line.endswith("] " + WHITEBOARD_BOX) for line in shown[-1]),
        "A's whiteboard to show its switch", lambda: "%s\n%s" % (shown[-1:], details()),
        seconds=30)
    a.send("press %s %s" % (WHITEBOARD_BOX, WHITEBOARD_BOX))
    wait_whiteboard_line(a, "View mode: 1", "A's whiteboard to be switched on", details)
    a.windows.wait_for(WHITEBOARD_OVERLAY, lambda labels: labels.get("Shapes") == "0",
                       "A's whiteboard overlay to show, empty")
    allow_right(a, [USER_NAMES["B"]], "Allow drawing")

    wait_for(lambda: b.printed(wait=0) is not None and "[%s]" % WHITEBOARD_BOX in (
        b.windows.latest(PANEL_WINDOW) or {}).get("Buttons", ""),
        "B's panel to offer the whiteboard", lambda: "%s\n%s" % (
            b.windows.latest(PANEL_WINDOW), details()), seconds=30)
    start = len(b.lines.seen)
    b.send("press %s %s" % (PANEL_WINDOW, WHITEBOARD_BOX))
    header = wait_for_section(b, WHITEBOARD_BOX, "B's panel to dock the whiteboard", start)
    print("B's whiteboard: %s" % header)
    start = len(b.lines.seen)
    b.send("press %s Pencil" % WHITEBOARD_BOX)
    wait_whiteboard_line(b, "Tool: Pencil", "B's whiteboard to draw with the pencil", lambda: (
        "boxes: %s\n%s" % ([labels.get("Message") for title, labels in
                             b.windows._blocks(start) if "Message" in labels], details())),
        start)

    # B drags across its remote screen of A, which shows A's screen one to
    # one (view points from the bottom left).
    title = remote_screen_title(b)
    screen = re.match(r"(\d+) x (\d+), real \d+ x \d+, scaled to (\d+) x (\d+)",
                      b.windows.latest(title).get("Screen", ""))
    if not screen or screen.group(1, 2) != screen.group(3, 4):
        fail("B's remote screen of A is not shown one to one: %s" % (
            b.windows.latest(title),))
    height = int(screen.group(2))
    dragged = [("down", 100, 100), ("move", 180, 140), ("move", 260, 180), ("move", 340, 220),
               ("up", 420, 260)]
    for verb, x, y in dragged:
        b.send("mouse %s %s %d %d" % (title, verb, x, y))

    shapes = []
    wait_for(lambda: shapes.append(overlay_shapes(a)) or (
        len(shapes[-1]) == 1 and not shapes[-1][0][1].endswith("(open)")),
        "A's overlay to print B's finished stroke", lambda: "shapes: %s\n%s" % (
            shapes[-1:], details()), seconds=30)
    key, shape = shapes[-1][0]
    print("A's overlay: %s: %s" % (key, shape))
    originator = int(key.split("-")[0])
    if originator >> 32 != SECOND_ID:
        fail("A's overlay has the stroke of participant %d (ID %d), not B's (%d)" % (
            originator, originator >> 32, SECOND_ID))
    if not shape.startswith("stroke "):
        fail("A's overlay shows no stroke: %s" % shape)
    points = [tuple(int(v) for v in point.split(","))
              for point in shape.split(" points ", 1)[1].split()]
    picture = os.path.join(a.home, "tmp", "whiteboard-overlay.png")
    a.send("snapshot %s %s" % (WHITEBOARD_OVERLAY, picture))
    wait_for_snapshot(picture, "A's overlay to write its picture", details)
    width, overlay_height, rows = png_rgb_rows(picture)
    keep = os.environ.get("KL_E2E_KEEP")
    if keep:
        shutil.copy(picture, os.path.join(keep, "A-whiteboard-overlay.png"))
    # B's view point (x, y) is A's pixel (x, height - y) from the top left;
    # the overlay over A's display counts from its own bottom left. The
    # stroke runs from B's press to its release through the points of its
    # drags (the first drag only closes the first segment).
    expected = [(x, overlay_height - (height - y)) for _, x, y in dragged]
    if points[0] != expected[0] or points[-1] != expected[-1] or any(
            point not in expected for point in points):
        fail("A's overlay has the stroke through %s, not along B's drag %s" % (points, expected))
    pencil = (0xFF, 0xFF, 0x00)

    def near_pencil(x, y):
        pixel = rows[y][3 * x:3 * x + 3]
        return all(abs(channel - wanted) < 64 for channel, wanted in zip(pixel, pencil))
    # The picture's rows count from the top.
    along = [((x0 + x1) // 2, overlay_height - (y0 + y1) // 2)
             for (x0, y0), (x1, y1) in zip(points, points[1:])]
    missing = [point for point in along if not near_pencil(*point)]
    if missing:
        fail("A's overlay picture shows no pencil colour at %s of the stroke %s" % (
            missing, points))
    far = (width - 10, 10)
    if any(rows[far[1]][3 * far[0]:3 * far[0] + 3]):
        fail("A's overlay picture is not clear far from the stroke at %s: %s" % (
            far, tuple(rows[far[1]][3 * far[0]:3 * far[0] + 3])))
    print("A's overlay picture: %d x %d, pencil colour along the stroke at %s" % (
        width, overlay_height, along))
    close_meeting_panel(a, "End meeting")
    meeting_line(b, lambda line: line == "Meeting %s ended" % meeting_id, "to say the meeting ended")


def tone_share(samples, frequency, rate=16000):
    """The share of the samples' power at `frequency` (Goertzel over the
    whole block, against the block's total power): near 1 for a pure tone
    of that frequency, near 0 for silence or another tone."""
    import numpy
    samples = numpy.asarray(samples, dtype=numpy.float64)
    if len(samples) == 0:
        return 0.0
    power = float(numpy.sum(samples * samples))
    if power == 0:
        return 0.0
    phase = 2 * numpy.pi * frequency * numpy.arange(len(samples)) / rate
    at = abs(numpy.sum(samples * numpy.exp(-1j * phase))) ** 2
    return 2 * at / (len(samples) * power)


def speaker_tail(path, seconds):
    """The last `seconds` of what the stand-in speaker played into `path`
    (16-bit mono at 16 kHz, growing as it plays), as floats."""
    import numpy
    with open(path, "rb") as f:
        data = f.read()[44:]
    samples = numpy.frombuffer(data[:len(data) // 2 * 2], dtype="<i2").astype(
        numpy.float64) / 32768
    return samples[-int(seconds * 16000):]


# The audio-conference widget docked in a meeting's control panel: its box,
# its microphone's label while on and while muted.
AUDIO_WIDGET = "Audio conference"
WIDGET_MICROPHONE_ON = "Microphone"
WIDGET_MICROPHONE_MUTED = "Microphone\\nMuted"


def audio_widget_labels(instance):
    """{label: value} of the audio-conference widget docked in the
    instance's panel as the panel printed it last."""
    instance.printed(wait=0)
    labels = {}
    for line in docked_lines(instance, AUDIO_WIDGET):
        key, _, value = line.partition(": ")
        labels[key] = value
    return labels


def audio_widget_level(instance, meter):
    """The percent on the audio widget's meter `meter` ("Speaker level",
    "Microphone level") as the instance's panel shows it now; -1 while the
    widget shows no such meter."""
    found = re.fullmatch(r"(\d+)%", audio_widget_labels(instance).get(meter, ""))
    return int(found.group(1)) if found else -1


def allow_right(organiser, names, entry):
    """The organiser gives each participant of `names` a right from its
    participant list by the row menu's `entry` ("Allow audio", "Allow
    video")."""
    for name in names:
        wait_for(lambda: organiser.printed(wait=0) is not None and any(
                 line == "Menu item %s: %s: %s: Actions" % (name, entry, name)
                 for line in docked_lines(organiser, "Participants")),
                 "%s's participant list to offer %s %s" % (organiser.name, name, entry),
                 lambda: "\n".join(docked_lines(organiser, "Participants")), seconds=30)
        organiser.send("press Participants %s: %s" % (name, entry))


def allow_audio(organiser, names):
    """The organiser lets each participant of `names` speak from its
    participant list (a spectator's panel offers the audio widget then)."""
    allow_right(organiser, names, "Allow audio")


def open_panel_audio(instance):
    """Presses the Audio button of the instance's meeting panel once the
    panel offers it, and waits for the audio widget to show its speaker's
    meter (the widget expanded, its meters ticking)."""
    wait_for(lambda: instance.printed(wait=0) is not None and "[Audio]" in (
        instance.windows.latest(PANEL_WINDOW) or {}).get("Buttons", ""),
        "%s's panel to offer its audio widget" % instance.name,
        lambda: str(instance.windows.latest(PANEL_WINDOW)), seconds=60)
    instance.send("press %s Audio" % PANEL_WINDOW)
    wait_for(lambda: audio_widget_level(instance, "Speaker level") >= 0,
             "%s's audio widget to show its speaker's meter" % instance.name,
             lambda: str(audio_widget_labels(instance)), seconds=30)


def widget_microphone(instance, on):
    """The person presses the microphone of the instance's audio widget,
    which switches it on (`on`) or mutes it again."""
    expected = WIDGET_MICROPHONE_ON if on else WIDGET_MICROPHONE_MUTED
    instance.send("press %s Microphone" % AUDIO_WIDGET)
    wait_for(lambda: audio_widget_labels(instance).get("Microphone") == expected,
             "%s's audio widget to say its microphone is %s" % (
                 instance.name, "on" if on else "muted"),
             lambda: str(audio_widget_labels(instance)), seconds=30)


def scenario_meeting_voice(servers, a, b):
    """A hosts a meeting from its Meeting window and B joins it (the meeting
    step's way); B runs with real windows on an X server. A lets B speak
    from its participant list and both open the audio widget of their
    panel. A's stand-in microphone plays its 440 Hz tone. A switches its
    widget's microphone on: A's "Microphone level" meter rises, B's speaker
    (its stand-in's recording, read as it grows) plays 440 Hz while B's
    "Speaker level" meter rises above 0, and B's panel, grabbed at two
    moments, shows the level moving and passes the gallery's checks. A
    mutes it again: B's meter falls back to 0 and B's speaker is silent."""
    import numpy
    details = lambda: both_logs(a, b)
    recording = os.path.join(b.home, "tmp", "speaker.wav")
    meeting_id = host_and_join(servers, a, b)
    allow_audio(a, [USER_NAMES["B"]])
    for instance in (a, b):
        open_panel_audio(instance)
    if audio_widget_level(b, "Speaker level") != 0:
        fail("B's speaker meter shows %d%% before anyone speaks\n%s" % (
            audio_widget_level(b, "Speaker level"), details()))
    if not os.path.exists(recording):
        fail("B's stand-in speaker writes no recording at %s\n%s" % (recording, details()))

    widget_microphone(a, True)
    wait_for(lambda: audio_widget_level(a, "Microphone level") > 0,
             "A's microphone meter to show its tone", lambda: "%s\n%s" % (
                 audio_widget_labels(a), details()), seconds=30)
    levels = []
    wait_for(lambda: levels.append(audio_widget_level(b, "Speaker level")) or levels[-1] > 0,
             "B's speaker meter to rise", lambda: "%s\n%s" % (levels[-20:], details()),
             seconds=60)
    # B's panel as the level rose, and again a while later.
    gallery = Gallery(os.environ.get("KL_E2E_KEEP"))
    shown = [audio_widget_level(b, "Speaker level")]
    gallery.grab(b, PANEL_WINDOW, "meeting-voice-first")
    # A second of A's voice at B's speaker.
    time.sleep(1.5)
    heard = speaker_tail(recording, 1.0)
    share = tone_share(heard, 440)
    spectrum = numpy.abs(numpy.fft.rfft(heard))
    peak = float(numpy.argmax(spectrum)) * 16000 / len(heard) if len(heard) else 0.0
    print("A's voice at B: level %d %%, strongest at %.0f Hz, 440 Hz share %.2f" % (
        levels[-1], peak, share))
    # The voice path (gate, preprocessor, codec) shapes the tone, but it
    # stays the strongest and most of the sound.
    if abs(peak - 440) > 10 or share < 0.5:
        fail("B's speaker does not play A's 440 Hz tone (strongest at %.0f Hz, share %.2f)\n%s"
             % (peak, share, details()))
    moving = []
    wait_for(lambda: moving.append(audio_widget_level(b, "Speaker level")) or (
        moving[-1] > 0 and moving[-1] != shown[0]), "B's speaker meter to move",
        lambda: "%s\n%s" % (moving[-20:], details()), seconds=10)
    shown.append(moving[-1])
    gallery.grab(b, PANEL_WINDOW, "meeting-voice-second")
    print("B's panel showed the played level at %s" % shown)
    if gallery.findings and os.environ.get("KL_GALLERY_CHECKS") != "report":
        fail("the pictures of B's panel:\n  " + "\n  ".join(gallery.findings))

    widget_microphone(a, False)
    wait_for(lambda: audio_widget_level(b, "Speaker level") == 0,
             "B's speaker meter to fall to 0", details, seconds=30)
    time.sleep(1.0)
    tail = speaker_tail(recording, 0.8)
    loudest = float(numpy.max(numpy.abs(tail))) if len(tail) else 0.0
    if loudest > 0.01:
        fail("B's speaker still plays after A muted its microphone (peak %.3f)\n%s" % (
            loudest, details()))
    close_meeting_panel(a, "End meeting")
    meeting_line(b, lambda line: line == "Meeting %s ended" % meeting_id, "to say the meeting ended")


scenario_meeting_voice.b_user_settings = lambda home: {
    "MultiMedia\\StandInSpeakerRecording": os.path.join(home, "tmp", "speaker.wav")}


# Each meeting participant's stand-in microphone in the media step: A's and
# C's tones, B silent.
MEDIA_TONES = {"A": 440, "B": 0, "C": 660}
# The lowest level (amplitude, of 1 at full scale; the microphones play at
# 0.5) at which a partner's tone counts as heard, and the highest at which
# an own tone or a partner that is gone still counts as not heard. What
# the voice path plays of a partner's steady tone starts near 0.13 and
# settles near 0.021 within two seconds (the sender's noise suppression
# takes a steady tone for noise); what it leaves of a tone no one sends,
# over a second, stays below 0.0005.
HEARD_LEVEL, NOT_HEARD_LEVEL = 0.01, 0.002
# The seconds a speaker may still play of a channel its mixer dropped: the
# playback buffer's target (40 ms) and a block, with room to spare.
DROPPED_CHANNEL_TAIL = 0.2
# How far the level of a tone at one listener may lie from its level at
# another, as a factor: both hear the same sender's stream.
SAME_LEVEL_FACTOR = 1.5


def speaker_recording(home):
    """Where an instance's stand-in speaker writes what it plays."""
    return os.path.join(home, "tmp", "speaker.wav")


def media_user_settings(name):
    """The user settings of the participant `name` in the media step, a
    function of its home: its microphone's tone and its speaker's
    recording; its camera sends the low quality (320 x 240), which keeps
    three instances' encoders and decoders within two cores. The organiser
    does not show its screen by itself: the media step hears and watches the
    meeting, it presents nothing."""
    return lambda home: {
        "AccessControl\\AC_Pres_Autostart": 0,
        "MultiMedia\\RemoteVideoQuality": 2,
        "MultiMedia\\StandInMicrophone": "tone:%d" % MEDIA_TONES[name],
        "MultiMedia\\StandInSpeakerRecording": speaker_recording(home)}


def tone_level(samples, frequency, rate=16000, segment=640):
    """The amplitude of the tone at `frequency` in the samples: Goertzel
    over Hann windows of `segment` samples (40 ms; the window's gain
    undone), their powers averaged. 0.5 for a tone at half of full scale,
    whatever else plays beside it; short windows keep a tone whose phase the
    receiver's jitter buffer broke (frames concealed or dropped) at its
    level, where one window over a second would cancel it out."""
    import numpy
    samples = numpy.asarray(samples, dtype=numpy.float64)
    if len(samples) == 0:
        return 0.0
    segment = min(segment, len(samples))
    blocks = samples[:len(samples) // segment * segment].reshape(-1, segment)
    window = numpy.hanning(segment)
    phase = 2 * numpy.pi * frequency * numpy.arange(segment) / rate
    amplitudes = 2 * numpy.abs(blocks @ (window * numpy.exp(-1j * phase))) / numpy.sum(window)
    return float(numpy.sqrt(numpy.mean(amplitudes ** 2)))


def tone_onset(samples, frequency, level, start=0, width=320, hop=80):
    """The index of the first sample from `start` on at which the tone at
    `frequency` reaches `level`: the middle of the first window of `width`
    samples (hop by hop) that holds it at that level; None if none does."""
    for at in range(start, len(samples) - width + 1, hop):
        if tone_level(samples[at:at + width], frequency) >= level:
            return at + width // 2
    return None


class SpeakerRecordings:
    """The instances' stand-in speaker recordings (16-bit mono WAV at 16 kHz,
    each block written as it plays), and when they grew: a thread looks at
    their lengths every few milliseconds, so that a sample is placed in time
    to within that step, plus the device's block (20 ms) written at once."""

    STEP = 0.005
    RATE = 16000

    def __init__(self, instances):
        self.paths = {instance.name: speaker_recording(instance.home) for instance in instances}
        # By name: (the last look before it grew, the look that saw it, its
        # length in samples then).
        self.grown = {name: [] for name in self.paths}
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._watch, daemon=True)
        self._thread.start()

    def _watch(self):
        looked = {name: time.monotonic() for name in self.paths}
        while not self._stop.is_set():
            for name, path in self.paths.items():
                now = time.monotonic()
                try:
                    length = max(0, (os.path.getsize(path) - 44) // 2)
                except OSError:
                    length = 0
                series = self.grown[name]
                if length and (not series or series[-1][2] != length):
                    series.append((looked[name], now, length))
                looked[name] = now
            self._stop.wait(self.STEP)

    def end(self):
        self._stop.set()
        self._thread.join()

    def samples(self, name):
        """All that `name`'s speaker played so far, as floats."""
        import numpy
        try:
            with open(self.paths[name], "rb") as f:
                data = f.read()[44:]
        except OSError:
            return numpy.zeros(0)
        return numpy.frombuffer(data[:len(data) // 2 * 2], dtype="<i2").astype(
            numpy.float64) / 32768

    def length(self, name):
        """The samples `name`'s speaker played so far."""
        series = self.grown[name]
        return series[-1][2] if series else 0

    def written(self, name, index):
        """(earliest, latest): the monotonic times between which the sample
        `index` of `name`'s recording was written; None before it was."""
        for before, seen, length in list(self.grown[name]):
            if length > index:
                return before, seen
        return None

    def levels(self, name, seconds, frequencies, start=None):
        """{frequency: level} over the last `seconds` of `name`'s recording,
        or over those from the sample `start` on."""
        samples = self.samples(name)
        if start is not None:
            samples = samples[start:]
        samples = samples[-int(seconds * self.RATE):]
        return {frequency: tone_level(samples, frequency) for frequency in frequencies}


def show_levels(levels):
    return ", ".join("%d Hz %.5f" % (frequency, level) for frequency, level in
                     sorted(levels.items()))


def heard_as_expected(recordings, heard, details, seconds=1.0, start=None):
    """Each instance's speaker plays the tones `heard` names for it at
    HEARD_LEVEL or above and the other tones of the step below
    NOT_HEARD_LEVEL; answers the levels measured, by name."""
    tones = sorted(tone for tone in MEDIA_TONES.values() if tone)
    measured = {name: recordings.levels(name, seconds, tones,
                                        None if start is None else start[name])
                for name in heard}
    for name in heard:
        print("%s's speaker: %s" % (name, show_levels(measured[name])))
    for name, expected in heard.items():
        for tone, level in measured[name].items():
            if tone in expected and level < HEARD_LEVEL:
                fail("%s's speaker does not play %d Hz (level %.4f < %.3f; %s)\n%s" % (
                    name, tone, level, HEARD_LEVEL, show_levels(measured[name]), details()))
            if tone not in expected and level >= NOT_HEARD_LEVEL:
                fail("%s's speaker plays %d Hz (level %.4f >= %.3f; %s)\n%s" % (
                    name, tone, level, NOT_HEARD_LEVEL, show_levels(measured[name]),
                    details()))
    return measured


def onset_latency(recordings, pressed, positions, details):
    """The 440 Hz tone's onset in B's and C's recordings after A pressed
    "Microphone" at the monotonic time `pressed` (their lengths then are
    `positions`), once it played a while: the first window at half the
    steady level it reached. Printed, with the span within which the
    recording places it."""
    def steady(name):
        return recordings.length(name) - positions[name] >= 1.5 * recordings.RATE and \
            recordings.levels(name, 0.5, (440,))[440] >= HEARD_LEVEL
    wait_for(lambda: steady("B") and steady("C"), "A's tone at B's and C's speakers",
             lambda: "%s\n%s" % ({name: show_levels(recordings.levels(name, 0.5, (440,)))
                                  for name in ("B", "C")}, details()), seconds=30)
    for name in ("B", "C"):
        samples = recordings.samples(name)
        level = tone_level(samples[-recordings.RATE // 2:], 440)
        onset = tone_onset(samples, 440, level / 2, start=positions[name])
        at = recordings.written(name, onset) if onset is not None else None
        if at is None:
            fail("no onset of A's tone in %s's recording\n%s" % (name, details()))
        print("A's tone at %s's speaker: onset %.0f ms after A's press (written between %.0f "
              "and %.0f ms; to within %.0f ms and a 20 ms block)" % (
                  name, (at[1] - pressed) * 1000, (at[0] - pressed) * 1000,
                  (at[1] - pressed) * 1000, (at[1] - at[0]) * 1000))


# Each instance's stand-in camera turns its colour bars by its own label, so
# that a partner's picture shows whose camera it is.
CAMERA_LABELS = {"A": 1, "B": 2, "C": 3}
# A partner's picture against the pattern of the frame it shows, on the
# luma plane that the camera captured and Theora carried (the tile's
# scaling and the codec keep it well above this). The pattern is reduced to
# the tile by the mean of the area each tile pixel covers, and both are
# blurred by a tile pixel before they are compared: the pattern's edges are
# one source pixel sharp, and sound filters (a box, a triangle, Lanczos)
# place them apart by a fraction of a pixel, which alone costs them up to
# 6 dB against one another; a picture that is sheared (a wrong row step),
# mirrored, shifted by two pixels, of swapped channels or that skips
# source pixels stays below the floor all the same.
VIDEO_LUMA_PSNR_FLOOR = 30.0
VIDEO_COMPARED_BLUR = 1.0


def own_tile(instance):
    """The own camera's tile line of the video widget docked in the
    instance's panel as it printed it last ("camera on", "camera off"), or
    None while it shows none."""
    for line in docked_lines(instance, "Video"):
        found = re.match(r"Tile %s: (camera (?:on|off))" % re.escape(USER_NAMES[instance.name]),
                         line)
        if found:
            return found.group(1)
    return None


def widget_camera(instance, on):
    """The person presses Camera in the instance's video widget once it
    offers it (sending video allowed, a camera there) and waits for the own
    tile to say its camera is on (`on`) or off."""
    wanted = "camera on" if on else "camera off"
    wait_for(lambda: instance.printed(wait=0) is not None and any(
             line.startswith("Button Camera:") and "unavailable" not in line
             for line in docked_lines(instance, "Video")),
             "%s's video widget to offer its Camera" % instance.name,
             lambda: "\n".join(docked_lines(instance, "Video")), seconds=30)
    instance.send("press Video Camera")
    wait_for(lambda: instance.printed(wait=0) is not None and own_tile(instance) == wanted,
             "%s's own tile to say %s" % (instance.name, wanted),
             lambda: "\n".join(docked_lines(instance, "Video")), seconds=30)


def camera_on(instance):
    widget_camera(instance, True)


def open_panel_video(instance):
    """Waits for the instance's meeting panel to offer its video widget (a
    spectator's once it may send video), presses the panel's Video button
    unless the widget shows expanded already, and waits for the video
    section to be expanded."""
    def expanded(start=0):
        return any(h and "collapsed" not in h for name, h in panel_sections(instance, start)
                   if name == "Video")

    wait_for(lambda: instance.printed(wait=0) is not None and (expanded() or "[Video]" in (
        instance.windows.latest(PANEL_WINDOW) or {}).get("Buttons", "")),
        "%s's panel to offer its video widget" % instance.name,
        lambda: str(instance.windows.latest(PANEL_WINDOW)), seconds=60)
    if expanded():
        return
    start = len(instance.lines.seen)
    instance.send("press %s Video" % PANEL_WINDOW)
    header = []
    wait_for(lambda: instance.printed(wait=0) is not None and header.append(
        [h for name, h in panel_sections(instance, start) if name == "Video"]) or
        any(h and "collapsed" not in h for h in header[-1]),
        "%s's panel to open its video section" % instance.name,
        lambda: "headers: %s" % header[-1:])


def video_tiles(instance):
    """The names of the partners' tiles whose camera is on, as the video
    widget docked in the instance's panel printed them last."""
    own = USER_NAMES[instance.name]
    names = []
    for line in docked_lines(instance, "Video"):
        found = re.match(r"Tile (.+?): camera on", line)
        if found and found.group(1) != own:
            names.append(found.group(1))
    return sorted(set(names))


def video_picture(gallery, instance, tile, name):
    """The picture of the partner's tile `tile` as its video layer shows it
    (RGB): the verb snapshot writes the tile named after the file."""
    import numpy
    from PIL import Image
    folder = os.path.join(instance.home, "tmp", "tiles", name)
    os.makedirs(folder)
    owner = os.stat(instance.home)
    for made in (os.path.dirname(folder), folder):
        os.chown(made, owner.st_uid, owner.st_gid)
    picture = os.path.join(folder, tile + ".png")
    instance.send("snapshot Video %s" % picture)
    wait_for(lambda: os.path.exists(picture), "%s's picture of the tile %s" % (instance.name, tile),
             lambda: instance.printed(wait=0)[-3000:], seconds=30)
    # The file is whole once the picture reads.
    rgb = None
    for _ in range(50):
        try:
            rgb = numpy.asarray(Image.open(picture).convert("RGB"))
            break
        except (OSError, SyntaxError):
            time.sleep(0.1)
    if rgb is None:
        fail("%s's picture of the tile %s does not read" % (instance.name, tile))
    if gallery.folder:
        shutil.copy(picture, os.path.join(gallery.folder, name + ".png"))
    return rgb


def tile_frame_size(instance):
    """The size of the pictures the video widget shows large, as its video
    line prints it; the stand-in camera's 320 x 240 without one."""
    for line in docked_lines(instance, "Video"):
        found = re.match(r"Video: (\d+)x(\d+) drawn", line)
        if found:
            return int(found.group(1)), int(found.group(2))
    return 320, 240


def whose_picture(rgb, labels, frame_size):
    """(frame counter, label, luma PSNR) of the best matching camera, or
    (None, None, 0) when no counter is readable. The tile shows the frame
    scaled to its size: the counter is read from the picture brought back
    to the frame's size, and the luma compared with the camera's pattern
    brought down to the tile's."""
    import numpy
    from PIL import Image, ImageFilter
    import camera_pattern
    width, height = frame_size
    counter = camera_pattern.read_counter(
        numpy.asarray(Image.fromarray(rgb).resize((width, height), Image.BILINEAR)))
    if counter is None:
        return None, None, 0.0
    shown_size = (rgb.shape[1], rgb.shape[0])
    weights = numpy.array([0.299, 0.587, 0.114])

    def luma(picture):
        blurred = Image.fromarray(numpy.ascontiguousarray(picture[:, :, :3])).filter(
            ImageFilter.GaussianBlur(VIDEO_COMPARED_BLUR))
        return numpy.asarray(blurred).astype(numpy.float64) @ weights

    scored = [(camera_pattern.psnr(luma(rgb), luma(numpy.asarray(Image.fromarray(
        camera_pattern.pattern_rgb(counter, width, height, label)).resize(
            shown_size, Image.BOX)))), label) for label in labels]
    best = max(scored)
    return counter, best[1], best[0]


def check_partner_video(everyone, details):
    """Each instance's video widget shows one tile per partner with its
    camera on, each the partner's own pattern within the PSNR floor, with
    its frame counter rising between two pictures; prints the frame rates
    seen. Returns the tiles' names by (instance name, partner name)."""
    gallery = Gallery(os.environ.get("KL_GALLERY_OUT"))
    whose = {label: name for name, label in CAMERA_LABELS.items()}
    titles = {}
    for instance in everyone:
        instance.lines.wait_for(
            lambda _line, i=instance: len(video_tiles(i)) >= len(everyone) - 1,
            "%s's video tiles of its partners" % instance.name, 60)
    # The encoders settle on their rate after their first adaptation.
    time.sleep(2.0)
    # The instances are checked side by side: they are apart, and the
    # meeting's media cost every second it runs. Each one's lines are
    # printed after all, in the instances' order.
    printed = {instance.name: [] for instance in everyone}

    def check_instance(instance):
        instance.printed(wait=0)
        expected = sorted(CAMERA_LABELS[other.name] for other in everyone if other is not instance)
        seen = []
        for title in video_tiles(instance):
            name = "meeting-media-%s-%s" % (instance.name, title.replace(" ", "-").lower())
            pictures, started = [], time.monotonic()
            # Pictures as fast as the window can be grabbed, for a second and
            # until the counter moved: a sender whose watchers lag behind
            # (a loaded machine) thins its frames down to one in 13, and sends
            # none while every watcher's acknowledgements are more than ten
            # seconds late, until they come again.
            while time.monotonic() - started < 1.0 or len(set(
                    p[1] for p in pictures if p[1] is not None)) < 2:
                if time.monotonic() - started > 45:
                    break
                counter, label, quality = whose_picture(video_picture(
                    gallery, instance, title, "%s-%d" % (name, len(pictures))), expected,
                    tile_frame_size(instance))
                pictures.append((time.monotonic(), counter, label, quality))
            counters = [counter for _, counter, _, _ in pictures if counter is not None]
            distinct = sorted(set(counters))
            labels = set(label for _, counter, label, _ in pictures if counter is not None)
            worst = min(quality for _, counter, _, quality in pictures if counter is not None) \
                if counters else 0.0
            # The counter numbers the sender's captured frames.
            read = [p for p in pictures if p[1] is not None] or [(0.0, 0, None, 0.0)]
            first, last = read[0], read[-1]
            rate = (last[1] - first[1]) / (last[0] - first[0]) if last[0] > first[0] else 0.0
            printed[instance.name].append(
                "%s's %s: camera %s, frames %s to %s (%.1f captured frames/s), luma PSNR "
                ">= %.1f dB" % (instance.name, title, sorted(labels), distinct[:1],
                                distinct[-1:], rate, worst))
            if len(labels) != 1 or len(distinct) < 2 or counters != sorted(counters) or \
                    worst < VIDEO_LUMA_PSNR_FLOOR:
                fail("%s's %s does not show one partner's camera running (labels %s, counters "
                     "%s, worst luma PSNR %.1f dB)\n%s" % (instance.name, title, sorted(labels),
                                                            counters, worst, details()))
            seen.append(labels.pop())
            titles[(instance.name, whose[seen[-1]])] = title
        if sorted(seen) != expected:
            fail("%s shows the cameras %s, not its partners' %s\n%s" % (
                instance.name, sorted(seen), expected, details()))

    try:
        each_side_by_side(check_instance, everyone)
    finally:
        for instance in everyone:
            for line in printed[instance.name]:
                print(line)
    return titles


def camera_off(instance):
    widget_camera(instance, False)


def check_video_rates(a, b, c, titles, details):
    """Once A switched its camera off, its camera logs the frames it encoded
    and B and C, as A's video stops there, the frames of A they decoded,
    each over the span its frames flowed. Prints the rates side by side; B
    must have decoded some. C's figures are its own if it had them before it
    left: a C that lagged behind (a loaded machine) left before A's video
    stopped there, and the step does not wait for it."""
    def figures(instance, pattern):
        found = re.search(pattern, instance.log())
        return found.groups() if found else None

    encoded = r"Camera: encoded frames=(\d+) in (\d+) ms, encoded frames/s=([\d.]+)"

    def decoded_of_a(instance):
        """The frames of A's video the instance logged: its log names the
        participant, whose high word is A's ID."""
        for found in re.finditer(r"Video (-?\d+): decoded frames=(\d+) in (\d+) ms, "
                                 r"decoded frames/s=([\d.]+)", instance.log()):
            if (int(found.group(1)) >> 32) == a.machine_id:
                return found.groups()[1:]
        return None

    wait_for(lambda: figures(a, encoded), "A's camera to log the frames it encoded", details)
    wait_for(lambda: decoded_of_a(b), "B to log the frames of A's video it decoded", details)
    sent, at_b, at_c = figures(a, encoded), decoded_of_a(b), decoded_of_a(c)
    print("A's camera encoded %s frames/s (%s frames in %s ms); B decoded %s frames/s of it "
          "(%s frames in %s ms), C %s" % (
              sent[2], sent[0], sent[1], at_b[2], at_b[0], at_b[1],
              "%s frames/s (%s frames in %s ms)" % (at_c[2], at_c[0], at_c[1]) if at_c else
              "left before A's video stopped there"))
    if int(sent[0]) == 0 or int(at_b[0]) == 0:
        fail("A's camera encoded %s frames, of which B decoded %s\n%s" % (sent[0], at_b[0],
                                                                         details()))


def each_side_by_side(work, items):
    """Calls `work` with each of `items`, each on a thread of its own, and
    waits for all; fails after all ended when any of them failed (it printed
    why, or its traceback is printed)."""
    failed = []

    def one(item):
        try:
            work(item)
        except SystemExit:
            failed.append(item)
        except BaseException:
            traceback.print_exc()
            failed.append(item)

    workers = [threading.Thread(target=one, args=(item,)) for item in items]
    for worker in workers:
        worker.start()
    for worker in workers:
        worker.join()
    if failed:
        fail("%d of %d failed side by side (above)" % (len(failed), len(items)))


def scenario_meeting_media(servers, a, b, parts=("voice", "video")):
    """A hosts a meeting, B and C join it (the meeting step's way), all three
    with real windows on an X server; then the `parts` of the meeting's
    media, voice and video (the test run runs each in an entry of its own,
    side by side).
    The voice: A's stand-in microphone plays 440 Hz,
    C's 660 Hz, B's is silent, and each one's stand-in speaker writes what
    it plays. A lets B and C speak from its participant list, and each opens
    the audio widget of its panel. All three switch its microphone on: B's
    speaker plays both tones, A's plays C's and C's plays A's, neither its
    own (Goertzel per tone on the growing recordings), each one's "Speaker
    level" meter shows the voice it plays and B's "Microphone level" its
    silence; the onset of A's tone at B and C is printed against the time A
    switched. Each panel is grabbed into the gallery.
    The video: A lets B and C send video from its participant list, and all
    three press "Camera" in their panel's video widget: each one's shows a
    tile per partner with that partner's own pattern (luma PSNR above a
    floor), its frame counter rising. A switches its camera off.
    Then C leaves from its control panel: with the voice, A's tone goes on
    at B, C's is gone; with the video, the frames per second A's camera
    encoded are printed beside those B and C decoded of it, and B must have
    decoded some. A ends the meeting from its control panel and the windows
    show the meeting's end."""
    details = lambda: both_logs(a, b)
    with third_instance(a, environment=lambda home: dict(
            desktop_environment(home, X_SERVER.display),
            KL_STANDIN_CAMERA_LABEL=str(CAMERA_LABELS["C"])),
            user_settings=media_user_settings("C")) as c:
        meeting_id = three_in_meeting(servers, a, b, c)
        everyone = (a, b, c)
        gallery = Gallery(os.environ.get("KL_GALLERY_OUT"))
        recordings = None
        try:
            if "voice" in parts:
                recordings = meeting_voices(everyone, gallery, details)
            if "video" in parts:
                titles = meeting_videos(everyone, gallery, details, "voice" in parts)
            if recordings:
                dropped = 'Participant channel "%s"' % USER_NAMES["C"]
                drops = lambda instance: sum(
                    1 for line in instance.log().splitlines()
                    if dropped in line and line.endswith("Removed from mixer"))
                drops_before = {instance.name: drops(instance) for instance in (a, b)}
            c_leaves(meeting_id, a, c)
            if recordings:
                left = time.monotonic()
                # What was under way when C left plays out first: on a loaded
                # machine the jitter buffers hold the better part of a
                # second, and a starved speaker writes its recording late,
                # so the last second written may still be from before C
                # left. What counts is what each speaker wrote once its
                # mixer dropped C's channel (plus its playback buffer's
                # share).
                after = {}
                for instance in (a, b):
                    wait_for(lambda instance=instance: drops(instance) >
                             drops_before[instance.name],
                             "%s's mixer to drop C's voice" % instance.name, details, seconds=20)
                    after[instance.name] = (recordings.length(instance.name) +
                                            int(DROPPED_CHANNEL_TAIL * recordings.RATE))
                wait_for(lambda: all(recordings.length(name) >= start + recordings.RATE
                                     for name, start in after.items()),
                         "A's and B's speakers to play a second after they dropped C", details,
                         seconds=20)
                # B's mixer lost a partner: on a starved machine its jitter
                # buffer conceals for a while before A's stream plays whole
                # again.
                a_tone = MEDIA_TONES["A"]
                b_levels = []
                wait_for(lambda: b_levels.append(recordings.levels("B", 1.0, (a_tone,))[a_tone])
                         or b_levels[-1] >= HEARD_LEVEL,
                         "A's tone to play on at B's speaker after C left",
                         lambda: "%s\n%s" % (b_levels[-5:], details()), seconds=10)
                print("after C left (dropped by A's and B's mixers, A's tone whole at B after "
                      "%.1f s):" % (time.monotonic() - left))
                heard_as_expected(recordings, {"A": (), "B": (440,)}, details, start=after)
            if "video" in parts:
                check_video_rates(a, b, c, titles, details)
        finally:
            if recordings:
                recordings.end()
        close_meeting_panel(a, "End meeting")
        for instance in (a, b, c):
            meeting_line(instance, lambda line: line == "Meeting %s ended" % meeting_id,
                         "to say the meeting ended")


def meeting_voices(everyone, gallery, details):
    """The voice of the meeting-media step: everyone's voice at everyone
    else's speaker, the meters, and the panels grabbed. Answers the
    speakers' recordings, still growing."""
    a, b, c = everyone
    allow_audio(a, [USER_NAMES["B"], USER_NAMES["C"]])
    # Each one opens its own panel's audio widget; they are apart.
    each_side_by_side(open_panel_audio, everyone)
    for instance in everyone:
        if not os.path.exists(speaker_recording(instance.home)):
            fail("%s's stand-in speaker writes no recording\n%s" % (instance.name, details()))
    recordings = SpeakerRecordings(everyone)
    try:
        wait_for(lambda: all(recordings.length(i.name) for i in everyone),
                 "the three speakers to play", details, seconds=30)
        positions = {i.name: recordings.length(i.name) for i in everyone}
        pressed = time.monotonic()
        widget_microphone(a, True)
        onset_latency(recordings, pressed, positions, details)
        each_side_by_side(lambda instance: widget_microphone(instance, True), (c, b))
        wait_for(lambda: all(audio_widget_level(i, "Speaker level") > 0 for i in everyone),
                 "the speaker meters to show the voices played", lambda: "%s\n%s" % (
                     {i.name: audio_widget_labels(i) for i in everyone}, details()),
                 seconds=30)
        # Everyone's voice at everyone's speaker, once the last tone turned
        # on has settled at its level: on a starved machine a jitter
        # buffer conceals and ramps up for seconds before its stream
        # plays whole. Settled: heard over every last second for a second
        # and a half on end.
        expected = {"A": (660,), "B": (440, 660), "C": (440,)}
        settling = []
        heard_since = []

        def settled():
            settling.append({name: recordings.levels(name, 1.0, tones)
                             for name, tones in expected.items()})
            if not all(level >= HEARD_LEVEL for levels in settling[-1].values()
                       for level in levels.values()):
                heard_since.clear()
                return False
            heard_since[:] = heard_since or [time.monotonic()]
            return time.monotonic() - heard_since[0] >= 1.5

        wait_for(settled, "everyone's partners' tones to settle at their level",
                 lambda: "%s\n%s" % (settling[-3:], details()), seconds=30)
        heard = heard_as_expected(recordings, expected, details)
        # B's silent microphone shows as silence on its meter.
        silent = audio_widget_level(b, "Microphone level")
        if silent != 0:
            fail("B's silent microphone shows at %d%% on its meter\n%s" % (silent, details()))
        # B hears each tone mixed with the other at the level the tone's
        # other listener hears it alone.
        for tone, alone in ((440, "C"), (660, "A")):
            factor = heard["B"][tone] / heard[alone][tone]
            if not 1 / SAME_LEVEL_FACTOR <= factor <= SAME_LEVEL_FACTOR:
                fail("B plays %d Hz at %.5f, %s at %.5f\n%s" % (
                    tone, heard["B"][tone], alone, heard[alone][tone], details()))
        # Each one's panel, grabbed side by side: each picture is its own
        # instance's.
        each_side_by_side(lambda instance: gallery.grab(
            instance, PANEL_WINDOW, "meeting-media-%s" % instance.name), everyone)
        if gallery.findings and os.environ.get("KL_GALLERY_CHECKS") != "report":
            fail("the pictures of the meeting panels:\n  " + "\n  ".join(gallery.findings))
    except BaseException:
        recordings.end()
        raise
    return recordings


def meeting_videos(everyone, gallery, details, with_voice):
    """The video of the meeting-media step: everyone's camera in everyone
    else's video tiles, A's panel with them and its audio widget grabbed
    (the voice, `with_voice`, opened the widget already), and A's camera
    off.
    Answers the tiles' names by (instance name, partner name)."""
    a = everyone[0]
    # A lets B and C send video from its participant list; each opens its
    # panel's video widget (collapsed when the panel started with it) and
    # switches its camera on there.
    allow_right(a, [USER_NAMES["B"], USER_NAMES["C"]], "Allow video")
    each_side_by_side(open_panel_video, everyone)
    each_side_by_side(camera_on, everyone)
    titles = check_partner_video(everyone, details)
    # A's panel in the meeting with the video open: the partners' tiles at
    # the panel's width. Its boxes are arranged for the screen's visible
    # frame, which leaves room for the window's menu bar: the whole panel
    # fits on the screen and nothing of it scrolls or is cut off, with the
    # audio widget open as well, as the voice leaves it (opened here with
    # its microphone muted when the voice did not run).
    if not with_voice:
        open_panel_audio(a)
        wait_for(lambda: audio_widget_labels(a).get("Microphone") == WIDGET_MICROPHONE_MUTED,
                 "A's audio widget to show its microphone muted",
                 lambda: "%s\n%s" % (audio_widget_labels(a), details()), seconds=10)
    gallery.grab(a, PANEL_WINDOW, "meeting-video-A", resizable=False)
    if gallery.findings and os.environ.get("KL_GALLERY_CHECKS") == "report":
        print("the pictures of the meeting panels fail their checks:\n  " +
              "\n  ".join(gallery.findings))
    elif gallery.findings:
        fail("the picture of A's panel with the video:\n  " + "\n  ".join(gallery.findings))
    # A's camera goes off now so that every count of its frames spans the
    # same frames; a watcher that lags behind (a loaded machine) logs its
    # count once it decoded them, while C leaves.
    camera_off(a)
    return titles


def meeting_media_step(part):
    """The meeting-media step with its voice or its video alone."""
    def step(servers, a, b):
        scenario_meeting_media(servers, a, b, (part,))
    step.a_user_settings = media_user_settings("A")
    step.b_user_settings = media_user_settings("B")
    step.end_side_by_side = True
    return step


scenario_meeting_media_voice = meeting_media_step("voice")
scenario_meeting_media_video = meeting_media_step("video")
scenario_meeting_media.a_user_settings = media_user_settings("A")
scenario_meeting_media.b_user_settings = media_user_settings("B")
# The meeting-media steps, whose instances draw real windows on an X server
# and show each one's stand-in camera with a label of its own.
MEDIA_STEPS = (scenario_meeting_media, scenario_meeting_media_voice,
               scenario_meeting_media_video)


def instance_cost(instance):
    """(CPU seconds, times a thread went to sleep, resident kB) of the
    instance's processes so far."""
    ticks = os.sysconf("SC_CLK_TCK")
    cpu, sleeps, resident = 0.0, 0, 0
    for pid in instance.processes():
        try:
            with open("/proc/%d/stat" % pid) as f:
                fields = f.read().rsplit(")", 1)[1].split()
            cpu += (int(fields[11]) + int(fields[12])) / ticks
            for task in os.listdir("/proc/%d/task" % pid):
                with open("/proc/%d/task/%s/status" % (pid, task)) as f:
                    sleeps += sum(int(line.split()[1]) for line in f
                                  if line.startswith("voluntary_ctxt_switches"))
            with open("/proc/%d/status" % pid) as f:
                resident += sum(int(line.split()[1]) for line in f if line.startswith("VmRSS"))
        except (OSError, IndexError, ValueError):
            pass  # a process that ended meanwhile
    return cpu, sleeps, resident


def print_meeting_cost(everyone, what, seconds):
    """Prints each instance's share of a core, wakeups a second and RSS over
    the next `seconds` (a measurement, not a wait for an event)."""
    before = {i.name: (time.monotonic(), instance_cost(i)) for i in everyone}
    time.sleep(seconds)
    for instance in everyone:
        start, (cpu, sleeps, _) = before[instance.name]
        spent = time.monotonic() - start
        now_cpu, now_sleeps, resident = instance_cost(instance)
        print("meeting cost, %s, %s: %.1f %% of a core, %.0f wakeups/s, RSS %.1f MB" % (
            what, instance.name, 100 * (now_cpu - cpu) / spent, (now_sleeps - sleeps) / spent,
            resident / 1024))


def scenario_meeting_cost(servers, a, b):
    """Not a test: the benchmark of a three-party meeting's cost per
    instance (bench/e2e/meeting_cost.py). All three with real windows and
    the stand-in devices, as in the meeting-media step: each one's CPU
    share, wakeups and RSS with voice alone, then with voice and video, and
    the RSS of a longer meeting with both after its first minute and at its
    end (KL_MEETING_COST_SECONDS a measurement, 20; KL_MEETING_COST_MINUTES
    the meeting with video, 2)."""
    seconds = float(os.environ.get("KL_MEETING_COST_SECONDS", "20"))
    minutes = float(os.environ.get("KL_MEETING_COST_MINUTES", "2"))
    details = lambda: both_logs(a, b)
    with third_instance(a, environment=lambda home: dict(
            desktop_environment(home, X_SERVER.display),
            KL_STANDIN_CAMERA_LABEL=str(CAMERA_LABELS["C"])),
            user_settings=media_user_settings("C")) as c:
        meeting_id = three_in_meeting(servers, a, b, c)
        everyone = (a, b, c)
        print_meeting_cost(everyone, "idle meeting", seconds)
        allow_audio(a, [USER_NAMES["B"], USER_NAMES["C"]])
        for instance in everyone:
            open_panel_audio(instance)
        for instance in everyone:
            widget_microphone(instance, True)
        wait_for(lambda: all(audio_widget_level(i, "Speaker level") > 0 for i in everyone),
                 "the speaker meters to show the voices played", details, seconds=30)
        print_meeting_cost(everyone, "voice", seconds)
        allow_right(a, [USER_NAMES["B"], USER_NAMES["C"]], "Allow video")
        for instance in everyone:
            open_panel_video(instance)
        for instance in everyone:
            camera_on(instance)
        for instance in everyone:
            instance.lines.wait_for(
                lambda _line, i=instance: len(video_tiles(i)) >= len(everyone) - 1,
                "%s's video tiles of its partners" % instance.name, 60)
        started = time.monotonic()
        print_meeting_cost(everyone, "voice and video", seconds)
        time.sleep(max(0.0, 60 - (time.monotonic() - started)))
        first = {i.name: instance_cost(i)[2] for i in everyone}
        time.sleep(max(0.0, minutes * 60 - (time.monotonic() - started)))
        for instance in everyone:
            resident = instance_cost(instance)[2]
            print("meeting cost, RSS of %s after the first minute with video: %.1f MB, after "
                  "%g minutes: %.1f MB (%+.2f MB)" % (
                      instance.name, first[instance.name] / 1024, minutes, resident / 1024,
                      (resident - first[instance.name]) / 1024))
        close_meeting_panel(a, "End meeting")
        for instance in everyone:
            meeting_line(instance, lambda line: line == "Meeting %s ended" % meeting_id,
                         "to say the meeting ended")


scenario_meeting_cost.a_user_settings = media_user_settings("A")
scenario_meeting_cost.b_user_settings = media_user_settings("B")


# The tone of A's stand-in computer sound in the computer-sound step (not
# one of the meeting's microphone tones).
COMPUTER_SOUND_TONE = 523
COMPUTER_SOUND_ENTRY = "Computer sound"
# The level (amplitude, 1 at full scale) from which the tone counts as
# heard, and below which it counts as gone: the stand-in plays it at 0.5,
# and the remote-audio path passes a steady tone at about that level.
COMPUTER_SOUND_HEARD, COMPUTER_SOUND_GONE = 0.1, 0.002
# How long B's output may stand still before it counts as stopped, and how
# long the tone may play on after B switched it off (what its jitter
# buffer held, on a loaded machine), in seconds.
OUTPUT_STOPPED, TONE_PLAYS_OUT = 2.0, 3.0


def output_recording(home):
    """Where an instance's stand-in output queues write what they play."""
    return os.path.join(home, "tmp", "output.wav")


class OutputRecording:
    """What an instance's stand-in output queues played (16-bit WAV at
    48 kHz, in the queue's channels, written as it plays), and when it grew:
    a thread looks at its length every few milliseconds, so that a sample is
    placed in time to within that step plus the block the queue writes at
    once."""

    STEP = 0.005
    RATE = 48000

    def __init__(self, path):
        self.path = path
        # (the last look before it grew, the look that saw it, its length in
        # frames then)
        self.grown = []
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._watch, daemon=True)
        self._thread.start()

    def _channels(self):
        """The channels the header names; 0 before there is one."""
        try:
            with open(self.path, "rb") as f:
                header = f.read(44)
        except OSError:
            return 0
        return int.from_bytes(header[22:24], "little") if len(header) == 44 else 0

    def _frames(self):
        channels = self._channels()
        try:
            return max(0, (os.path.getsize(self.path) - 44) // (2 * channels)) if channels else 0
        except OSError:
            return 0

    def _watch(self):
        looked = time.monotonic()
        while not self._stop.is_set():
            now = time.monotonic()
            length = self._frames()
            if length and (not self.grown or self.grown[-1][2] != length):
                self.grown.append((looked, now, length))
            looked = now
            self._stop.wait(self.STEP)

    def end(self):
        self._stop.set()
        self._thread.join()

    def length(self):
        """The frames played so far."""
        return self.grown[-1][2] if self.grown else 0

    def samples(self, start=0):
        """The frames from `start` on, their channels mixed, as floats."""
        import numpy
        channels = self._channels()
        if not channels:
            return numpy.zeros(0)
        with open(self.path, "rb") as f:
            f.seek(44 + start * 2 * channels)
            data = f.read()
        frames = len(data) // (2 * channels)
        pcm = numpy.frombuffer(data[:frames * 2 * channels], dtype="<i2")
        return pcm.astype(numpy.float64).reshape(-1, channels).mean(axis=1) / 32768

    def written(self, index):
        """(earliest, latest) monotonic times between which the frame `index`
        was written; None before it was."""
        for before, seen, length in list(self.grown):
            if length > index:
                return before, seen
        return None

    def onset(self, start, level, width=1920, hop=480):
        """The first frame from `start` on at which the computer-sound tone
        reaches `level`: the middle of the first window of `width` frames
        (40 ms, hop by hop) that holds it at that level; None if none does."""
        samples = self.samples(start)
        for at in range(0, len(samples) - width + 1, hop):
            if tone_level(samples[at:at + width], COMPUTER_SOUND_TONE, rate=self.RATE,
                          segment=width) >= level:
                return start + at + width // 2
        return None

    def end_of_tone(self, start, width=1920):
        """The frame after the last window of `width` frames (40 ms, hop by
        hop) from `start` on that holds the computer-sound tone at the level
        of a tone heard; None when none does."""
        samples = self.samples(start)
        ended = None
        for at in range(0, len(samples) - width + 1, width):
            if tone_level(samples[at:at + width], COMPUTER_SOUND_TONE, rate=self.RATE,
                          segment=width) >= COMPUTER_SOUND_HEARD:
                ended = start + at + width
        return ended

    def level(self, start, seconds=None):
        """The level of the computer-sound tone in the frames from `start` on
        (the last `seconds` of them when given)."""
        samples = self.samples(start)
        if seconds is not None:
            samples = samples[-int(seconds * self.RATE):]
        return tone_level(samples, COMPUTER_SOUND_TONE, rate=self.RATE, segment=1920)


def computer_sound_entry(b):
    """(window title, the notes of the "Computer sound" entry of its "Audio
    and video" menu: "" for an entry that is off and can be chosen) as B's
    remote-control window printed them last; (title, None) without it."""
    b.printed(wait=0)
    title, labels = remote_screen_window(b)
    menu = (labels or {}).get("Menu Audio and video", "")
    found = re.search(r"\[%s(?: \(([^)]*)\))?\]" % COMPUTER_SOUND_ENTRY, menu)
    return title, (found.group(1) or "") if found else None


def scenario_computer_sound(servers, a, b):
    """In the support session B chooses "Computer sound" in the "Audio and
    video" menu of its remote-control window: the tone of A's stand-in
    computer sound plays from B's stand-in output (Goertzel on the growing
    recording, well above a floor) and the time from the choice to the
    tone's onset is printed; A's sender logs B's subscription. B chooses it
    again: A's sender logs that B left and the tone is gone from what B
    plays after that. A third choice brings it back."""
    scenario_login(servers, a, b)
    details = lambda: both_logs(a, b)
    shown = []

    def entry_is(notes):
        shown[:] = [computer_sound_entry(b)]
        return shown[0][1] == notes
    wait_for(lambda: entry_is(""), "B's %r entry to be there to choose" % COMPUTER_SOUND_ENTRY,
             lambda: "the entry: %s\n%s" % (shown, details()))
    recording = OutputRecording(output_recording(b.home))

    def switched_on(which):
        """B chooses the entry, which turns on; A's tone plays at B's output
        at its level; prints the onset after the choice."""
        a_from = len(a.log())
        start = recording.length()
        chosen = time.monotonic()
        choose_in_remote_window(b, "Audio and video > " + COMPUTER_SOUND_ENTRY, details)
        wait_for(lambda: entry_is("on"), "B's %r entry to be on" % COMPUTER_SOUND_ENTRY,
                 lambda: "the entry: %s\n%s" % (shown, details()))
        wait_for(lambda: "RA: New remote audio data subscriber added" in a.log()[a_from:],
                 "A's remote-audio sender to take B's subscription", details)
        onset = []

        def tone_heard():
            at = recording.onset(start, COMPUTER_SOUND_HEARD)
            onset[:] = [at]
            return at is not None and recording.written(at) is not None
        wait_for(tone_heard, "A's computer sound (%d Hz) to play at B" % COMPUTER_SOUND_TONE,
                 lambda: "B's output: %d frames, level %.4f\n%s" % (
                     recording.length(), recording.level(start), details()), seconds=30)
        earliest, latest = recording.written(onset[0])
        print("computer sound onset at B: %.0f to %.0f ms after the %s choice" % (
            (earliest - chosen) * 1000, (latest - chosen) * 1000, which))
        # The tone holds its level for a while: a second of it.
        heard_from = onset[0]
        wait_for(lambda: recording.length() >= heard_from + recording.RATE,
                 "B's output to play a second of A's computer sound", details)
        level = recording.level(heard_from, seconds=1.0)
        print("B's output: %d Hz at %.4f" % (COMPUTER_SOUND_TONE, level))
        if level < COMPUTER_SOUND_HEARD:
            fail("B's output plays %d Hz at %.4f only\n%s" % (COMPUTER_SOUND_TONE, level,
                                                               details()))
    try:
        switched_on("first")

        a_from = len(a.log())
        again = recording.length()
        chosen = time.monotonic()
        choose_in_remote_window(b, "Audio and video > " + COMPUTER_SOUND_ENTRY, details)
        wait_for(lambda: entry_is(""), "B's %r entry to be off again" % COMPUTER_SOUND_ENTRY,
                 lambda: "the entry: %s\n%s" % (shown, details()))
        wait_for(lambda: "RA: Remove remote audio data subscriber" in a.log()[a_from:],
                 "A's remote-audio sender to let B go", details)
        let_go = recording.length()

        # B's output either stops (it played nothing but the partner's
        # sound) or goes on without the tone.
        def settled():
            grown = recording.grown
            if time.monotonic() - (grown[-1][1] if grown else chosen) >= OUTPUT_STOPPED:
                return True
            return (recording.length() >= let_go + recording.RATE and
                    recording.level(let_go, seconds=0.5) < COMPUTER_SOUND_GONE)
        wait_for(settled, "B's output to stop or to play on without A's computer sound",
                 lambda: "B's output: %d frames, the last half second at %.4f\n%s" % (
                     recording.length(), recording.level(let_go, seconds=0.5), details()))
        # What B's output held of the tone when B chose plays out first.
        ended = recording.end_of_tone(again)
        if ended is None:
            ended = again
            print("computer sound gone at B with the second choice: none of it played after "
                  "it, %d frames of output after it" % (recording.length() - again))
        else:
            earliest, latest = recording.written(ended)
            print("computer sound gone at B: %.0f to %.0f ms after the second choice" % (
                (earliest - chosen) * 1000, (latest - chosen) * 1000))
            if latest - chosen > TONE_PLAYS_OUT:
                fail("B's output played A's computer sound for %.1f s after the second choice"
                     "\n%s" % (latest - chosen, details()))
        after = recording.level(ended + 1920)
        if recording.length() > ended + 1920 and after >= COMPUTER_SOUND_GONE:
            fail("B's output plays A's computer sound at %.4f after it ended\n%s" % (
                after, details()))

        # Chosen once more, the sound comes back.
        switched_on("third")
    finally:
        recording.end()


scenario_computer_sound.a_user_settings = {
    "MultiMedia\\StandInComputerSound": "tone:%d" % COMPUTER_SOUND_TONE}
scenario_computer_sound.b_user_settings = lambda home: {
    "MultiMedia\\StandInOutputRecording": output_recording(home)}


# The private sound servers of the steps that run on real devices, by the
# home of their instance.
SOUND_SERVERS = {}
# What a voice or computer sound must keep of the chirp at the other end (its
# normalised correlation after the codec), and the most its one-way delay may
# be. The voice, measured here stage by stage (eight runs, four side by side,
# 187 to 210 ms, 196 on average): the chirp's start waits for the end of its
# 20-ms block of capture, 9 to 24 ms (the microphone's sink hands its sound on
# in 10-ms periods, so the start lies early or late in a block); the sender's
# gate delays by 25 ms and the speech preprocessor by exactly one block, 20 ms
# (its overlapping analysis gives out the block before the one it is given);
# the codec's look-ahead of 6.5 ms moves a start near a block's end into the
# next packet; the way between the instances 2 to 3 ms; the receiver's jitter
# buffer, at its floor of six gets, 99 to 114 ms (five blocks and the time to
# the next get from when the packet came, which the two machines' clocks set
# afresh each run); 0.3 ms from the get to the speakers' stream, and 22 ms
# from there to the recording of the speakers (the stream keeps a block ahead
# of the sink, which takes half a block at a time). Of these only the last is
# not set by what the voice is made of, and less of it did not hold: a start
# of a block and a half ran the playback dry in its first blocks, one of a
# block and three quarters woke the device more often now and then, and a sink
# that takes a quarter block at a time woke it more every block. The voice's
# two phases (its start in the block, the packet against the gets) spread the
# runs over some 40 ms around 195 ms (ten runs, four side by side: 190 to 217
# ms). On a machine loaded one to four times over the voice took 195 to 230
# ms, six side by side mostly 200 to 250 ms at a load of 20 to 30, and now and
# then a run far later or with lost blocks when the machine's load comes in
# bursts; the computer's sound 171 to 187 ms (ten runs, four side by side),
# six side by side 180 to 200 ms: its packets of 23 frames of 2.5 ms (57.5
# ms), a block of capture, the five silent buffers of 20 ms its output starts
# with, which all later sound follows, and the speakers' sink. On a machine
# loaded twice over, six side by side took 185 to 310 ms: a packet that comes
# late makes the receiver's jitter buffer hold a packet more (57.5 ms), and
# speakers that ran dry play all later sound later. Sound that waited in the
# output's filled buffers as well as in the server's stream took 350 ms: the
# limit lies between that and the loaded worst case, so that it fails again
# should the sound wait twice.
CHIRP_CORRELATION = 0.8
VOICE_CHIRP_DELAY = 0.3
COMPUTER_SOUND_CHIRP_DELAY = 0.33
# How much later or earlier than its start the chirp's end may come: a
# jitter buffer that rides out packets late on a busy machine plays on later
# (by up to 120 ms measured here with twice as many entries as cores), and
# one that shrinks again deletes a frame or two.
CHIRP_DELAY_GROWTH = 0.25
CHIRP_DELAY_SHRINK = 0.1


def private_sound_server(home):
    """The environment of an instance with a sound server of its own in its
    home (tests/e2e/sound_server.py), started here and ended with the step."""
    server = sound_server.SoundServer(os.path.join(home, "sound"))
    SOUND_SERVERS[home] = server
    atexit.register(server.end)
    return {"PULSE_SERVER": server.server}


# The sound server's devices, not the stand-ins the other steps use.
ON_SOUND_SERVER = {"MultiMedia\\StandInAudioDevices": 0}


def check_chirp(source, source_sink, target, folder, rate, channels, what, details, longest):
    """The chirp played into `source_sink` of the source's server is found
    in what the target's speakers played, whole and in time; prints its
    correlation and one-way delay."""
    label = re.sub(r"\W+", "-", what.lower()).strip("-")
    try:
        delay, correlation, lost, shifts = sound_server.chirp_through(
            source, source_sink, target, folder, rate, channels, label)
    finally:
        keep = os.environ.get("KL_E2E_KEEP")
        if keep:
            for name in os.listdir(folder):
                if name.endswith("-%s.wav" % label):
                    shutil.copy(os.path.join(folder, name), keep)
    print("%s: correlation %.2f, one-way delay %s, %d blocks of 20 ms lost" % (
        what, correlation, "%.0f ms" % (delay * 1000) if delay is not None else "unknown",
        len(lost)))
    if correlation < CHIRP_CORRELATION or delay is None:
        fail("%s: the chirp is not found (correlation %.2f)\n%s" % (what, correlation,
                                                                     details()))
    print("%s: the delay within the chirp from %+.0f to %+.0f ms of its start's" % (
        what, min(shifts) * 1000, max(shifts) * 1000))
    if delay > longest:
        fail("%s: the chirp took %.0f ms\n%s" % (what, delay * 1000, details()))
    if max(shifts) > CHIRP_DELAY_GROWTH or min(shifts) < -CHIRP_DELAY_SHRINK:
        fail("%s: the delay within the chirp went from %+.0f to %+.0f ms of its start's\n%s" %
             (what, min(shifts) * 1000, max(shifts) * 1000, details()))
    if lost:
        fail("%s: the chirp lost its 20-ms blocks %s\n%s" % (what, lost, details()))


def uses_sound_server(instance):
    """Waits until the instance's log shows it took its sound server's
    devices (no stand-in line)."""
    if "the stand-in microphone and speaker are in use" in instance.log():
        fail("%s uses the stand-in devices:\n%s" % (instance.name, instance.log()[-3000:]))


def scenario_meeting_voice_sound_server(servers, a, b):
    """The meeting-voice step on real devices: each instance with a sound
    server of its own, null sinks as its speakers and microphone. A hosts,
    B joins, A lets B speak, both open the audio widget and A switches its
    microphone on; a chirp played into A's microphone is found at B's
    speakers by cross-correlation (at least 0.8 after the codec), whole, its
    one-way delay printed and within VOICE_CHIRP_DELAY."""
    details = lambda: both_logs(a, b)
    try:
        host_and_join(servers, a, b)
        allow_audio(a, [USER_NAMES["B"]])
        for instance in (a, b):
            open_panel_audio(instance)
            uses_sound_server(instance)
        widget_microphone(a, True)
        check_chirp(SOUND_SERVERS[a.home], sound_server.MICROPHONE, SOUND_SERVERS[b.home],
                    os.path.join(b.home, "tmp"), 16000, 1, "A's voice at B", details,
                    VOICE_CHIRP_DELAY)
        close_meeting_panel(a, "End meeting")
    finally:
        for instance in (a, b):
            SOUND_SERVERS.pop(instance.home).end()


scenario_meeting_voice_sound_server.environment = private_sound_server
scenario_meeting_voice_sound_server.a_user_settings = ON_SOUND_SERVER
scenario_meeting_voice_sound_server.b_user_settings = ON_SOUND_SERVER


def scenario_computer_sound_sound_server(servers, a, b):
    """The computer-sound step on real devices: each instance with a sound
    server of its own. B chooses "Computer sound" in its remote-control
    window; a chirp played on A's speakers (the default sink, whose monitor
    is the computer's sound) is found at B's speakers by cross-correlation
    (at least 0.8 after the codec), whole, its one-way delay printed and
    within COMPUTER_SOUND_CHIRP_DELAY."""
    details = lambda: both_logs(a, b)
    try:
        scenario_login(servers, a, b)
        for instance in (a, b):
            uses_sound_server(instance)
        shown = []

        def entry_is(notes):
            shown[:] = [computer_sound_entry(b)]
            return shown[0][1] == notes
        wait_for(lambda: entry_is(""), "B's %r entry to be there to choose" %
                 COMPUTER_SOUND_ENTRY, lambda: "the entry: %s\n%s" % (shown, details()))
        a_from = len(a.log())
        choose_in_remote_window(b, "Audio and video > " + COMPUTER_SOUND_ENTRY, details)
        wait_for(lambda: entry_is("on"), "B's %r entry to be on" % COMPUTER_SOUND_ENTRY,
                 lambda: "the entry: %s\n%s" % (shown, details()))
        wait_for(lambda: "RA: New remote audio data subscriber added" in a.log()[a_from:],
                 "A's remote-audio sender to take B's subscription", details)
        check_chirp(SOUND_SERVERS[a.home], sound_server.SPEAKER, SOUND_SERVERS[b.home],
                    os.path.join(b.home, "tmp"), 48000, 2, "A's computer sound at B", details,
                    COMPUTER_SOUND_CHIRP_DELAY)
    finally:
        for instance in (a, b):
            SOUND_SERVERS.pop(instance.home).end()


scenario_computer_sound_sound_server.environment = private_sound_server
scenario_computer_sound_sound_server.a_user_settings = ON_SOUND_SERVER
scenario_computer_sound_sound_server.b_user_settings = ON_SOUND_SERVER


# The tones the two parties speak in the two-party meeting's cost.
TWO_PARTY_TONES = {"A": 440, "B": 660}


def two_party_voice_cost(servers, a, b, devices, speak=None):
    """A two-party voice meeting's cost per instance (bench/e2e/meeting_cost.py):
    A hosts, B joins, A lets B speak, both open the audio widget and switch
    their microphones on, each hears the other, and each one's share of a
    core, wakeups and RSS are printed as the three-party meeting's are.
    `speak` starts what each microphone hears and answers what ends it."""
    seconds = float(os.environ.get("KL_MEETING_COST_SECONDS", "20"))
    details = lambda: both_logs(a, b)
    meeting_id = host_and_join(servers, a, b)
    allow_audio(a, [USER_NAMES["B"]])
    for instance in (a, b):
        open_panel_audio(instance)
    stop = speak() if speak else (lambda: None)
    try:
        for instance in (a, b):
            widget_microphone(instance, True)
        wait_for(lambda: all(audio_widget_level(i, "Speaker level") > 0 for i in (a, b)),
                 "the speaker meters to show the voices played", details, seconds=30)
        print_meeting_cost((a, b), "two-party voice, %s" % devices, seconds)
    finally:
        stop()
    close_meeting_panel(a, "End meeting")
    for instance in (a, b):
        meeting_line(instance, lambda line: line == "Meeting %s ended" % meeting_id,
                     "to say the meeting ended")


def scenario_meeting_cost_two(servers, a, b):
    """Not a test: the two-party voice meeting's cost on the stand-in
    devices (each microphone a tone, two_party_voice_cost)."""
    two_party_voice_cost(servers, a, b, "stand-in devices")


scenario_meeting_cost_two.a_user_settings = {
    "MultiMedia\\StandInMicrophone": "tone:%d" % TWO_PARTY_TONES["A"]}
scenario_meeting_cost_two.b_user_settings = {
    "MultiMedia\\StandInMicrophone": "tone:%d" % TWO_PARTY_TONES["B"]}


def scenario_meeting_cost_two_sound_server(servers, a, b):
    """Not a test: the two-party voice meeting's cost on the sound server's
    devices, each instance with a private server whose microphone sink
    plays its tone for the whole measurement (two_party_voice_cost)."""
    def speak():
        import numpy
        players = []
        for instance in (a, b):
            server = SOUND_SERVERS[instance.home]
            rate = sound_server.CHIRP_RATE
            tone = os.path.join(server.folder, "tone.wav")
            length = float(os.environ.get("KL_MEETING_COST_SECONDS", "20")) + 60
            t = numpy.arange(int(length * rate)) / rate
            sound_server.write_wav(tone, 0.5 * numpy.sin(
                2 * numpy.pi * TWO_PARTY_TONES[instance.name] * t), rate)
            players.append(subprocess.Popen(
                ["paplay", "--device=%s" % sound_server.MICROPHONE, "--latency-msec=200", tone],
                env=server.environment(), stdout=subprocess.DEVNULL,
                stderr=subprocess.DEVNULL))
        return lambda: [sound_server.stop_recording(player) for player in players]
    try:
        for instance in (a, b):
            uses_sound_server(instance)
        two_party_voice_cost(servers, a, b, "sound server", speak)
    finally:
        for instance in (a, b):
            SOUND_SERVERS.pop(instance.home).end()


scenario_meeting_cost_two_sound_server.environment = private_sound_server
scenario_meeting_cost_two_sound_server.a_user_settings = ON_SOUND_SERVER
scenario_meeting_cost_two_sound_server.b_user_settings = ON_SOUND_SERVER


def sha256_of(path):
    """The file's SHA-256 as sha256sum prints it."""
    return subprocess.run(["sha256sum", path], check=True, capture_output=True,
                          text=True).stdout.split()[0]


def open_file_share(b):
    """Docks the session's file-share widget in B's control panel through
    the remote-control window's File transfer menu (on the incoming side
    the widget comes by itself with the partner's first file)."""
    shown = []
    wait_for(lambda: b.printed(wait=0) is not None and shown.append(remote_screen_title(b))
             or shown[-1], "B's remote-control window", lambda: b.printed(wait=0)[-3000:])
    start = choose_in_remote_window(b, "File transfer > File box")
    wait_for_section(b, FILE_SHARE_BOX, "B's panel to dock the file share", start)


def choose_in_open_panel(instance, path, start):
    """Answers the open panel that the instance shows after the line
    `start` with `path`."""
    instance.windows.wait_for(OPEN_PANEL, lambda labels: "Path" in labels,
                              "%s's open panel" % instance.name, start=start)
    instance.send("set %s Path %s" % (OPEN_PANEL, path))
    instance.send("press %s OK" % OPEN_PANEL)


def share_from_file_share(instance, path):
    """Shares the file at `path` through the file-share widget's Add files
    and the open panel."""
    start = len(instance.lines.seen)
    instance.send("press %s Add files" % FILE_SHARE_BOX)
    choose_in_open_panel(instance, path, start)


def file_row(name):
    """The label of a file's row in the panel's lines."""
    return "  File " + name


def scenario_file_box(servers, a, b):
    """In the running support session B shares a 3 MB file through the
    file-share widget docked in its control panel (opened from its
    remote-control window; Add files, the open panel). A's control panel
    docks its file-share widget for the partner's file and lists it with B
    as its owner and a Download button; A downloads it into the folder it
    picks in the open panel and its row shows the file downloaded at 100 %;
    the copy equals B's file under sha256sum. At the end both widgets list
    the file."""
    scenario_login(servers, a, b)
    details = lambda: both_logs(a, b)
    source = os.path.join(b.home, "tmp", "shared.bin")
    with open(source, "wb") as f:
        f.write(os.urandom(3 * 1024 * 1024))
    owner = os.stat(a.home)
    os.chown(source, owner.st_uid, owner.st_gid)
    downloads = os.path.join(a.home, "Downloads")
    os.makedirs(downloads, exist_ok=True)
    os.chown(downloads, owner.st_uid, owner.st_gid)
    open_file_share(b)
    share_from_file_share(b, source)
    row = file_row("shared.bin")
    b.windows.wait_for(PANEL_WINDOW, lambda labels: "offered" in labels.get(row, ""),
                       "B's file share to list its shared file")
    offered = a.windows.wait_for(
        PANEL_WINDOW, lambda labels: "  Button Download shared.bin" in labels,
        "A's file share to offer B's file for download", seconds=90)
    # B is named as A's participant list names it: by B's ID while B's
    # participant record carries no name.
    owner_name = re.match(r"3145728 bytes, owner (.+?), offered, 0 %$", offered.get(row, ""))
    if not owner_name or (owner_name.group(1) != USER_NAMES["B"] and (
            ROAD.b_seen_by_a is None or plain_id(owner_name.group(1)) != str(ROAD.b_seen_by_a))):
        fail("A's file share lists the file as %r\n%s" % (offered.get(row), details()))
    start = len(a.lines.seen)
    a.send("press %s Download shared.bin" % FILE_SHARE_BOX)
    choose_in_open_panel(a, downloads, start)
    a.windows.wait_for(PANEL_WINDOW,
                       lambda labels: "downloaded, 100 %" in labels.get(row, ""),
                       "A's file share to show the file downloaded", seconds=120)
    copy = os.path.join(downloads, "shared.bin")
    wait_for(lambda: os.path.exists(copy), "the copy in A's Downloads folder", details)
    if sha256_of(copy) != sha256_of(source):
        fail("A's copy differs from B's file\n%s" % details())
    print("file share: %s" % offered[row])
    if row not in (b.windows.latest(PANEL_WINDOW) or {}):
        fail("B's file share no longer lists its file\n%s" % details())


def scenario_file_menu(servers, a, b):
    """In the running support session B opens the header menu of the
    file-share widget docked in its control panel (its menu button): the
    menu lists "Add files from this computer" and the close item; "Add
    files from a cloud storage" is there only in the full-client editions,
    and this program is the support edition. B chooses "Add files from this
    computer" there and picks a file in the open panel; A's file share docks
    for the partner's file and lists it with B as its owner, offered for
    download."""
    scenario_login(servers, a, b)
    details = lambda: both_logs(a, b)
    source = os.path.join(b.home, "tmp", "menu-shared.txt")
    with open(source, "w", encoding="utf-8") as f:
        f.write("shared from the header menu\n")
    owner = os.stat(b.home)
    os.chown(source, owner.st_uid, owner.st_gid)
    open_file_share(b)
    start = len(b.lines.seen)
    b.send("press %s Functions" % FILE_SHARE_BOX)
    menu = b.windows.wait_for(PANEL_WINDOW, lambda labels: "  Menu Functions" in labels,
                              "B's file share to open its header menu", start=start)
    expected = "[Add files from this computer] - [Close %s]" % FILE_SHARE_BOX
    if menu["  Menu Functions"] != expected:
        fail("B's header menu shows %r, not %r\n%s" % (menu["  Menu Functions"], expected,
                                                        details()))
    start = len(b.lines.seen)
    b.send("choose %s Functions > Add files from this computer" % FILE_SHARE_BOX)
    choose_in_open_panel(b, source, start)
    row = file_row("menu-shared.txt")
    b.windows.wait_for(PANEL_WINDOW, lambda labels: "offered" in labels.get(row, ""),
                       "B's file share to list the file added from its header menu")
    offered = a.windows.wait_for(
        PANEL_WINDOW, lambda labels: "  Button Download menu-shared.txt" in labels,
        "A's file share to offer B's file for download", seconds=40)
    shown = re.match(r"28 bytes, owner (.+?), offered, 0 %$", offered.get(row, ""))
    if not shown or (shown.group(1) != USER_NAMES["B"] and (
            ROAD.b_seen_by_a is None or plain_id(shown.group(1)) != str(ROAD.b_seen_by_a))):
        fail("A's file share lists the file as %r\n%s" % (offered.get(row), details()))
    print("file from the header menu: %s" % offered[row])


class BoxAnswers:
    """Presses `button` in every box titled `title` that `instance` shows
    from now on, once each."""

    def __init__(self, instance, title, button):
        self.instance, self.title, self.button = instance, title, button
        self.start = len(instance.lines.seen)
        self.answered = 0

    def poll(self):
        """Answers the boxes printed since the last poll; how many so far."""
        instance = self.instance
        instance.lines.drain(0)
        shown = [line for line in instance.lines.seen[self.start:]
                 if line == "[window] " + self.title]
        for _ in shown:
            instance.send("press %s %s" % (self.title, self.button))
            self.answered += 1
        self.start = len(instance.lines.seen)
        return self.answered


def file_rows(labels, pane):
    """The rows of a file-transfer window's pane by name: their printed text."""
    rows = {}
    for label, value in (labels or {}).items():
        if re.fullmatch(r"%s \d+" % pane, label):
            rows[value.split(" | ", 1)[0]] = value
    return rows


# Sizes of the files the file-transfer step moves (MiB, and bytes beyond):
# big enough that the copy is seen half written many polls before it is
# whole, at the goodput of this build over the loopback, and over the lossy
# one, which moves about a fifth of that (0.3-0.5 MB/s: the first half of
# its 1 MiB in a second or more).
FILE_SIZES = {"fetched.bin": (8, 17), "sent.bin": (6, 3)}
SHAPED_FILE_SIZES = {"fetched.bin": (1, 17), "sent.bin": (1, 3)}


class FileTransferWindow:
    """B's file-transfer window, opened from its remote-control window's
    menu, with A's "Confirmation" boxes answered "Allow all" wherever A's
    rules ask."""

    def __init__(self, a, b, details, title=None):
        """`title`: the window a person opened already."""
        self.a, self.b, self.details = a, b, details
        if title is None:
            b.lines.wait_for(lambda line: line.startswith("  Screen: "),
                             "B's remote-control window")
            start = choose_in_remote_window(b, "File transfer > File transfer", details)
            opened = b.lines.wait_for(lambda line: line.startswith("[window] File transfer with "),
                                      "B's file-transfer window", start=start)
            title = opened[len("[window] "):]
        self.title = title
        self.allow = BoxAnswers(a, "Confirmation", "Allow all")

    def poll(self):
        self.allow.poll()
        self.b.lines.drain(0)

    def labels(self):
        return self.b.windows.latest(self.title)

    def shows(self, pane, name):
        def listed():
            self.poll()
            return name in file_rows(self.labels(), pane)
        return listed

    def browse(self, folders, names=("fetched.bin", "sent.bin")):
        """B types A's folder and its own into the two fields, until they
        list `names` (A's file, B's). A listing requested while another is
        on its way may be answered by that one, which puts that one's
        folder into the field: the user types the folder again as soon as
        the field shows another folder than the typed one (and every 3 s
        should a request go unanswered)."""
        for pane, folder, name in (("Remote", folders["A"], names[0]),
                                   ("Local", folders["B"], names[1])):
            started = time.monotonic()
            typed_at = None
            shown_typed = False
            while not self.shows(pane, name)():
                now = time.monotonic()
                if now - started > 60:
                    fail("B's window never listed %s in %s\n%s" % (folder, pane, self.details()))
                field = (self.labels() or {}).get(pane + " folder")
                shown_typed = shown_typed or field == folder
                if typed_at is None or now - typed_at >= 3 or (
                        shown_typed and field is not None and field != folder):
                    self.b.send("set %s %s folder %s" % (self.title, pane, folder))
                    typed_at, shown_typed = now, False
                time.sleep(0.05)

    def start(self, pane, name, button, started):
        """B selects `name` in `pane` and presses `button` until `started`
        holds: a press while the client thread waits for a listing does
        nothing."""
        b = self.b
        b.send("select %s %s %s" % (self.title, pane, name))
        begun = time.monotonic()
        pressed = 0
        while not started():
            if time.monotonic() - begun > 60:
                fail("B's %s of %s never began\n%s" % (button, name, self.details()))
            if time.monotonic() - begun >= pressed * 3:
                b.send("press %s %s" % (self.title, button))
                pressed += 1
            self.poll()
            time.sleep(0.05)

    def log_lines(self, start):
        """The lines B's window logged from its printed line `start` on."""
        self.poll()
        lines = []
        for line in self.b.lines.seen[start:]:
            if line.startswith("  Log: ") and line not in lines:
                lines.append(line[len("  Log: "):])
        return lines


def file_size(path):
    try:
        return os.path.getsize(path)
    except OSError:
        return -1


def same_file(copy, original):
    return (file_size(copy) == os.path.getsize(original)
            and sha256_of(copy) == sha256_of(original))


def power_loss_at_half(a, b, copy, size, window, details):
    """Once `copy` holds half of its `size` bytes, B's processes are killed
    as a machine losing its power; A shows the session's end. B starts again
    on the same home, as a machine that is soon back, while A still waits
    for it to come back to the session, and logs in again once A is ready.
    Answers the bytes of the partial copy once the session ended and B's
    window, opened again; prints the goodput until the loss."""
    first = None
    while file_size(copy) < size // 2:
        if first is None and file_size(copy) > 0:
            first = (time.monotonic(), file_size(copy))
        if b.process.poll() is not None:
            fail("B ended before the copy was half written\n%s" % details())
        window.poll()
        time.sleep(0.02)
    a_lines = len(a.lines.seen)
    a_log = len(a.log())
    b.kill()
    killed = time.monotonic()
    partial = file_size(copy)
    if partial >= size:
        fail("the copy was whole before B was killed (%d bytes)" % partial)
    if first:
        print("until the power loss: %d bytes at %.1f MB/s"
              % (partial, (partial - first[1]) / max(killed - first[0], 1e-3) / 1e6))
    # The new B knows nothing of the lost session: A gives up on it only
    # when its own wait for B's return ends.
    b.restart()
    # A shows the session's end: its network side ends it and its control
    # panel closes.
    a.lines.wait_for(lambda line: line == "[window closed] " + PANEL_WINDOW,
                     "A's control panel to close when B was lost", seconds=120, start=a_lines)
    wait_for(lambda: ROAD.a_ended in a.log()[a_log:], "A's network side to end the session",
             details, seconds=60)
    print("A showed the session's end %.1f s after the power loss" % (time.monotonic() - killed))
    # A's copy of an upload takes what was on its way when B was lost; the
    # new B has not touched its copy of a download.
    if copy.startswith(b.home) and file_size(copy) != partial:
        fail("B's partial copy changed after B was killed: %d, not %d bytes"
             % (file_size(copy), partial))
    partial = file_size(copy)
    if partial >= size:
        fail("the copy was whole before the session ended (%d bytes)" % partial)
    a_lines = len(a.lines.seen)
    a_log = len(a.log())
    # B logs in again with the password A's main window shows now.
    def a_ready():
        a.lines.drain(0)
        labels = a.windows.latest(MAIN_WINDOW) or {}
        return (labels.get("Status", "").startswith(ROAD.ready_status)
                and labels.get("Password", "-") != "-")
    wait_for(a_ready, "A's main window to be ready for the next session", details)
    password = a.windows.latest(MAIN_WINDOW)["Password"]
    wait_online(b, SECOND_ID)
    log_in(a, b, password, a_from=a_log, a_lines_from=a_lines)
    return partial, FileTransferWindow(a, b, details)


def file_transfer_step(kinds):
    """The file-transfer scenario of the transfers `kinds` ("download",
    "upload"), in that order; each direction is a scenario of its own, so
    that the two run side by side."""
    def step(servers, a, b):
        scenario_filetransfer(servers, a, b, kinds)
    step.end_side_by_side = True
    return step


def scenario_filetransfer(servers, a, b, kinds):
    """After the login B opens the file-transfer window from its
    remote-control window's menu; A allows the session and every transfer
    ("Allow all") where its rules ask. B types A's folder and its own into
    the two fields. A download: B selects A's file and presses Download;
    half way B loses its power. B starts again, logs in, opens the window,
    downloads again and answers "Overwrite": the download resumes where the
    copy ends and only the rest travels; B's copy equals A's file. An
    upload: B uploads a file of its own, loses its power half way and
    uploads again after the restart: the upload resumes by itself after the
    comparison of the partial copy, and A's copy equals B's file. At the end
    B's window lists the transferred files with their sizes in both panes.
    The lossy way cuts the connections to the router during the last
    transfer's resumed run."""
    scenario_login(servers, a, b)

    def details():
        # The file transfer's lines of both logs, then their ends.
        lines = [line for instance in (a, b) for line in instance.log().splitlines()
                 if re.search(r"[Ff]ile ?[Tt]ransfer|FT|DataTransceiver|DT:", line)]
        return "\n".join(lines[-150:]) + "\n" + both_logs(a, b)
    folders = {}
    for instance in (a, b):
        folder = os.path.join(instance.home, "tmp", "transfers")
        os.makedirs(folder)
        owner = os.stat(instance.home)
        os.chown(folder, owner.st_uid, owner.st_gid)
        folders[instance.name] = folder
    files = {}
    sizes = SHAPED_FILE_SIZES if WAY.shaped else FILE_SIZES
    for instance, name in ((a, "fetched.bin"), (b, "sent.bin")):
        size = sizes[name][0] * 1024 * 1024 + sizes[name][1]
        path = os.path.join(folders[instance.name], name)
        with open(path, "wb") as f:
            f.write(os.urandom(size))
        owner = os.stat(instance.home)
        os.chown(path, owner.st_uid, owner.st_gid)
        files[name] = path

    transfers = [transfer for transfer in (
        ("fetched.bin", "Remote", "Download", folders["B"], a, "download"),
        ("sent.bin", "Local", "Upload", folders["A"], b, "upload")) if transfer[5] in kinds]
    last_kind = transfers[-1][5]
    window = FileTransferWindow(a, b, details)
    for name, pane, button, target, sender, kind in transfers:
        window.browse(folders)
        copy = os.path.join(target, name)
        size = os.path.getsize(files[name])
        window.start(pane, name, button, lambda: file_size(copy) > 0)
        partial, window = power_loss_at_half(a, b, copy, size, window, details)
        window.browse(folders)
        sender_log = len(sender.log())
        printed = len(b.lines.seen)
        a_printed = len(a.lines.seen)
        if kind == "download":
            # B's copy is older than A's file and shorter: the question's
            # "Overwrite" resumes it.
            def asked():
                window.poll()
                return any(line == "[window] Confirmation" for line in b.lines.seen[printed:])
            window.start(pane, name, button, asked)
            started = time.monotonic()
            b.send("press Confirmation Overwrite")
        else:
            # An upload onto a partial copy whose bytes agree with the file's
            # start resumes without a question.
            started = time.monotonic()
            window.start(pane, name, button, lambda: file_size(copy) > partial)
        disturbed = False
        while not same_file(copy, files[name]):
            if time.monotonic() - started > 180:
                fail("no whole copy of %s at %s (%d bytes)\n%s"
                     % (name, copy, file_size(copy), details()))
            # The lossy way cuts the connections to the router while the
            # last transfer runs, early enough that most of it is still to
            # come after the cut.
            if (kind == last_kind and not disturbed
                    and file_size(copy) > partial + (size - partial) // 4):
                WAY.disturb()
                disturbed = True
            window.poll()
            time.sleep(0.05)
        if WAY.shaped and kind == last_kind and not disturbed:
            fail("the %s of %s was whole before its connections to the router were cut"
                 % (kind, name))
        seconds = time.monotonic() - started
        print("resumed %s of %d of %d bytes: %.1f MB/s"
              % (kind, size - partial, size, (size - partial) / seconds / 1e6))
        # The side that sends logs where it went on from, and only the rest
        # travelled.
        resumed = "resumes the %s of %s at byte %d of %d" % (kind, files[name], partial, size)
        wait_for(lambda: resumed in sender.log()[sender_log:],
                 "%s's log to show the %s resumed at byte %d" % (sender.name, kind, partial),
                 details)
        if kind == "download":
            line = "Resumed download of %s to %s (" % (files[name], copy)
            wait_for(lambda: any(line in logged for logged in window.log_lines(printed)),
                     "B's window to log the download resumed", details)
        else:
            def logged():
                a.lines.drain(0)
                return any(
                    re.fullmatch(r"  Log: \d\d:\d\d:\d\d - Resuming file: %s" % re.escape(copy),
                                 text) for text in a.lines.seen[a_printed:])
            wait_for(logged, "A's transfer log to show the upload resumed", details)
        print("%s: %s sent from byte %d" % (kind, sender.name, partial))

    # Both panes list the transferred files at their whole sizes: the user
    # refreshes a pane again while it shows an older listing (a press while a
    # listing is on its way does nothing).
    expected = {transfer[0]: "%d.00 MiB" % sizes[transfer[0]][0] for transfer in transfers}

    def stale_panes():
        window.poll()
        labels = window.labels()
        return [pane for pane in ("Remote", "Local")
                if any(file_rows(labels, pane).get(name, "").split(" | ")[1:3] != ["File", text]
                       for name, text in expected.items())]
    begun = time.monotonic()
    pressed = 0
    while stale_panes():
        if time.monotonic() - begun > 60:
            fail("B's panes %s do not list %s\n%s" % (stale_panes(), expected, details()))
        if time.monotonic() - begun >= pressed * 3:
            for pane in stale_panes():
                b.send("press %s %s refresh" % (window.title, pane))
            pressed += 1
        time.sleep(0.05)
    labels = window.labels()
    print("file transfer: %s" % "; ".join(
        "%s %s" % (pane, row) for pane in ("Remote", "Local")
        for row in sorted(file_rows(labels, pane).values()) if ".bin" in row))
    # A ends the session from its control panel while B's window is open:
    # the window closes with the session, without a box of its own saying
    # that the partner ended the file transfer.
    start = len(b.lines.seen)
    a.send("press %s Close" % PANEL_WINDOW)
    b.windows.wait_for(MAIN_WINDOW, lambda labels: "has ended" in labels.get("Status", ""),
                       "B's main window to show the end of the session", start=start)
    b.lines.wait_for(lambda line: line == "[window closed] " + window.title,
                     "B's file-transfer window to close with the session", start=start)
    boxes = [line for line in b.lines.seen[start:] if line == "[window] " + FT_ENDED_BOX]
    if boxes:
        fail("B's file-transfer window said that the partner ended the file transfer at the "
             "session's end\n%s" % details())


# The box of a file-transfer window whose partner ended the file transfer.
FT_ENDED_BOX = "File transfer ended"


SIGN_IN_WINDOW = "Sign in"
CONTACTS_WINDOW = "Contacts"
ADD_COMPUTER_SHEET = "Add computer"
OPEN_PANEL = "Open"
# Where the Contacts window's table lies in the window (bottom-left origin)
# and how high its header and rows are, as the window lays them out.
CONTACTS_TABLE_LEFT, CONTACTS_TABLE_TOP = 20, 504
CONTACTS_HEADER_HEIGHT, CONTACTS_ROW_HEIGHT = 24, 28
# The test accounts of the servers, in the order they number them (from
# 3000001): A's signs in with its password alone, B's asks for a
# two-factor code as well.
TEST_ACCOUNTS = {"A": ("anna@loopback.test", "anna-pass-1", None),
                 "B": ("ben@loopback.test", "ben-pass-2", "246810")}
ACCOUNT_SERVER_OPTIONS = ["--account", "anna@loopback.test:anna-pass-1",
                          "--account", "ben@loopback.test:ben-pass-2:code=246810"]


def account_id(servers, name):
    """The ID the servers gave the test account `name` ("account NAME ID")."""
    line = servers.wait_for(lambda line: re.fullmatch(r"account %s \d+" % re.escape(name), line),
                            "the servers to name the account %s" % name)
    return int(line.split()[2])


def signed_in(instance, start=0):
    """The labels of `instance`'s contacts window once it says its account
    is signed in and shown online."""
    name = TEST_ACCOUNTS[instance.name][0]
    return instance.windows.wait_for(
        CONTACTS_WINDOW, lambda labels: labels.get("State") == "signed in as " + name
        and labels.get("Visibility") == "Online \u25be",
        "%s's contacts window to say it is signed in as %s and online" % (instance.name, name),
        start=start)


def open_sign_in_window(instance, by_menu=True):
    """The sign-in dialog from the main window's Account menu, else by the
    line "sign-in"; the line its printing begins at."""
    start = len(instance.lines.seen)
    instance.send("choose %s Account > Sign in" % MAIN_WINDOW if by_menu else "sign-in")
    instance.windows.wait_for(SIGN_IN_WINDOW, lambda labels: "Name" in labels,
                              "%s's sign-in dialog" % instance.name, start=start)
    return start


def open_account(instance):
    """The signed-in account's contacts window, as the Account menu's "Sign
    in" shows it while signed in; the line its printing begins at."""
    start = len(instance.lines.seen)
    instance.send("sign-in")
    return start


def sign_in_through_window(servers, instance, typed=None, asked=None):
    """`instance` signs in to its test account as a person does in the
    sign-in dialog: name, password, "Sign in", and the code when the dialog
    asks for it; the dialog gives way to the contacts window. `typed` runs
    once the name and the password are typed, `asked` once the dialog asks
    for the code."""
    name, password, code = TEST_ACCOUNTS[instance.name]
    start = open_sign_in_window(instance)
    instance.send("set %s Name %s" % (SIGN_IN_WINDOW, name))
    instance.send("set %s Password %s" % (SIGN_IN_WINDOW, password))
    if typed:
        instance.windows.wait_for(SIGN_IN_WINDOW, lambda labels: labels.get("Password") == "****",
                                  "%s's sign-in dialog to take the password" % instance.name,
                                  start=start)
        typed()
    instance.send("press %s Sign in" % SIGN_IN_WINDOW)
    if code:
        instance.windows.wait_for(
            SIGN_IN_WINDOW, lambda labels: "Code" in labels,
            "%s's sign-in dialog to ask for the code" % instance.name, start=start)
        if asked:
            asked()
        instance.send("set %s Code %s" % (SIGN_IN_WINDOW, code))
        instance.send("press %s Sign in" % SIGN_IN_WINDOW)
    signed_in(instance, start)
    dialog = instance.windows.latest(SIGN_IN_WINDOW) or {}
    if dialog.get("Password") not in ("", None):
        fail("%s's sign-in dialog still holds the password: %r" % (instance.name, dialog))
    servers.wait_for(lambda line: re.fullmatch(r"account signed-in %s \d+" % re.escape(name), line),
                     "the servers to sign %s in with the password" % name)


def scenario_account(servers, a, b):
    """A and B sign in to a test account each through the sign-in window
    (B with a two-factor code); both are restarted and sign in again on their
    own with the login token the first sign-in made; in a support session
    between them each side's log names the other's account on the other's
    participant record."""
    ids = {"A": account_id(servers, TEST_ACCOUNTS["A"][0]),
           "B": account_id(servers, TEST_ACCOUNTS["B"][0])}
    for instance, expected_id in ((a, FIRST_ID), (b, SECOND_ID)):
        wait_online(instance, expected_id)
        started = time.monotonic()
        from_line = len(servers.seen)
        sign_in_through_window(servers, instance)
        print("%s signed in through the window in %.0f ms"
              % (instance.name, (time.monotonic() - started) * 1000))
        # The signed-in account asks for its server message.
        servers.wait_for(lambda line: line == "account message-request 42",
                         "%s to ask for the account's server message (42) at its sign-in"
                         % instance.name, start=from_line)
    for instance, expected_id in ((a, FIRST_ID), (b, SECOND_ID)):
        status = instance.end()
        if status != 0:
            fail("%s did not end cleanly before its restart (%s)" % (instance.name, status))
        name = TEST_ACCOUNTS[instance.name][0]
        from_line = len(servers.seen)
        instance.restart()
        wait_online(instance, expected_id)
        servers.wait_for(lambda line, name=name: line == "account signed-in %s %d token"
                         % (name, ids[instance.name]),
                         "%s to sign in on its own with its token after the restart"
                         % instance.name, start=from_line)
        signed_in(instance, open_account(instance))
    ROAD.wait_ready(a, b)
    log_in(a, b, main_window_password(a))
    details = lambda: both_logs(a, b)
    for instance, partner in ((a, b), (b, a)):
        own = ids[instance.name]
        other = ids[partner.name]
        wait_for(lambda instance=instance, own=own: re.search(
            r"OwnAccountSync\[\d+\]::Update\(\): own participant \d+ publishes account %d," % own,
            instance.log()), "%s's session to publish its account %d" % (instance.name, own),
            details)
        wait_for(lambda instance=instance, other=other: re.search(
            r"CParticipantManagerBase participant .* names the account %d\b" % other,
            instance.log()),
            "%s's log to name %s's account %d on its participant record"
            % (instance.name, partner.name, other), details)


scenario_account.server_options = ACCOUNT_SERVER_OPTIONS


def latest_block(instance, title):
    """The lines of the last printed state of the window `title`, as printed."""
    block, current = None, None
    for line in instance.lines.seen:
        if line.startswith("[window] "):
            if current is not None and current[0] == title:
                block = current[1]
            current = (line[len("[window] "):], [])
        elif current is not None and line.startswith("  "):
            current[1].append(line)
        elif current is not None:
            if current[0] == title:
                block = current[1]
            current = None
    if current is not None and current[0] == title:
        block = current[1]
    return block or []


def wait_chat_lines(instance, title, expected, what):
    """Waits until the last printed state of the chat window `title` holds
    exactly the chat lines `expected` ("  NAME: TEXT"), each once: a
    history line printed under its header ("  Heading: NAME (HH:MM)",
    "  Line: TEXT") is one chat line, the header's time left out."""
    def shown():
        instance.lines.drain(0)
        lines, header = [], None
        for line in latest_block(instance, title):
            if line.startswith("  Heading: "):
                header = re.sub(r" \((\d{4}-\d\d-\d\d )?\d\d:\d\d\)$", "",
                                line[len("  Heading: "):])
            elif line.startswith("  Line: "):
                lines.append("  %s: %s" % (header or "Line", line[len("  Line: "):]))
                header = None
        return lines == expected
    wait_for(shown, what, lambda: "\n".join(instance.lines.seen[-80:]))


def scenario_contact_chat(servers, a, b):
    """A and B are signed in through the sign-in window; A opens a chat with
    B's account ID and sends a line: B's chat window opens and prints it
    exactly once, under A's name; B answers and A's window prints the
    answer. B runs with real windows on an X server: its sign-in window and
    chat window, grabbed, show the labels and the received line."""
    ids = {"A": account_id(servers, TEST_ACCOUNTS["A"][0]),
           "B": account_id(servers, TEST_ACCOUNTS["B"][0])}
    # B's sign-in dialog, drawn with its name and password typed.
    gallery = Gallery(os.environ.get("KL_GALLERY_OUT"))
    for instance, expected_id in ((a, FIRST_ID), (b, SECOND_ID)):
        wait_online(instance, expected_id)
        sign_in_through_window(
            servers, instance,
            typed=None if instance is a else lambda: gallery.grab(b, SIGN_IN_WINDOW, "sign-in"),
            asked=None if instance is a else lambda: gallery.grab(b, SIGN_IN_WINDOW,
                                                                   "sign-in-code"))
    anna, ben = TEST_ACCOUNTS["A"][0], TEST_ACCOUNTS["B"][0]
    a_chat = "Chat with %d" % ids["B"]
    b_chat = "Chat with %s" % anna
    started = time.monotonic()
    a.send("press %s Chat…" % CONTACTS_WINDOW)
    a.send("set Chat Account ID %d" % ids["B"])
    a.send("press Chat Chat")
    a.windows.wait_for(a_chat, lambda labels: True, "A's chat window")
    a.send("set %s Message hello from Anna" % a_chat)
    a.send("press %s Send" % a_chat)
    line = "  %s: hello from Anna" % anna
    wait_chat_lines(a, a_chat, [line], "A's chat window to show its own line")
    servers.wait_for(lambda text: text == "account chat %s %s" % (anna, ben),
                     "the servers to relay A's chat line to B")
    wait_chat_lines(b, b_chat, [line], "B's chat window to show A's line once")
    print("A's line shown at B after %.0f ms" % ((time.monotonic() - started) * 1000))
    b.send("set %s Message hi Anna" % b_chat)
    b.send("press %s Send" % b_chat)
    answer = "  %s: hi Anna" % ben
    wait_chat_lines(a, a_chat, [line, answer], "A's chat window to show B's answer")
    wait_chat_lines(b, b_chat, [line, answer], "B's chat window to show both lines once")

    # The desktop view draws the same: the account's name and visibility,
    # and the lines.
    for window, name, texts in (
            (CONTACTS_WINDOW, "contacts-account", [ben, "Online"]),
            (b_chat, "chat", ["hello from Anna", "hi Anna"])):
        gallery.grab(b, window, name)
        shown = [text for widget in widgets_of(gallery, b, name)
                 for text in widget.get("texts") or []]
        missing = [text for text in texts if text not in shown]
        if missing:
            fail("B's %s window as drawn lacks %s; it shows %s" % (name, missing, shown))
    if gallery.findings and os.environ.get("KL_GALLERY_CHECKS") != "report":
        fail("the drawn windows' checks found:\n" + "\n".join(gallery.findings))
    for finding in gallery.findings:
        print("finding: " + finding)


scenario_contact_chat.server_options = ACCOUNT_SERVER_OPTIONS
scenario_contact_chat.b_on_display = True


def contact_row(instance, alias, machine_id, state):
    """The printed Contacts window's row of the computer, as its label."""
    wanted = "%s (%d) %s" % (alias, machine_id, state)

    def shown(labels):
        return any(key.startswith("Contacts ") and value.startswith(wanted)
                   for key, value in labels.items())
    return shown


def move_over_contacts_row(instance, row):
    """The pointer goes over the middle of the Contacts window's row `row`
    (its label, "Contacts <n>")."""
    number = int(row.split()[-1])
    y = (CONTACTS_TABLE_TOP - CONTACTS_HEADER_HEIGHT) - (number - 0.5) * CONTACTS_ROW_HEIGHT
    instance.send("move %s %d %d" % (CONTACTS_WINDOW, CONTACTS_TABLE_LEFT + 100, y))


def add_computer(instance, machine_id, alias, password, filled=None):
    """A person adds the computer in `instance`'s Contacts window, opened
    from the main window's Account menu, through its "Add…" sheet; the line
    its printing began at. `filled` runs once the sheet is filled in."""
    start = len(instance.lines.seen)
    instance.send("choose %s Account > Contacts" % MAIN_WINDOW)
    instance.windows.wait_for(CONTACTS_WINDOW, lambda labels: "[Add…]" in labels.get("Buttons", ""),
                              "%s's contacts window with Add… available" % instance.name,
                              start=start)
    instance.send("press %s Add…" % CONTACTS_WINDOW)
    # The sheet prints as "Add computer (sheet on <the window's number>)".
    printed = instance.lines.wait_for(
        lambda line: line.startswith("[window] %s (sheet on " % ADD_COMPUTER_SHEET),
        "%s's sheet to add a computer" % instance.name, start=start)
    instance.send("set %s ID %d" % (ADD_COMPUTER_SHEET, machine_id))
    instance.send("set %s Alias %s" % (ADD_COMPUTER_SHEET, alias))
    instance.send("set %s Password %s" % (ADD_COMPUTER_SHEET, password))
    instance.windows.wait_for(
        printed[len("[window] "):], lambda labels: labels.get("Alias") == alias,
        "%s's sheet to take the ID, the alias and the password" % instance.name, start=start)
    if filled:
        filled()
    instance.send("press %s Add" % ADD_COMPUTER_SHEET)
    return start


def scenario_contacts(servers, a, b):
    """A and B are signed in through the sign-in window. In B's Contacts
    window a person adds A's computer by its ID, with an alias and a
    password: the row shows it online, offline once A quits, and online
    again when A is back. A adds B's computer the same way; after A restarts
    and signs in on its own, the row is there again from the server's list,
    and removing it takes it away. B runs with real windows on an X server:
    its Contacts window, grabbed, shows the alias and the state."""
    anna, ben = "Anna's desk", "Ben's desk"
    for instance, expected_id in ((a, FIRST_ID), (b, SECOND_ID)):
        wait_online(instance, expected_id)
        sign_in_through_window(servers, instance)
    gallery = Gallery(os.environ.get("KL_GALLERY_OUT"))
    started = time.monotonic()
    b_start = add_computer(b, FIRST_ID, anna, "a-secret-9", filled=lambda: gallery.grab(
        b, ADD_COMPUTER_SHEET, "contacts-add-computer", resizable=False))
    labels = b.windows.wait_for(CONTACTS_WINDOW, contact_row(b, anna, FIRST_ID, "online"),
                                "B's contacts window to show A's computer online", start=b_start)
    print("A's computer in B's contacts, online, after %.0f ms"
          % ((time.monotonic() - started) * 1000))
    # The pointer over A's row shows its picture with the arrow.
    row = next(key for key, value in labels.items()
               if key.startswith("Contacts ") and value.startswith(anna))
    b_start = len(b.lines.seen)
    move_over_contacts_row(b, row)
    b.windows.wait_for(CONTACTS_WINDOW, lambda labels: labels.get("Row " + anna)
                       == "picture, arrow (mouse over)",
                       "B's contacts row of A's computer to show the arrow under the pointer",
                       start=b_start)
    gallery.grab(b, CONTACTS_WINDOW, "contacts")
    shown = [text for widget in widgets_of(gallery, b, "contacts")
             for text in widget.get("texts") or []]
    missing = [text for text in (anna, str(FIRST_ID)) if text not in shown]
    if missing:
        fail("B's contacts window as drawn lacks %s; it shows %s" % (missing, shown))
    a_start = add_computer(a, SECOND_ID, ben, "b-secret-7")
    a.windows.wait_for(CONTACTS_WINDOW, contact_row(a, ben, SECOND_ID, "online"),
                       "A's contacts window to show B's computer online", start=a_start)

    b_start = len(b.lines.seen)
    started = time.monotonic()
    status = a.end()
    if status != 0:
        fail("A did not end cleanly (%s)" % status)
    b.windows.wait_for(CONTACTS_WINDOW, contact_row(b, anna, FIRST_ID, "offline"),
                       "B's contacts window to show A's computer offline once A quit",
                       start=b_start)
    print("A's computer offline at B %.0f ms after A quit" % ((time.monotonic() - started) * 1000))

    from_line = len(servers.seen)
    b_start = len(b.lines.seen)
    a.restart()
    wait_online(a, FIRST_ID)
    servers.wait_for(lambda line: re.fullmatch(r"account signed-in %s \d+ token"
                                               % re.escape(TEST_ACCOUNTS["A"][0]), line),
                     "A to sign in on its own with its token after the restart", start=from_line)
    b.windows.wait_for(CONTACTS_WINDOW, contact_row(b, anna, FIRST_ID, "online"),
                       "B's contacts window to show A's computer online again", start=b_start)
    a_start = len(a.lines.seen)
    a.send("contacts")
    labels = a.windows.wait_for(CONTACTS_WINDOW, contact_row(a, ben, SECOND_ID, "online"),
                                "A's contacts window to show B's computer again after A's "
                                "restart", start=a_start)
    # The person selects the row and removes the computer: the row goes.
    row = next(key for key, value in labels.items()
               if key.startswith("Contacts ") and value.startswith(ben))
    a_start = len(a.lines.seen)
    a.send("select %s %s" % (CONTACTS_WINDOW, row))
    a.windows.wait_for(CONTACTS_WINDOW, lambda labels: "[Remove]" in labels.get("Buttons", ""),
                       "A's contacts window to make Remove available for the row", start=a_start)
    a.send("press %s Remove" % CONTACTS_WINDOW)
    a.windows.wait_for(CONTACTS_WINDOW, lambda labels: not any(
        key.startswith("Contacts ") and value.startswith(ben) for key, value in labels.items()),
        "A's contacts window to drop the removed computer's row", start=a_start)
    if gallery.findings and os.environ.get("KL_GALLERY_CHECKS") != "report":
        fail("the drawn windows' checks found:\n" + "\n".join(gallery.findings))
    for finding in gallery.findings:
        print("finding: " + finding)


scenario_contacts.server_options = ACCOUNT_SERVER_OPTIONS
scenario_contacts.b_on_display = True


# The account pictures: the prepared square, four coloured quadrants (top
# left, top right, bottom left, bottom right), as a person's photo would be
# after the sign-in window prepared it.
PICTURE_SIDE = 256
PICTURE_QUADRANTS = ((220, 40, 40), (40, 190, 60), (40, 70, 220), (235, 215, 40))
# A shown picture matches a quadrant's colour within this much per channel
# (JPEG, scaling and the views' borders blur it).
PICTURE_TOLERANCE = 48
NOT_VALIDATED_TEXT = "Your account is not validated yet."
# The sign-in's box of a refusal by the service.
LOGIN_ERROR_BOX = "Contact-list error"


def quadrant_picture(path, side=PICTURE_SIDE):
    """Writes the prepared square as a JPEG (ffmpeg encodes it from a PPM)."""
    half = side // 2
    row_top = bytes(PICTURE_QUADRANTS[0]) * half + bytes(PICTURE_QUADRANTS[1]) * half
    row_bottom = bytes(PICTURE_QUADRANTS[2]) * half + bytes(PICTURE_QUADRANTS[3]) * half
    ppm = path + ".ppm"
    with open(ppm, "wb") as f:
        f.write(b"P6\n%d %d\n255\n" % (side, side) + row_top * half + row_bottom * half)
    subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-y", "-i", ppm, "-q:v", "2", path],
                   check=True)
    os.remove(ppm)


def rgb_of(path):
    """(width, height, RGB bytes) of a picture file, read by Pillow, or by
    ffmpeg where Pillow is not installed."""
    try:
        from PIL import Image
    except ImportError:
        Image = None
    if Image:
        with Image.open(path) as image:
            converted = image.convert("RGB")
            return converted.width, converted.height, converted.tobytes()
    ppm = subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-i", path, "-f", "image2pipe",
                          "-vcodec", "ppm", "-"], capture_output=True, check=True).stdout
    fields, at = [], 0
    while len(fields) < 4:
        while ppm[at:at + 1].isspace():
            at += 1
        end_of_field = at
        while not ppm[end_of_field:end_of_field + 1].isspace():
            end_of_field += 1
        fields.append(ppm[at:end_of_field])
        at = end_of_field
    width, height = int(fields[1]), int(fields[2])
    return width, height, ppm[at + 1:at + 1 + width * height * 3]


def shown_square(path):
    """Where the picture file shows the prepared square (x, y, side), found
    by its top-left quadrant's colour, with each quadrant's middle part
    within the tolerance; None where it shows none."""
    width, height, data = rgb_of(path)

    def near(x, y, colour):
        at = (y * width + x) * 3
        return all(abs(data[at + i] - colour[i]) <= PICTURE_TOLERANCE for i in range(3))
    first = PICTURE_QUADRANTS[0]
    xs, ys = [], []
    for y in range(height):
        for x in range(width):
            if near(x, y, first):
                xs.append(x)
                ys.append(y)
    if not xs:
        return None
    left, top = min(xs), min(ys)
    half = min(max(xs) - left, max(ys) - top) + 1
    if half < 6 or left + 2 * half > width or top + 2 * half > height:
        return None
    for index, colour in enumerate(PICTURE_QUADRANTS):
        qx, qy = left + (index % 2) * half, top + (index // 2) * half
        inner = [(qx + dx, qy + dy) for dx in range(half // 4, half - half // 4)
                 for dy in range(half // 4, half - half // 4)]
        if sum(near(x, y, colour) for x, y in inner) < 0.9 * len(inner):
            return None
    return left, top, 2 * half


def picture_settings(home):
    """The instances' settings of the picture service: its upload address
    (the test instance's too, as "UseTestMasterKeys" chooses that one) and
    the host of its pictures, which the built-in address pattern admits."""
    printed = RUNNING_SERVERS.printed.seen
    upload = next(line.split()[2] for line in printed if line.startswith("pictures upload "))
    host = next(line.split()[2] for line in printed if line.startswith("pictures host "))
    return {"AccountPictureUploadURL": upload, "AccountPictureUploadTestURL": upload,
            "AccountPictureHost": host}


def shown_pictures(labels):
    """The sizes ("64x64") of the printed picture views that show pixels."""
    return [value for key, value in labels.items()
            if key.startswith("Picture") and re.fullmatch(r"\d+x\d+", value)]


def row_pictures(labels):
    """The sizes of the rows' own pictures ("Row <label>: picture 32x32, ...")."""
    return [found.group(1) for key, value in labels.items() if key.startswith("Row ")
            for found in [re.match(r"picture (\d+x\d+)", value)] if found]


def scenario_pictures(servers, a, b):
    """A's account is in B's contact list. A first signs in to an account
    that the service refuses as not validated: the sign-in window's box says
    so. Then A signs in and chooses a picture with "Picture…" (A types the
    prepared square's path into the open panel's window and presses OK):
    the servers' picture service takes
    the upload, sends the processing result to A's machine over the secure
    network and hears A's confirmation. B, signed in with its Contacts
    window open, hears A's new address from the service and shows A's
    picture in A's row. The printed row names the picture and its size; B's
    snapshot of the Contacts window, read by Pillow, and its Qt view under
    the X server show the square."""
    anna, ben = TEST_ACCOUNTS["A"][0], TEST_ACCOUNTS["B"][0]
    for instance, expected_id in ((a, FIRST_ID), (b, SECOND_ID)):
        wait_online(instance, expected_id)
    prepared = os.path.join(tempfile.mkdtemp(prefix="kl-e2e-picture-"), "anna.jpg")
    atexit.register(shutil.rmtree, os.path.dirname(prepared), True)
    quadrant_picture(prepared)
    prepared = readable_copy(prepared)

    # The refused sign-in: the service answers the password login as not
    # validated, with its text, and the sign-in window's box shows it.
    question = "account-fail 4 error 34 " + NOT_VALIDATED_TEXT
    start = len(servers.seen)
    RUNNING_SERVERS.process.stdin.write(question + "\n")
    RUNNING_SERVERS.process.stdin.flush()
    servers.wait_for(lambda line: line == question, "the servers to take the refusal",
                     start=start)
    a_start = open_sign_in_window(a)
    a.send("set %s Name %s" % (SIGN_IN_WINDOW, anna))
    a.send("set %s Password %s" % (SIGN_IN_WINDOW, TEST_ACCOUNTS["A"][1]))
    a.send("press %s Sign in" % SIGN_IN_WINDOW)
    a.windows.wait_for(LOGIN_ERROR_BOX, lambda labels: "not validated" in labels.get("Message", "")
                       and "[Resend validation e-mail]" in labels.get("Buttons", ""),
                       "A's box to say that the account is not validated, with a resend button",
                       start=a_start)
    a.send("press %s Close" % LOGIN_ERROR_BOX)

    sign_in_through_window(servers, a)
    sign_in_through_window(servers, b)
    b_start = len(b.lines.seen)
    b.send("choose %s Account > Contacts" % MAIN_WINDOW)
    b.windows.wait_for(CONTACTS_WINDOW, lambda labels: any(
        key.startswith("Contacts ") and value.startswith("%s (%s) online" % (anna, anna))
        for key, value in labels.items()), "B's contacts window to show A's account online",
        start=b_start)

    # A chooses the picture; the service publishes it and A confirms.
    from_line = len(servers.seen)
    a_start = len(a.lines.seen)
    # The open panel is a window while it waits; A types the path into it.
    a.send("press %s Picture…" % CONTACTS_WINDOW)
    a.windows.wait_for(OPEN_PANEL, lambda labels: labels.get("Choose") == "a file"
                       and labels.get("Prompt") == "Upload", "A's open panel", start=a_start)
    a.send("set %s Path %s" % (OPEN_PANEL, prepared))
    a.send("press %s OK" % OPEN_PANEL)
    uploaded = servers.wait_for(
        lambda line: re.fullmatch(r"picture uploaded %s [0-9a-f-]{36}" % re.escape(anna), line),
        "the picture service to take A's upload", start=from_line)
    job = uploaded.split()[-1]
    servers.wait_for(lambda line: line == "picture confirmed %s success" % job,
                     "A to confirm the processed picture to the service", start=from_line)
    base = next(line.split()[3] for line in servers.seen[from_line:]
                if line.startswith("picture result %s " % job))
    a.windows.wait_for(CONTACTS_WINDOW, lambda labels: labels.get("Notice") == "picture uploaded",
                       "A's contacts window to say that the picture was uploaded", start=a_start)

    # B's row of A shows the picture, printed with its size, and drawn by
    # the Qt view on B's display.
    labels = b.windows.wait_for(
        CONTACTS_WINDOW, lambda labels: row_pictures(labels),
        "B's contacts window to show A's picture (%s) in A's row" % base, start=b_start)
    print("A's picture in B's row: %s" % row_pictures(labels))
    gallery = Gallery(os.environ.get("KL_GALLERY_OUT"))
    drawn = gallery.grab(b, CONTACTS_WINDOW, "contacts-picture")
    if not shown_square(drawn):
        fail("B's contacts window as drawn does not show A's square")

    # B's window model writes the same row into its snapshot.
    snapshot = os.path.join(b.home, "tmp", "contacts-snapshot.png")
    b.send("snapshot %s %s" % (CONTACTS_WINDOW, snapshot))
    wait_for(lambda: os.path.exists(snapshot), "B's snapshot of the contacts window",
             lambda: b.printed(wait=0)[-2000:])
    found = shown_square(snapshot)
    if not found:
        fail("B's snapshot of the contacts window does not show A's square (%s)" % snapshot)
    print("the snapshot shows A's square at %s" % (found,))
    if gallery.findings and os.environ.get("KL_GALLERY_CHECKS") != "report":
        fail("the drawn windows' checks found:\n" + "\n".join(gallery.findings))


scenario_pictures.server_options = ACCOUNT_SERVER_OPTIONS + [
    "--pictures", "--account-contact", "%s:%s" % (TEST_ACCOUNTS["B"][0], TEST_ACCOUNTS["A"][0])]
def picture_environment(home):
    """The instances trust the picture service's own authority."""
    authority = next(line.split()[2] for line in RUNNING_SERVERS.printed.seen
                     if line.startswith("pictures ca "))
    return {"KL_PICTURES_CA_FILE": readable_copy(authority)}


scenario_pictures.environment = picture_environment
scenario_pictures.a_user_settings = picture_settings
scenario_pictures.b_user_settings = picture_settings
scenario_pictures.b_on_display = True


STEPS = {
    "online": scenario_online,
    "quit-servers-gone": scenario_quit_servers_gone,
    "file-box": scenario_file_box,
    "file-menu": scenario_file_menu,
    "filetransfer-download": file_transfer_step(("download",)),
    "filetransfer-upload": file_transfer_step(("upload",)),
    "connect": scenario_connect,
    "secure": scenario_secure,
    "incoming-login": scenario_incoming_login,
    "login": scenario_login,
    "panel": scenario_panel,
    "chat": scenario_session_chat,
    "conference": scenario_conference,
    "conference-timeout": scenario_conference_timeout,
    "participants": scenario_participants,
    "end": scenario_end,
    "screen": scenario_screen,
    "udp": scenario_udp,
    "udp-router": scenario_udp_router,
    "meeting": scenario_meeting,
    "meeting-forged": scenario_meeting_forged,
    "meeting-voice": scenario_meeting_voice,
    "whiteboard": scenario_whiteboard,
    "meeting-media": scenario_meeting_media,
    "meeting-media-voice": scenario_meeting_media_voice,
    "meeting-media-video": scenario_meeting_media_video,
    "meeting-cost": scenario_meeting_cost,
    "meeting-cost-two": scenario_meeting_cost_two,
    "meeting-cost-two-sound-server": scenario_meeting_cost_two_sound_server,
    "computer-sound": scenario_computer_sound,
    "meeting-voice-sound-server": scenario_meeting_voice_sound_server,
    "computer-sound-sound-server": scenario_computer_sound_sound_server,
    "windowed": scenario_windowed,
    "gallery": scenario_gallery,
    "gallery-instances": scenario_gallery_instances,
    "options": scenario_options,
    "wrong-password": scenario_wrong_password,
    "blocked": scenario_blocked,
    "quit-at-password-prompt": scenario_quit_at_password_prompt,
    "view-only": scenario_view_only,
    "clipboard": scenario_clipboard,
    "clipboard-legacy": scenario_clipboard_legacy,
    "account": scenario_account,
    "contact-chat": scenario_contact_chat,
    "contacts": scenario_contacts,
    "pictures": scenario_pictures,
}


class Way:
    """How both instances reach the servers: the port the servers listen on,
    the servers' options for it, the machine settings that point the
    instances at it and what each instance's log shows once it went that
    way (both given the proxy the servers print, if any), and what the
    servers must have seen after the instances ended."""

    def __init__(self, port, options=(), settings=lambda proxy: {}, went=lambda proxy: (),
                 seen_after=lambda servers: None, shaped=False, disturb=lambda: None,
                 nat=None):
        self.port = port
        self.options = list(options)
        self.settings = settings
        self.went = went
        self.seen_after = seen_after
        # The loopback loses, delays and reorders packets.
        self.shaped = shaped
        # What happens to the network once B sees A's screen.
        self.disturb = disturb
        # Each machine behind a NAT box of its own, the servers on the
        # public side between them: "full" masquerades as a home router
        # does, "symmetric" with a new public port per destination.
        self.nat = nat


def cut_routed_connections():
    """Aborts every TCP connection to the router, as a network that drops
    them would: both instances' carriers of the session must reconnect."""
    cut = subprocess.run(["ss", "-K", "-t", "-n", "dst", ROUTER], capture_output=True, text=True)
    aborted = [line for line in cut.stdout.splitlines() if "%s:" % ROUTER in line]
    if len(aborted) < 2:
        fail("the session's connections to the router could not be cut (%s%s)"
             % (cut.stdout, cut.stderr))
    print("cut %d connections to the router" % len(aborted))


class LoopbackShaper:
    """A poor loopback for the whole run: an iptables rule queues every
    packet it carries to the shaper helper, which drops 2 % of them and lets
    the rest through after 20 ms and up to 10 ms more, so that packets
    overtake each other."""

    LOSS_PERCENT, DELAY_MS, JITTER_MS = 2, 20, 10
    RULE = ["OUTPUT", "-o", "lo", "-j", "NFQUEUE", "--queue-num", "0", "--queue-bypass"]

    def __init__(self):
        for command in ("iptables-legacy", SHAPER):
            if not shutil.which(command):
                skip("%s is missing" % command)
        self.process = subprocess.Popen(
            [SHAPER, str(self.LOSS_PERCENT), str(self.DELAY_MS), str(self.JITTER_MS)],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        self.printed = Lines(self.process.stdout, "the loopback shaper")
        self.printed.wait_for(lambda line: line == "ready", "the loopback shaper to start")
        subprocess.run(["iptables-legacy", "-A"] + self.RULE, check=True)

    def end(self):
        """Lets the loopback go plain again and answers the shaper's figures
        (packets, dropped, overtaken)."""
        subprocess.run(["iptables-legacy", "-D"] + self.RULE, check=False)
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
        end(self.process)
        self.printed.wait_for(lambda line: line.startswith("shaped "), "the shaper's figures",
                              seconds=10)
        figures = re.search(r"shaped packets=(\d+) dropped=(\d+) overtaken=(\d+)",
                            "\n".join(self.printed.seen))
        return tuple(int(value) for value in figures.groups())


def squid_log(servers):
    """The lines of squid's access log so far."""
    servers.process.stdin.write("squid-log\n")
    servers.process.stdin.flush()
    start = len(servers.printed.seen)
    servers.printed.wait_for(lambda line: line == "squid-log end", "squid's access log",
                             start=start)
    return [line for line in servers.printed.seen[start:] if line.startswith("squid ")]


def squid_connects(servers):
    """Every server was reached through squid's CONNECT: its access log names
    each address on 443. A tunnel's line is written once squid saw it close,
    which for the long-lived ones is just after the instances ended."""
    missing = [MASTER, KEEPALIVE, ROUTER]
    log = []

    def all_seen():
        log[:] = squid_log(servers)
        missing[:] = [address for address in missing
                      if not any(re.search(r"\bCONNECT %s:443\b" % re.escape(address), line)
                                 for line in log)]
        return not missing
    wait_for(all_seen, "tunnels through squid to the servers",
             lambda: "none to %s; squid's log:\n%s" % (", ".join(missing), "\n".join(log)),
             seconds=30)


def went_through(port, kind, proxy=None):
    """What an instance's log shows once its connection check found `port`
    (through `proxy`, the manual one, when given) and its keep-alive channel
    and its session went that way (`kind`, the name of the connection
    kind)."""
    through = ()
    if proxy:
        through = (r"NetWatchdog: Port %d proxy connection type=2, ip='%s'"
                   % (port, re.escape(proxy)),)
    return through + (r"NetWatchdog: Ping successful! Port: %d" % port,
            r"HandleLoginUserAnswer\(\): KeepAliveServer %s:%d" % (re.escape(KEEPALIVE), port),
            r"session (to \d+ )?via %s, protocol %s\b" % (re.escape(ROUTER), kind))


WAYS = {
    # Plain TCP is the only way the settings allow.
    "": Way(5938, settings=lambda proxy: {"AllowedConnectionProtocols": 8,
                                          "ConnectionProtocol": 8}),
    # Every way is allowed, but only the tunnel's port answers: the
    # connection check tries 5938 and 443 first.
    "-http": Way(80, ["--way", "http"],
                 settings=lambda proxy: {"AllowedConnectionProtocols": 15},
                 went=lambda proxy: went_through(80, "Http")),
    # The proxy is the machine's explicit choice (type 2, manual).
    "-443-proxy": Way(443, ["--way", "443", "--squid"],
                      settings=lambda proxy: {"AllowedConnectionProtocols": 15,
                                              "Proxy_Type": 2, "Proxy_IP": proxy},
                      went=lambda proxy: went_through(443, "Port443", proxy),
                      seen_after=squid_connects),
    # Plain TCP over a loopback that loses, delays and reorders packets,
    # whose connections to the router are cut while the session runs.
    "-lossy": Way(5938, settings=lambda proxy: {"AllowedConnectionProtocols": 8,
                                                "ConnectionProtocol": 8},
                  went=lambda proxy: (r"ProcessReconnectToSessionAnswer\(\): Reconnect was "
                                      r"successful with client \d+",),
                  shaped=True, disturb=cut_routed_connections),
    # Plain TCP from behind two NATs: a direct UDP path punches through the
    # one, not through the other.
    "-nat": Way(5938, settings=lambda proxy: {"AllowedConnectionProtocols": 8,
                                              "ConnectionProtocol": 8}, nat="full"),
    "-symmetric-nat": Way(5938, settings=lambda proxy: {"AllowedConnectionProtocols": 8,
                                                        "ConnectionProtocol": 8},
                          nat="symmetric"),
    # Plain TCP on one LAN with a third host that sends the machines'
    # datagrams on to both of them, where the direct path carries only small
    # ones: the UDP set-up takes nothing from the third host and fails.
    "-reflector": Way(5938, settings=lambda proxy: {"AllowedConnectionProtocols": 8,
                                                    "ConnectionProtocol": 8},
                      nat="reflector"),
}


# The way of the scenario that runs.
WAY = None


def parse_scenario(name):
    """(step, way) of a scenario name."""
    for suffix in sorted(WAYS, key=len, reverse=True):
        step = name[:len(name) - len(suffix)] if suffix else name
        if name.endswith(suffix) and step in STEPS:
            return STEPS[step], WAYS[suffix]
    fail("no scenario %r" % name)
    return None


class Servers:
    """The servers' process and the lines it printed."""

    def __init__(self, process):
        self.process = process
        self.printed = Lines(process.stdout, "the servers")


# The list of the product's programs that the build writes into its folder
# ("program PATH" and "folder PATH" lines, relative to that folder).
PRODUCT_MANIFEST = "product-programs.txt"


def staged_product():
    """Copies what the manifest of a build folder lists, keeping its layout
    below that folder, into a folder of its own, removed when this script
    ends; answers the copied application. The build folder is the one of
    KL_E2E_PROGRAMS_DIR (relative to the source tree), where set, else the
    one of the application under test (KL_PRODUCT_MANIFEST). Nothing else of
    the build comes along: a program the manifest misses is missing."""
    folder = os.environ.get("KL_E2E_PROGRAMS_DIR")
    if folder:
        manifest = os.path.join(os.environ["KL_TEST_SOURCE_DIR"], folder, PRODUCT_MANIFEST)
    else:
        manifest = os.environ["KL_PRODUCT_MANIFEST"]
    build = os.path.dirname(os.path.abspath(manifest))
    staged = tempfile.mkdtemp(prefix="kl-e2e-product-")
    atexit.register(shutil.rmtree, staged, True)
    os.chmod(staged, 0o755)
    application = None
    with open(manifest) as f:
        entries = [line.split(" ", 1) for line in f.read().splitlines() if line]
    for kind, path in entries:
        source, copy = os.path.join(build, path), os.path.join(staged, path)
        parent = os.path.dirname(copy)
        os.makedirs(parent, exist_ok=True)
        while parent != staged:
            os.chmod(parent, 0o755)
            parent = os.path.dirname(parent)
        if kind == "folder":
            shutil.copytree(source, copy)
        elif kind == "program":
            shutil.copy2(source, copy)
            if application is None:
                application = copy
        else:
            fail("%s: unknown entry %r" % (manifest, kind))
    if application is None:
        fail("%s lists no program" % manifest)
    print("running the programs of %s: %s" % (build, ", ".join(path for _, path in entries)))
    return application


def run():
    subprocess.run(["ip", "link", "set", "lo", "up"], check=True)
    global APPLICATION, WAY, ROAD
    if SCENARIO == "run-build":
        APPLICATION = staged_product()
    if SCENARIO == "x-server":
        check_x_server_between_clients()
        return
    if SCENARIO == "gallery-helpers":
        run_gallery_helpers()
        return
    owner, run_as = ordinary_user()
    quit_scenario = QUIT_SCENARIO.fullmatch(SCENARIO)
    if quit_scenario:
        WAY, ROAD = WAYS[""], LanRoad
        run_lan_quit_during_connect(owner, run_as, quit_scenario.group(1) == "in-session",
                                    int(quit_scenario.group(2)) - 1)
        return
    if SCENARIO == "silences":
        WAY, ROAD = WAYS[""], LanRoad
        run_silences(owner, run_as)
        return
    if SCENARIO in LAN_STEPS or SCENARIO == "run-build":
        WAY, ROAD = WAYS[""], LanRoad
        # The programs of a build as they are, in the README's LAN story.
        step, a_switched_on = LAN_STEPS["lan" if SCENARIO == "run-build" else SCENARIO]
        run_lan(owner, run_as, step, a_switched_on)
        return
    step, way = parse_scenario(SCENARIO)
    WAY = way
    shaper = LoopbackShaper() if way.shaped else None
    try:
        run_way(owner, run_as, step, way)
    finally:
        if shaper:
            packets, dropped, overtaken = shaper.end()
            print("the loopback shaper took %d packets, dropped %d, let %d overtake"
                  % (packets, dropped, overtaken))
    if shaper and (dropped == 0 or overtaken == 0):
        fail("the loopback lost or reordered nothing (%d packets)" % packets)


def run_way(owner, run_as, step, way):
    if not way.nat:
        run_way_on(owner, run_as, step, way, None)
        return
    # The servers listen on the public side's addresses.
    global MASTER, KEEPALIVE, ROUTER, PING_SERVERS
    MASTER, KEEPALIVE, ROUTER = (NAT_PUBLIC % NAT_SERVERS[name]
                                 for name in ("master", "keepalive", "router"))
    PING_SERVERS = ",".join(NAT_PUBLIC % number for number in NAT_SERVERS["ping"])
    if way.nat == "reflector":
        if not shutil.which("nft"):
            skip("nft is not installed")
        network = ReflectorNamespaces()
        global REFLECTOR
        REFLECTOR = network
    else:
        network = NatNamespaces(way.nat == "symmetric")
    try:
        run_way_on(owner, run_as, step, way, network)
    finally:
        network.end()


def user_settings_of(step, name, home):
    """The user settings a step gives the instance `name` ("a" or "b"): a
    dict, or a function of its home that makes one."""
    settings = getattr(step, name + "_user_settings", None)
    return settings(home) if callable(settings) else settings


def run_way_on(owner, run_as, step, way, network):
    """The instances at the servers, each in the namespace of its name and
    the servers in "public" when `network` is given."""
    place = (lambda name: network.prefix(name)) if network else (lambda name: [])
    with tempfile.TemporaryDirectory() as servers_home, \
            tempfile.TemporaryDirectory() as home_a, tempfile.TemporaryDirectory() as home_b:
        servers = Servers(subprocess.Popen(
            place("public") + [SERVERS, "--master", "%s:%d" % (MASTER, way.port),
             "--keepalive", "%s:%d" % (KEEPALIVE, way.port),
             "--router", "%s:%d" % (ROUTER, way.port)] + way.options +
            (["--ping-servers", PING_SERVERS]
             if step is scenario_udp or getattr(step, "ping_servers", False) else []) +
            (["--udp-router"] if step is scenario_udp_router else []) +
            list(getattr(step, "server_options", [])),
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
            env=dict(os.environ, KL_HOME=servers_home,
                     **({"KL_SERVERS_LOG": "1"} if os.environ.get("KL_E2E_KEEP") else {}))))
        printed = servers.printed
        global RUNNING_SERVERS
        RUNNING_SERVERS = servers
        instances = []
        passed = False
        try:
            printed.wait_for(lambda line: line == "ready", "the servers to start")
            proxy = next((line.split()[1] for line in printed.seen
                          if line.startswith("proxy ")), None)
            settings = way.settings(proxy)
            # A first, so that the first registration is A's.
            environment = None
            if step in (scenario_gallery, scenario_gallery_instances, scenario_meeting):
                environment = offscreen_environment(home_a)
            elif step is scenario_windowed:
                environment = dict(offscreen_environment(home_a), **larger_screen_than_b())
            global X_SERVER
            if step in MEDIA_STEPS + (scenario_meeting_cost,):
                X_SERVER = XServer()
                environment = dict(desktop_environment(home_a, X_SERVER.display),
                                   KL_STANDIN_CAMERA_LABEL=str(CAMERA_LABELS["A"]))
            environment = drawn_environment(environment, home_a)
            if getattr(step, "environment", None):
                environment = dict(environment or {}, **step.environment(home_a))
            a = Instance("A", home_a, 5610, owner, place("A") + run_as, FIRST_ID, settings,
                         environment=environment,
                         user_settings=user_settings_of(step, "a", home_a))
            instances.append(a)
            printed.wait_for(lambda line: line.startswith("request Login id=%d" % FIRST_ID),
                             "A's login under the ID %d" % FIRST_ID)
            environment = None
            if step in (scenario_windowed, scenario_meeting_voice, scenario_meeting_cost) + \
                    MEDIA_STEPS:
                X_SERVER = X_SERVER or XServer()
                environment = desktop_environment(home_b, X_SERVER.display)
                if step in MEDIA_STEPS + (scenario_meeting_cost,):
                    environment["KL_STANDIN_CAMERA_LABEL"] = str(CAMERA_LABELS["B"])
            elif step in (scenario_gallery, scenario_gallery_instances):
                environment = offscreen_environment(home_b)
            elif getattr(step, "b_on_display", False):
                X_SERVER = X_SERVER or XServer()
                environment = desktop_environment(home_b, X_SERVER.display)
            environment = drawn_environment(environment, home_b)
            if getattr(step, "environment", None):
                environment = dict(environment or {}, **step.environment(home_b))
            b = Instance("B", home_b, 5620, owner, place("B") + run_as, SECOND_ID, settings,
                         environment=environment,
                         user_settings=user_settings_of(step, "b", home_b))
            instances.append(b)
            printed.wait_for(lambda line: line.startswith("request Login id=%d" % SECOND_ID),
                             "B's login under the ID %d" % SECOND_ID)
            step(printed, a, b)
            grab_open_windows((a, b))
            # What the way leaves in the logs can come after the step's own
            # checks (a carrier cut by the lossy way reconnects in the
            # background while the session goes on over another).
            for instance in (a, b):
                for pattern in way.went(proxy):
                    wait_for(lambda i=instance, p=pattern: re.search(p, i.log()) is not None,
                             "%s's log to show %r" % (instance.name, pattern),
                             lambda i=instance: i.log()[-6000:])
            passed = True
        finally:
            # A step that says so has its instances quit side by side (each
            # quits on its own, none waits on another's end).
            if getattr(step, "end_side_by_side", False):
                statuses = quit_side_by_side(instances)
            else:
                statuses = [instance.end() for instance in instances]
            keep_printed(instances)
            try:
                if passed:
                    way.seen_after(servers)
            finally:
                servers_status = end(servers.process)
                keep_servers(servers_home, servers.printed)
                if X_SERVER:
                    X_SERVER.end()
        if any(status != 0 for status in statuses):
            fail("an instance did not end cleanly (%s); they printed last:\n%s"
                 % (statuses, unclean_ends(instances, statuses)))
        if servers_status != 0:
            printed = servers.printed.drain(0)
            keep = os.environ.get("KL_E2E_KEEP")
            if keep:
                with open(os.path.join(keep, "servers-printed.txt"), "w") as f:
                    f.write(printed)
            fail("the servers did not end cleanly (%s); they printed last:\n%s"
                 % (servers_status, "\n".join(printed.splitlines()[-80:])))


if __name__ == "__main__":
    started = time.monotonic()
    run()
    print("PASS in %.1f s" % (time.monotonic() - started))
