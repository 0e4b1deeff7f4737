"""Frames and input latency between two running instances, as a supporter
feels them: A shows the desktop program's test pattern on a 1920 x 1080
screen at 60 frames a second, B watches it, and B's keys come back to B as
the change A's desktop draws for each.

Each run starts the loopback servers and two instances as the end-to-end
session scenarios do (tests/e2e/session_test.py, whose machinery this
reuses), B logs in to A and then:
- for some seconds, every screen update that reaches B's decoded bitmap is
  counted (B's remote-screen probe logs, on the monotonic clock all
  processes share, each time the pattern's frame counter changed in the
  decoded bitmap), and the CPU time of each process is read from /proc:
  updates per second at B and CPU milliseconds per frame shown;
- keys are typed at B one at a time, at random moments: the time from the
  write of the key to B's command line until B's decoded bitmap first shows
  the key count that A's desktop draws, median and 99th percentile.

The ways: the TCP carrier through the router, the direct UDP carrier, and
the LAN way between two network namespaces, each also with 5 % of the
packets between the machines lost (the e2e loopback shaper, without delay;
the links between a machine's own processes stay whole). And the LAN way
with A sharing its own X display rather than the pattern ("x11": an X
client that changes only its numbers; "x11-full": one that changes every
pixel of the screen in every frame), and with A sharing a headless Wayland
desktop of the same size ("wayland-full": a full-screen terminal on it
changes its background, every pixel, as often as the compositor draws it,
and B's updates are the changes its probe sees; "wayland": the terminal stays
still, and what each process costs over a minute of it is the figure).

Usage: frames_and_keys.py BUILD_DIR [RUN ...]   (runs: see RUNS; all by
default). Needs root (the instances run as an ordinary account in network
namespaces of their own); prints SKIPPED and ends with 77 where that is not
possible.
"""

import os
import random
import re
import signal
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
E2E = os.path.join(SOURCE, "tests", "e2e")
sys.path.insert(0, E2E)

BUILD = (os.path.abspath(sys.argv[1]) if len(sys.argv) > 1
         else os.path.join(SOURCE, "build", "bench"))
SERVERS = os.path.join(BUILD, "tests", "kl_loopback_servers")
ANIMATOR = os.path.join(BUILD, "tests", "kl_x11_animator")
APPLICATION = os.path.join(BUILD, "program", "kolmarinth")

# The session scenarios read their programs from their command line.
_arguments = sys.argv
sys.argv = [os.path.join(E2E, "session_test.py"), SERVERS, APPLICATION, "bench"]
import session_test as e2e  # noqa: E402
from e2e_support import (LOG_NAME, Lines, fail, in_own_namespace, inside_namespace,  # noqa: E402
                         wait_for)
sys.argv = _arguments

WIDTH, HEIGHT, FRAMES_PER_SECOND = 1920, 1080, 60
# How long the updates are counted, and how many keys are typed.
COUNT_SECONDS = float(os.environ.get("KL_BENCH_COUNT_SECONDS", "6"))
KEYS = int(os.environ.get("KL_BENCH_KEYS", "150"))
LOSS_PERCENT = 5
# The bars.
UPDATES_BAR = 30
IDLE_CORE_PERCENT_BAR = 0.5
# How long an idle desktop is watched.
IDLE_SECONDS = float(os.environ.get("KL_BENCH_IDLE_SECONDS", "60"))
KEY_P99_BAR_MS = {False: 50, True: 150}

# Where the pattern keeps its frame counter and its key count (the centres
# of their cells: SyntheticScreen's grid row 4, cells of 8 x 16 from 16, 16
# into the row, the key count 24 below the counter).
CELL_X = [16 + 4 + 8 * bit for bit in range(32)]
COUNTER_Y, KEYS_Y = 4 * 64 + 16 + 8, 4 * 64 + 16 + 24 + 8
PROBE = ",".join("%d:%d" % (x, y) for y in (COUNTER_Y, KEYS_Y) for x in CELL_X)
PROBE_LINE = re.compile(r"Remote screen probe: at (\d+) us shows ([0-9A-F,]+)")


