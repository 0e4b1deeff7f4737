"""What the end-to-end scenarios share: a private network namespace to run in,
the lines a process prints, machine settings below a KL_HOME, the log file,
a program another account can run and the end of the processes a scenario
started."""

import atexit
import codecs
import os
import plistlib
import queue
import shutil
import subprocess
import sys
import tempfile
import threading
import time

# CTest reads this exit status as "skipped" (SKIP_RETURN_CODE).
SKIPPED = 77
INSIDE = "KL_E2E_TEST_NAMESPACE"
MACHINE_DOMAINS = ("com.kolmarinth.kolmarinth10", "com.kolmarinth.kolmarinth10.Machine")
LOG_NAME = "Kolmarinth10_Logfile.log"
HERE = os.path.dirname(os.path.abspath(__file__))
# What the desktop view's system libraries keep to the end of the process,
# and the browser engine's.
DESKTOP_VIEW_SUPPRESSIONS = os.path.join(HERE, "desktop_view.lsan-suppressions")
WEB_ENGINE_SUPPRESSIONS = os.path.join(HERE, "..", "gui", "webengine", "web_engine.lsan-suppressions")
# The sanitizers' symbolizer that keeps its answers (see there).
CACHED_SYMBOLIZER = os.path.join(HERE, "llvm-symbolizer-cached.py")
RUN_COMPILED = os.path.join(HERE, "run_compiled.py")


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def skip(message):
    print("SKIPPED: " + message)
    sys.exit(SKIPPED)


def in_own_namespace(prefix=None):
    """Runs this script again inside a network namespace of its own and
    answers its exit status; skips where none can be made. `prefix` is the
    unshare command (by default it maps a user that is not root to root)."""
    if prefix is None:
        prefix = ["unshare", "--net"] if os.geteuid() == 0 else ["unshare", "-r", "--net"]
    try:
        probe = subprocess.run(prefix + ["true"], capture_output=True, text=True)
    except FileNotFoundError:
        skip("unshare is not installed")
    if probe.returncode != 0:
        skip("no private network namespace here: " + probe.stderr.strip())
    # Through run_compiled.py, which runs the script from its compiled form
    # where the run keeps one.
    return subprocess.run(prefix + [sys.executable, RUN_COMPILED] + sys.argv,
                          env=dict(os.environ, **{INSIDE: "1"})).returncode


def leak_check_environment(suppressions, reachable=os.path.abspath):
    """LSAN_OPTIONS for a sanitized process whose allowed leaks the file
    `suppressions` names, with the symbolizer that keeps its answers in the
    run's folder (KL_SYMBOLIZER_CACHE, which the instances' account may
    write too). `reachable` answers a path of a file that the process's
    account can read."""
    environment = {"LSAN_OPTIONS": "suppressions=%s:external_symbolizer_path=%s"
                                   % (reachable(suppressions), reachable(CACHED_SYMBOLIZER))}
    folder = os.environ.get("KL_SYMBOLIZER_CACHE")
    if folder:
        try:
            os.makedirs(folder, exist_ok=True)
            if os.stat(folder).st_uid == os.geteuid():
                os.chmod(folder, 0o1777)
        except OSError:
            return environment
        environment["KL_SYMBOLIZER_CACHE"] = folder
    return environment


def inside_namespace():
    return os.environ.get(INSIDE) == "1"