def cells_value(words):
    value = 0
    for word in words:
        value = value << 1 | (1 if (int(word, 16) >> 8) & 0xFF > 0x80 else 0)
    return value


class ProbeLog:
    """B's probe lines as they are written to B's log: (seconds on the
    monotonic clock, frame counter, key count) of each change."""

    def __init__(self, instance):
        self.instance = instance
        self.offset = 0
        self.pending = ""
        self.seen = []

    def read(self):
        path = self._path()
        if path is None:
            return self.seen
        with open(path, encoding="utf-8", errors="replace") as f:
            f.seek(self.offset)
            text = f.read()
            self.offset = f.tell()
        lines = (self.pending + text).split("\n")
        self.pending = lines.pop()
        for line in lines:
            found = PROBE_LINE.search(line)
            if found:
                words = found.group(2).split(",")
                self.seen.append((int(found.group(1)) / 1e6, cells_value(words[:32]),
                                  cells_value(words[32:64])))
        return self.seen

    def _path(self):
        for root, _, files in os.walk(self.instance.home):
            if LOG_NAME in files:
                return os.path.join(root, LOG_NAME)
        return None


def cpu_seconds(pid):
    try:
        with open("/proc/%d/stat" % pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
    except OSError:
        return None
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


# What each program of an instance is, by its command name (at most 15
# characters).
PROGRAM_NAMES = {"kolmarinth": "application", "Kolmarinth_Desk": "desktop"}


def process_name(pid):
    try:
        with open("/proc/%d/comm" % pid) as f:
            name = f.read().strip()
    except OSError:
        return "?"
    return PROGRAM_NAMES.get(name, name)


def measured_processes(servers_process, a, b):
    """(label, pid) of every process of the run."""
    found = []
    for instance in (a, b):
        for pid in dict.fromkeys(instance.processes() + instance.started_desktops()):
            found.append(("%s %s" % (instance.name, process_name(pid)), pid))
    if servers_process:
        found.append(("servers", servers_process.pid))
    return found


TCP_COUNTERS = ("RetransSegs", "TCPTimeouts", "TCPLossProbes", "TCPFastRetrans")


def tcp_counters(pids):
    """The TCP retransmission counters of the network namespaces of `pids`
    (each namespace once), summed."""
    totals = dict.fromkeys(TCP_COUNTERS, 0)
    seen = set()
    for pid in pids:
        try:
            namespace = os.readlink("/proc/%d/ns/net" % pid)
        except OSError:
            continue
        if namespace in seen:
            continue
        seen.add(namespace)
        for name in ("snmp", "netstat"):
            with open("/proc/%d/net/%s" % (pid, name)) as f:
                lines = f.read().splitlines()
            for heads, values in zip(lines[0::2], lines[1::2]):
                for head, value in zip(heads.split()[1:], values.split()[1:]):
                    if head in totals:
                        totals[head] += int(value)
    return totals


def percentile(values, fraction):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(round(fraction * (len(ordered) - 1))))]


def count_updates(probe, processes, by_changes=False):
    """Updates per second at B over COUNT_SECONDS, and CPU ms per frame of
    each process. With `by_changes` every change the probe saw is an update
    (a screen without the pattern's counter, whose every frame changes the
    probed pixels); the frames sent are not known then."""
    probe.read()
    before = {label: cpu_seconds(pid) for label, pid in processes}
    started = time.monotonic()
    time.sleep(COUNT_SECONDS)
    ended = time.monotonic()
    after = {label: cpu_seconds(pid) for label, pid in processes}
    seen = [entry for entry in probe.read() if started <= entry[0] <= ended]
    if by_changes:
        updates, sent = len(seen), 0
    else:
        frames = sorted({counter for _, counter, _ in seen})
        updates = len(frames)
        sent = frames[-1] - frames[0] + 1 if frames else 0
    cpu = {label: (after[label] - before[label]) * 1000 / max(updates, 1)
           for label, _ in processes if before[label] is not None and after[label] is not None}
    return updates / (ended - started), sent / (ended - started), cpu


def key_arrivals(a, start):
    """The wall-clock times (seconds) at which A's desktop program logged
    each key after the log offset `start`."""
    arrivals = []
    for line in a.log()[start:].splitlines():
        if "Desktop process: input key " in line:
            found = re.match(r"(\d{4})/(\d\d)/(\d\d) (\d\d):(\d\d):(\d\d)\.(\d{3})", line)
            if found:
                parts = [int(value) for value in found.groups()]
                arrivals.append(time.mktime(tuple(parts[:6]) + (0, 0, -1)) + parts[6] / 1000)
    return arrivals


def type_keys(a, b, probe, title):
    """Milliseconds from each key written to B until B's decoded bitmap
    shows it, and (where A's log shows the key) until A's desktop program
    received it."""
    probe.read()
    shown = max((keys for _, _, keys in probe.seen), default=0)
    latencies = []
    pressed_wall = []
    log_start = len(a.log())
    for _ in range(KEYS):
        # At a random moment of the frame.
        time.sleep(random.uniform(0.005, 0.040))
        wanted = shown + 1
        pressed = time.monotonic()
        b.send("type %s k" % title)
        deadline = pressed + 10
        arrived = None
        while arrived is None:
            for at, _, keys in probe.read()[-50:]:
                if keys >= wanted and at >= pressed:
                    arrived = at
                    shown = keys
                    break
            if arrived is None:
                if time.monotonic() > deadline:
                    fail("key %d never showed at B" % wanted)
                time.sleep(0.002)
        latencies.append((arrived - pressed) * 1000)
        pressed_wall.append(time.time() - (time.monotonic() - pressed))
    arrivals = key_arrivals(a, log_start)
    to_a = ([(arrival - wall) * 1000 for arrival, wall in zip(arrivals, pressed_wall)]
            if len(arrivals) == len(pressed_wall) else [])
    return latencies, to_a


RESULTS = []


def measure(name, lossy, servers_process, a, b, motion):
    """The step of every run once B logged in to A."""
    probe = ProbeLog(b)
    wait_for(lambda: probe.read(), "B's probe to see A's screen", lambda: e2e.both_logs(a, b))
    b.printed(wait=0)
    title = e2e.remote_screen_title(b)
    # The first whole screens are behind us.
    time.sleep(1.0)
    processes = measured_processes(servers_process, a, b)
    rate, sent, cpu = count_updates(probe, processes)
    row = {"run": name, "motion": motion, "updates_per_second": rate, "frames_sent": sent,
           "cpu_ms_per_frame": cpu}
    before = tcp_counters([a.process.pid, b.process.pid])
    latencies, to_a = type_keys(a, b, probe, title)
    after = tcp_counters([a.process.pid, b.process.pid])
    row["key_ms"] = latencies
    row["key_to_a_ms"] = to_a
    row["tcp_while_typing"] = {name: after[name] - before[name] for name in TCP_COUNTERS}
    RESULTS.append(row)
    report(row, lossy)