class Lines:
    """The lines a process prints, read on a thread of their own. Whatever
    one read of its output gave goes on together: a window's block, printed
    in one write, arrives whole, and a predicate over blocks never sees one
    cut after its first lines."""

    def __init__(self, stream, name=""):
        self.name = name
        self.queue = queue.Queue()
        self.seen = []
        # What drain gave last and of how many lines: the waits poll it many
        # times a second, mostly with nothing new.
        self._text = (0, "")
        threading.Thread(target=self._read, args=(stream,), daemon=True).start()

    def _read(self, stream):
        for batch in line_batches(stream):
            self.queue.put(batch)
        self.queue.put(None)

    def _printed(self):
        return "%s printed:\n%s" % (self.name, "\n".join(self.seen[-200:]))

    def _take(self, timeout):
        """The lines of every batch queued by now, after waiting up to
        `timeout` seconds for the first (None: no wait); and whether the
        output has ended. Raises queue.Empty when nothing came."""
        first = self.queue.get_nowait() if timeout is None else self.queue.get(timeout=timeout)
        batches = [first]
        while batches[-1] is not None:
            try:
                batches.append(self.queue.get_nowait())
            except queue.Empty:
                break
        ended = batches[-1] is None
        if ended:
            self.queue.put(None)
            batches.pop()
        arrived = [line for batch in batches for line in batch]
        self.seen.extend(arrived)
        return arrived, ended

    def drain(self, wait=5):
        """Every line printed so far (waiting up to `wait` seconds for each
        further batch of lines); once the process has ended, all of them."""
        while True:
            try:
                _, ended = self._take(wait or None)
            except queue.Empty:
                break
            if ended:
                break
        if self._text[0] != len(self.seen):
            self._text = (len(self.seen), "\n".join(self.seen) + "\n")
        return self._text[1]

    def wait_for(self, predicate, what, seconds=60, start=0):
        """The first line from index `start` on that `predicate` accepts."""
        deadline = time.monotonic() + seconds
        for line in self.seen[start:]:
            if predicate(line):
                return line
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                fail("timed out waiting for %s; %s" % (what, self._printed()))
            try:
                arrived, ended = self._take(left)
            except queue.Empty:
                continue
            for each in arrived:
                if predicate(each):
                    return each
            if ended:
                fail("the output ended before %s; %s" % (what, self._printed()))


def line_batches(stream):
    """The lines of `stream` (without their line ends), a list for each read
    of it: a stream of its own kind gives them by its `batches()`, a file
    from its descriptor, so that no buffer in between splits what one write
    printed."""
    if hasattr(stream, "batches"):
        yield from stream.batches()
        return
    descriptor = stream.fileno()
    pending = b""
    while True:
        chunk = os.read(descriptor, 65536)
        if not chunk:
            break
        lines, pending = split_lines(pending, chunk)
        if lines:
            yield lines
    if pending:
        yield [pending.decode("utf-8", "replace")]


def split_lines(pending, chunk):
    """The whole lines of what was pending and the chunk read after it, as
    text, and the bytes of the line that is still to end."""
    *lines, pending = (pending + chunk).split(b"\n")
    return [line.decode("utf-8", "replace") for line in lines], pending


def set_machine_settings(home, values, owner=None):
    """Writes `values` into both machine-wide settings domains below `home`
    (a process run as root, or an agent, reads the product's domain; an
    ordinary user's network side reads the machine domain among that user's
    own preferences, which the caller writes); `owner` (uid, gid) gets the
    folders and files."""
    preferences = os.path.join(home, "etc", "kolmarinth")
    os.makedirs(preferences, exist_ok=True)
    for domain in MACHINE_DOMAINS:
        path = os.path.join(preferences, domain + ".plist")
        with open(path, "wb") as f:
            plistlib.dump(values, f)
        if owner:
            os.chown(path, *owner)
    if owner:
        for folder in (os.path.join(home, "etc"), preferences):
            os.chown(folder, *owner)


def set_user_machine_settings(home, values, owner):
    """Writes `values` as the machine settings an ordinary user's network
    side reads, among that user's own preferences below `home`; answers
    that preferences folder (owned by `owner`, uid and gid)."""
    preferences = os.path.join(home, ".config", "kolmarinth")
    os.makedirs(preferences)
    for folder in (os.path.dirname(preferences), preferences):
        os.chown(folder, *owner)
    path = os.path.join(preferences, "com.kolmarinth.kolmarinth10.Machine.plist")
    with open(path, "wb") as f:
        plistlib.dump(values, f)
    os.chown(path, *owner)
    return preferences


def stored_machine_setting(home, key):
    """A value of the machine settings stored below `home`, or None."""
    preferences = os.path.join(home, "etc", "kolmarinth")
    for domain in MACHINE_DOMAINS:
        path = os.path.join(preferences, domain + ".plist")
        try:
            with open(path, "rb") as f:
                stored = plistlib.load(f)
        except (OSError, plistlib.InvalidFileException, ValueError):
            continue
        if stored.get(key):
            return stored[key]
    return None


class _KeptLog:
    """A log file as read so far: its identity, the bytes read and their
    text. The product only appends to its log (a grown one is moved aside
    and a new file started), so that the next read takes only what was
    added since."""

    def __init__(self, path):
        self.path = path
        self.identity = None
        self.offset = 0
        self.text = ""
        self.decoder = None

    def read(self):
        """The file's whole text, or None once it is gone."""
        try:
            with open(self.path, "rb") as f:
                status = os.fstat(f.fileno())
                identity = (status.st_dev, status.st_ino)
                if identity != self.identity or status.st_size < self.offset:
                    self.identity, self.offset, self.text = identity, 0, ""
                    self.decoder = codecs.getincrementaldecoder("utf-8")(errors="replace")
                f.seek(self.offset)
                added = f.read()
        except FileNotFoundError:
            return None
        self.offset += len(added)
        self.text += self.decoder.decode(added)
        return self.text


# Each home's log as read so far. The waits read a log many times a second:
# walking the home for it and reading and decoding all of it each time cost
# a scenario's script the more the longer its instances ran.
_LOGS = {}


def log_text(home):
    """The text of the log below `home` (the first found), "" while there is
    none; a byte sequence that is not UTF-8 reads as replacement characters."""
    kept = _LOGS.get(home)
    text = kept.read() if kept else None
    if text is None:
        path = next((os.path.join(root, LOG_NAME) for root, _, files in os.walk(home)
                     if LOG_NAME in files), None)
        if not path:
            _LOGS.pop(home, None)
            return ""
        kept = _LOGS[home] = _KeptLog(path)
        text = kept.read()
    return text or ""


def wait_for(predicate, what, details=lambda: "", seconds=60):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if predicate():
            return
        time.sleep(0.05)
    fail("timed out waiting for %s\n%s" % (what, details()))


def end(process):
    """Ends a process this script started, by its own handle: its standard
    input closes first, then it is killed after a time limit."""
    if process.poll() is None:
        try:
            process.stdin.close()
        except (OSError, AttributeError):
            pass
        try:
            process.wait(timeout=30)
        except subprocess.TimeoutExpired:
            print_threads(process.pid)
            process.kill()
            process.wait()
    return process.returncode


def print_threads(pid):
    """Where every thread of a process that does not end stands, for the
    run's output, where gdb is installed (the machine's own or a person's)."""
    gdb = shutil.which("gdb")
    if not gdb:
        return
    try:
        shown = subprocess.run([gdb, "-p", str(pid), "-batch", "-nx",
                                "-ex", "set print frame-arguments none",
                                "-ex", "set print frame-info short-location",
                                "-ex", "thread apply all bt 120"],
                               capture_output=True, text=True, timeout=120)
    except subprocess.TimeoutExpired:
        print("process %d does not end; gdb could not show its threads in time" % pid)
        return
    print("process %d does not end; its threads:\n%s" % (pid, shown.stdout[-200000:]))


def staged_program(program, beside, prefix):
    """A copy of `program` with those of the entries `beside` it that exist
    (linked where it can be, else copied), in a new folder every account can
    read, removed when this script ends."""
    source = os.path.dirname(os.path.abspath(program))
    staged = tempfile.mkdtemp(prefix=prefix)
    atexit.register(shutil.rmtree, staged, True)
    os.chmod(staged, 0o755)
    for name in [os.path.basename(program)] + beside:
        if not os.path.exists(os.path.join(source, name)):
            continue
        linked = subprocess.run(["cp", "-al", os.path.join(source, name), staged],
                                capture_output=True)
        if linked.returncode != 0:
            subprocess.run(["cp", "-a", os.path.join(source, name), staged], check=True)
    return os.path.join(staged, os.path.basename(program))


def runnable_as(prefix, program):
    """`program` when the account that the command `prefix` becomes can run
    it; otherwise, where that account cannot reach the build (a clone inside
    a private folder), the program with its helpers and resources linked, or
    else copied, into a folder every account can read, removed when this
    script ends. None when neither works; the second value says why."""
    probe = subprocess.run(prefix + ["test", "-x", program], capture_output=True, text=True)
    if probe.returncode == 0:
        return program, ""
    # The window module is loaded from the application's own folder.
    copy = staged_program(program, ["Helpers", "Resources", "libkl_qt_view_module.so"],
                          "kl-e2e-app-")
    probe = subprocess.run(prefix + ["test", "-x", copy], capture_output=True, text=True)
    if probe.returncode != 0:
        return None, probe.stderr.strip() or "not executable for that user"
    return copy, ""