def report(row, lossy):
    if "idle_core_percent" in row:
        report_idle(row)
        return
    text = ("%-14s %-10s updates/s at B %5.1f (of %5.1f sent; bar >= %d at 1920x1080 for the "
            "block: %s)" % (row["run"], row["motion"], row["updates_per_second"],
                            row["frames_sent"], UPDATES_BAR,
                            "met" if row["updates_per_second"] >= UPDATES_BAR else "MISSED")
            if row["motion"] in ("block", "display") else
            "%-14s %-10s updates/s at B %5.1f (every pixel changed; bar >= %d at 1920x1080: %s)"
            % (row["run"], row["motion"], row["updates_per_second"], UPDATES_BAR,
               "met" if row["updates_per_second"] >= UPDATES_BAR else "MISSED")
            if row["motion"] == "compositor" else
            "%-14s %-10s updates/s at B %5.1f (of %5.1f sent)"
            % (row["run"], row["motion"], row["updates_per_second"], row["frames_sent"]))
    print(text)
    print("%-25s CPU ms per frame: %s" % ("", ", ".join(
        "%s %.2f" % (label, value) for label, value in sorted(row["cpu_ms_per_frame"].items()))))
    if "key_ms" in row:
        keys = row["key_ms"]
        bar = KEY_P99_BAR_MS[lossy]
        p99 = percentile(keys, 0.99)
        print("%-25s key to update: median %.1f ms, p99 %.1f ms, max %.1f ms (n=%d; bar p99 < "
              "%d ms: %s)" % ("", statistics.median(keys), p99, max(keys), len(keys), bar,
                              "met" if p99 < bar else "MISSED"))
        print("%-25s TCP while typing: %s" % ("", ", ".join(
            "%s %d" % item for item in row["tcp_while_typing"].items())))
        to_a = row["key_to_a_ms"]
        if to_a:
            slowest = sorted(range(len(keys)), key=lambda i: keys[i])[-3:]
            print("%-25s key to A's desktop: median %.1f ms, p99 %.1f ms; the slowest keys "
                  "(total = to A + back to B): %s" % (
                      "", statistics.median(to_a), percentile(to_a, 0.99),
                      ", ".join("%.0f = %.0f + %.0f" % (keys[i], to_a[i], keys[i] - to_a[i])
                                for i in reversed(slowest))))
    sys.stdout.flush()


def report_idle(row):
    shares = row["idle_core_percent"]
    desktop = shares.get("A desktop")
    print("%-14s %-10s %.0f s with nothing changing, %% of a core: %s (bar for A's desktop "
          "process < %.1f %%: %s)" % (
              row["run"], row["motion"], row["seconds"], ", ".join(
                  "%s %.3f" % item for item in sorted(shares.items())),
              IDLE_CORE_PERCENT_BAR, "not measured" if desktop is None else
              "met" if desktop < IDLE_CORE_PERCENT_BAR else "MISSED"))
    sys.stdout.flush()


def measure_still(name, a, b, motion):
    """Once B watches A's desktop, where nothing changes: each process's
    share of a core over IDLE_SECONDS."""
    probe = ProbeLog(b)
    wait_for(lambda: probe.read(), "B's probe to see A's screen", lambda: e2e.both_logs(a, b))
    # The first whole screens are behind us.
    time.sleep(2.0)
    processes = measured_processes(None, a, b)
    before = {label: cpu_seconds(pid) for label, pid in processes}
    started = time.monotonic()
    time.sleep(IDLE_SECONDS)
    seconds = time.monotonic() - started
    after = {label: cpu_seconds(pid) for label, pid in processes}
    shares = {label: 100 * (after[label] - before[label]) / seconds for label, _ in processes
              if before[label] is not None and after[label] is not None}
    row = {"run": name, "motion": motion, "seconds": seconds, "idle_core_percent": shares}
    RESULTS.append(row)
    report(row, False)


class LossyLink:
    """LOSS_PERCENT of the packets that leave through `link` in the namespace
    of `prefix` are dropped by the loopback shaper (no delay); with
    `spare_local_tcp`, TCP between two ends on 127.0.0.1 is left whole: on
    the loopback those are the links between the processes of one machine
    (the application and its desktop program), while the servers listen on
    addresses of their own and the direct UDP carrier is UDP."""

    def __init__(self, prefix, link, spare_local_tcp=False):
        self.prefix = prefix
        self.rules = []
        if spare_local_tcp:
            self.rules.append(["OUTPUT", "-o", link, "-p", "tcp", "-s", "127.0.0.1", "-d",
                               "127.0.0.1", "-j", "ACCEPT"])
        self.rules.append(["OUTPUT", "-o", link, "-j", "NFQUEUE", "--queue-num", "0",
                           "--queue-bypass"])
        self.process = subprocess.Popen(prefix + [e2e.SHAPER, str(LOSS_PERCENT), "0", "0"],
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.STDOUT, text=True)
        self.printed = Lines(self.process.stdout, "the loopback shaper")
        self.printed.wait_for(lambda line: line == "ready", "the loopback shaper to start")
        for rule in self.rules:
            subprocess.run(prefix + ["iptables-legacy", "-A"] + rule, check=True)

    def end(self):
        for rule in self.rules:
            subprocess.run(self.prefix + ["iptables-legacy", "-D"] + rule, check=False)
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
        e2e.end(self.process)
        self.printed.wait_for(lambda line: line.startswith("shaped "), "the shaper's figures",
                              seconds=10)
        print("%-25s shaper: %s" % ("", [line for line in self.printed.seen
                                          if line.startswith("shaped ")][-1]))


TCP_ONLY = {"AllowedConnectionProtocols": 8, "ConnectionProtocol": 8}


def routed_run(name, udp, lossy, motion):
    way = e2e.Way(5938, settings=lambda proxy: TCP_ONLY)
    e2e.WAY, e2e.ROAD = way, e2e.RoutedRoad

    def step(servers, a, b):
        e2e.scenario_login(servers, a, b)
        if udp:
            for instance in (a, b):
                wait_for(lambda i=instance: e2e.switched_to_udp(i),
                         "%s's session to switch onto the direct UDP carrier" % instance.name,
                         lambda: e2e.both_logs(a, b))
        measure(name, lossy, e2e.RUNNING_SERVERS.process, a, b, motion)
    step.ping_servers = udp
    owner, run_as = e2e.ordinary_user()
    link = LossyLink([], "lo", spare_local_tcp=True) if lossy else None
    try:
        e2e.run_way_on(owner, run_as, step, way, None)
    finally:
        if link:
            link.end()


def lan_run(name, lossy, motion):
    e2e.WAY, e2e.ROAD = e2e.WAYS[""], e2e.LanRoad
    owner, run_as = e2e.ordinary_user()
    namespaces = e2e.LanNamespaces()
    links = []
    try:
        if lossy:
            links = [LossyLink(namespaces.prefix(side), namespaces.LINKS[side])
                     for side in ("A", "B")]
        import tempfile
        with tempfile.TemporaryDirectory() as home_a, tempfile.TemporaryDirectory() as home_b:
            instances = []
            try:
                a = e2e.Instance("A", home_a, 5610, owner, namespaces.prefix("A") + run_as, 0, {},
                                 e2e.LAN_SWITCH)
                instances.append(a)
                b = e2e.Instance("B", home_b, 5620, owner, namespaces.prefix("B") + run_as, 0, {},
                                 e2e.LAN_SWITCH)
                instances.append(b)
                e2e.scenario_login(None, a, b)
                measure(name, lossy, None, a, b, motion)
            finally:
                for instance in instances:
                    instance.end()
    finally:
        for link in links:
            link.end()
        namespaces.end()


class BenchXServer(e2e.XServer):
    """A's own X display for the shared-display run, of the runs' size."""
    SCREEN = (WIDTH, HEIGHT)


def x11_run(name, motion):
    """The LAN way with A sharing its own X display (Xvfb, 1920 x 1080)
    rather than the test pattern: on it an X client changes every pixel of
    the screen 60 times a second and shows its frame number and the keys it
    received where the pattern shows its own (tests/helpers/x11_animator.cpp),
    so that B's probe reads them alike. A's desktop program looks at the
    display as often as it does by itself. With the motion "cells" the
    pattern stays still and only the numbers change, as on a desktop where
    little moves."""
    if not os.access(ANIMATOR, os.X_OK):
        fail("%s is not built" % ANIMATOR)
    e2e.WAY, e2e.ROAD = e2e.WAYS[""], e2e.LanRoad
    owner, run_as = e2e.ordinary_user()
    namespaces = e2e.LanNamespaces()
    x = BenchXServer(numbers=range(150, 200))
    animator = subprocess.Popen([ANIMATOR, str(FRAMES_PER_SECOND), motion],
                                env=dict(os.environ, DISPLAY=x.display),
                                stdout=subprocess.PIPE, text=True)
    try:
        if animator.stdout.readline().strip() != "animating":
            fail("the animator did not start on %s" % x.display)
        import tempfile
        with tempfile.TemporaryDirectory() as home_a, tempfile.TemporaryDirectory() as home_b:
            instances = []
            try:
                a = e2e.Instance("A", home_a, 5610, owner, namespaces.prefix("A") + run_as, 0, {},
                                 e2e.LAN_SWITCH,
                                 environment={"DISPLAY": x.display, "KL_HEADLESS": "1"},
                                 user_settings={"DesktopStandIn": 0})
                instances.append(a)
                b = e2e.Instance("B", home_b, 5620, owner, namespaces.prefix("B") + run_as, 0, {},
                                 e2e.LAN_SWITCH)
                instances.append(b)
                e2e.scenario_login(None, a, b)
                wait_for(lambda: "Desktop process: sharing the X display %s" % x.display
                         in a.log(), "A's desktop process to share its X display",
                         lambda: e2e.both_logs(a, b))
                measure(name, False, None, a, b,
                        "display" if motion == "everything" else "cells")
            finally:
                for instance in instances:
                    instance.end()
    finally:
        animator.terminate()
        e2e.end(animator)
        x.end()
        namespaces.end()


class BenchWaylandDesktop:
    """A's own headless Wayland desktop of the runs' size (one virtual
    monitor) with a terminal shown full screen on it; with `changing` the
    terminal's background takes another colour every 10 ms, more often
    than the compositor draws, every pixel of the screen, else it stays
    still."""

    REPAINT = ("i=0; while :; do i=$(( (i + 0x010203) & 0xffffff )); "
               "printf '\\033]11;#%06x\\007' $i; sleep 0.01; done")

    def __init__(self, changing):
        import shutil
        import tempfile
        import headless_wayland
        missing = headless_wayland.MISSING + ([] if shutil.which("foot") else ["foot"])
        if missing:
            print("SKIPPED: not installed: %s" % " ".join(missing))
            sys.exit(0)
        self.folder = tempfile.mkdtemp(prefix="kl-bench-wayland-")
        self.desktop = headless_wayland.HeadlessWayland(self.folder,
                                                        ("%dx%d" % (WIDTH, HEIGHT),))
        self.terminal = subprocess.Popen(
            ["foot", "--fullscreen", "sh", "-c", self.REPAINT if changing else "sleep infinity"],
            env=self.desktop.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        # The desktop process takes the compositor's own remote desktop:
        # the portal's dialog has nobody to answer it here.
        self.environment = dict(
            (name, self.desktop.env[name]) for name in
            ("DBUS_SESSION_BUS_ADDRESS", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR", "XDG_SESSION_TYPE"))
        self.environment.update(KL_WAYLAND_SOURCE="compositor", KL_HEADLESS="1")

    def end(self):
        import shutil
        if self.terminal.poll() is None:
            self.terminal.terminate()
        e2e.end(self.terminal)
        self.desktop.stop()
        shutil.rmtree(self.folder, True)


def wayland_run(name, changing):
    """The LAN way with A sharing a headless Wayland desktop of 1920 x 1080
    (its compositor's own remote desktop, as the wayland-desktop scenario
    takes it; A runs as root, whose the compositor's bus is): with the
    terminal changing every pixel, updates per second at B and CPU per
    frame; with it still, each process's share of a core."""
    e2e.WAY, e2e.ROAD = e2e.WAYS[""], e2e.LanRoad
    owner, run_as = e2e.ordinary_user()
    namespaces = e2e.LanNamespaces()
    desktop = BenchWaylandDesktop(changing)
    try:
        import tempfile
        with tempfile.TemporaryDirectory() as home_a, tempfile.TemporaryDirectory() as home_b:
            instances = []
            try:
                a = e2e.Instance("A", home_a, 5610, (0, 0), namespaces.prefix("A"), 0, {},
                                 e2e.LAN_SWITCH, environment=dict(desktop.environment),
                                 user_settings={"DesktopStandIn": 0})
                instances.append(a)
                b = e2e.Instance("B", home_b, 5620, owner, namespaces.prefix("B") + run_as, 0, {},
                                 e2e.LAN_SWITCH)
                instances.append(b)
                e2e.scenario_login(None, a, b)
                wait_for(lambda: "Desktop process: sharing the Wayland desktop" in a.log(),
                         "A's desktop process to share its Wayland desktop",
                         lambda: e2e.both_logs(a, b) + "\n" + desktop.desktop.read_log())
                if changing:
                    measure_changing(name, a, b)
                else:
                    measure_still(name, a, b, "still")
            finally:
                for instance in instances:
                    instance.end()
    finally:
        desktop.end()
        namespaces.end()


def measure_changing(name, a, b):
    """Updates per second at B of a screen whose every pixel changes in
    every frame, counted as the changes B's probe sees."""
    probe = ProbeLog(b)
    wait_for(lambda: probe.read(), "B's probe to see A's screen", lambda: e2e.both_logs(a, b))
    time.sleep(1.0)
    processes = measured_processes(None, a, b)
    rate, sent, cpu = count_updates(probe, processes, by_changes=True)
    row = {"run": name, "motion": "compositor", "updates_per_second": rate, "frames_sent": sent,
           "cpu_ms_per_frame": cpu}
    RESULTS.append(row)
    report(row, False)


# name: (function, arguments: udp, lossy, motion for routed runs).
RUNS = {
    "tcp": lambda: routed_run("tcp", False, False, "block"),
    "tcp-full": lambda: routed_run("tcp", False, False, "everything"),
    "tcp-loss": lambda: routed_run("tcp 5% loss", False, True, "block"),
    "udp": lambda: routed_run("udp", True, False, "block"),
    "udp-loss": lambda: routed_run("udp 5% loss", True, True, "block"),
    "lan": lambda: lan_run("lan", False, "block"),
    "lan-full": lambda: lan_run("lan", False, "everything"),
    "lan-loss": lambda: lan_run("lan 5% loss", True, "block"),
    "x11": lambda: x11_run("lan x11", "cells"),
    "x11-full": lambda: x11_run("lan x11", "everything"),
    "wayland": lambda: wayland_run("lan wayland", False),
    "wayland-full": lambda: wayland_run("lan wayland", True),
}


def main():
    chosen = sys.argv[2:] or list(RUNS)
    for name in chosen:
        if name not in RUNS:
            fail("no run %r (runs: %s)" % (name, " ".join(RUNS)))
    subprocess.run(["ip", "link", "set", "lo", "up"], check=True)
    failed = []
    for name in chosen:
        motion = "everything" if name.endswith("-full") else "block"
        os.environ.update({"KL_DESKTOP_SCREEN_WIDTH": str(WIDTH),
                           "KL_DESKTOP_SCREEN_HEIGHT": str(HEIGHT),
                           "KL_DESKTOP_FRAMES_PER_SECOND": str(FRAMES_PER_SECOND),
                           "KL_DESKTOP_SCREEN_MOTION": motion,
                           "KL_REMOTE_SCREEN_PROBE": PROBE})
        if name.startswith(("x11", "wayland")):
            # The real display is looked at as often as the desktop program
            # does by itself.
            del os.environ["KL_DESKTOP_FRAMES_PER_SECOND"]
        # A way that fails (fail() ends with SystemExit) is reported and the
        # next way still runs: one way's fault must not hide the others'
        # figures.
        try:
            RUNS[name]()
        except SystemExit as ended:
            if ended.code in (0, None):
                continue
            failed.append(name)
            print("%-14s FAILED (status %s); going on with the next way" % (name, ended.code))
            sys.stdout.flush()
    print("ways: %d run, %d failed%s" % (len(chosen), len(failed),
                                          (": " + " ".join(failed)) if failed else ""))
    if failed:
        sys.exit(1)


if __name__ == "__main__":
    if not inside_namespace():
        for program in (SERVERS, APPLICATION):
            if not os.access(program, os.X_OK):
                print("SKIPPED: %s is not built" % program)
                sys.exit(77)
        sys.exit(in_own_namespace(["unshare", "--net"] if os.geteuid() == 0 else None))
    main()
