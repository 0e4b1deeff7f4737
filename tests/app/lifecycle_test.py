"""End-to-end runs of the application binary: start-up, quitting by signal,
the single-instance rule, the hand-over of a URL to a running agent, where
an ordinary user's log file goes, and a customised module that fetches its
configuration from a loopback configuration server at launch; which view
of the windows a run gets (the terminal maps no Qt library, the desktop
view's module, a run without a usable module).

Usage: lifecycle_test.py BINARY SCENARIO
"""

import atexit
import grp
import io
import json
import os
import plistlib
import pwd
import re
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time
import zipfile
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from e2e_support import DESKTOP_VIEW_SUPPRESSIONS, leak_check_environment, runnable_as  # noqa: E402

BINARY = sys.argv[1]
SCENARIO = sys.argv[2]
LOG_NAME = "Kolmarinth10_Logfile.log"
ALREADY_RUNNING = "A Kolmarinth instance is already running."
# CTest reads this exit status as "skipped" (SKIP_RETURN_CODE).
SKIPPED = 77
# The unprivileged account a root test run starts the application as.
OTHER_USER = "nobody"
OTHER_GROUP = "nogroup"


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def skip(message):
    print("SKIPPED: " + message)
    sys.exit(SKIPPED)


def log_text(home):
    for root, _, files in os.walk(home):
        if LOG_NAME in files:
            with open(os.path.join(root, LOG_NAME), encoding="utf-8", errors="replace") as f:
                return f.read()
    return ""


def wait_for(predicate, what, seconds=30):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if predicate():
            return
        time.sleep(0.05)
    fail("timed out waiting for " + what)


def long_home(folder, length):
    """A new folder in `folder` whose path is `length` characters long."""
    path = os.path.join(folder, "home-")
    path += "h" * max(0, length - len(path))
    os.mkdir(path, 0o700)
    return path


def private_folder(home):
    """The user's private folder of an instance with that home (its locks and
    the notifications between instances)."""
    return os.path.join(home, "tmp", "kolmarinth-%d" % os.geteuid())


# The application goes online on its own: its master is a loopback address
# where nothing answers, so that no run of these scenarios asks a name server
# or reaches a host outside this machine. A stored gateway name makes it the
# machine's own server, which the network side also pings instead of the
# built-in one.
LOOPBACK_MASTER = {"Gatewayname": "127.0.0.1"}
# A customised module reads no gateway name from its settings, only the
# built-in master host, from which it also derives the host it pings.
CUSTOMISED_LOOPBACK_MASTER = {"BuiltInMasterServer": "127.0.0.1"}
# Where a process finds its machine settings: root and an agent in the
# machine-wide product domain, any other process in the machine domain among
# its user's own preferences.
MACHINE_SETTINGS_FILES = (
    os.path.join("etc", "kolmarinth", "com.kolmarinth.kolmarinth10.plist"),
    os.path.join(".config", "kolmarinth", "com.kolmarinth.kolmarinth10.Machine.plist"),
)


def set_machine_settings(home, values, files=MACHINE_SETTINGS_FILES):
    """Adds `values` to the machine settings below `home` (by default those of
    every process kind). A bool setting is stored as the integer 0 or 1: a
    plist boolean reads as not stored."""
    for name in files:
        path = os.path.join(home, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        stored = {}
        if os.path.exists(path):
            with open(path, "rb") as f:
                stored = plistlib.load(f)
        if all(stored.get(key) == value for key, value in values.items()):
            continue
        stored.update(values)
        # Replaced whole, as the application writes it, so that a running
        # instance never reads half a file.
        with open(path + ".new", "wb") as f:
            plistlib.dump(stored, f)
        os.replace(path + ".new", path)


def executable_with_resources(folder):
    """The application in `folder` beside a link to its resources, without
    its helpers and module: a hard link where the file system allows one
    (the sanitizer build's executable is large), else a copy."""
    program = os.path.join(folder, os.path.basename(BINARY))
    try:
        os.link(BINARY, program)
    except OSError:
        shutil.copy2(BINARY, program)
    os.symlink(os.path.join(os.path.dirname(os.path.abspath(BINARY)), "Resources"),
               os.path.join(folder, "Resources"))
    return program


def start(home, *args, stdin=None, binary=BINARY, environment=None):
    set_machine_settings(home, LOOPBACK_MASTER)
    # Every scenario has a home of its own, and with it locks of its own:
    # scenarios running at the same time never see each other, whatever
    # XDG_RUNTIME_DIR and TMPDIR say.
    env = dict(os.environ, KL_HOME=home)
    env.update(environment or {})
    process = subprocess.Popen([binary, *args], env=env, stdin=stdin, stdout=subprocess.PIPE,
                               stderr=subprocess.STDOUT, text=True)
    # A scenario that fails before it stopped its instance leaves none
    # running behind it.
    atexit.register(kill_if_running, process)
    return process


def kill_if_running(process):
    if process.poll() is None:
        process.kill()
        process.wait(timeout=30)


def wait_started(home, process):
    wait_for(lambda: "CMain::Startup(): done" in log_text(home) or process.poll() is not None,
             "the start-up to finish")
    if process.poll() is not None:
        fail("the application ended during start-up:\n" + process.stdout.read() + log_text(home))


def stop(process, signum):
    process.send_signal(signum)
    try:
        status = process.wait(timeout=30)
    except subprocess.TimeoutExpired:
        process.kill()
        fail("the application did not quit on signal %d" % signum)
    return status


def expect_in_order(text, lines):
    position = 0
    for line in lines:
        found = text.find(line, position)
        if found < 0:
            fail("missing (or out of order) in the log: %r\n--- log ---\n%s" % (line, text))
        position = found + len(line)


def set_service_port(home, port):
    """Points the interface at a service IPC port."""
    set_machine_settings(home, {"IPC_Port_Service": port})


def run_second_instance(home, url):
    """Starts a second instance with a URL, waits for it to end and returns its output."""
    second = start(home, url)
    try:
        output, _ = second.communicate(timeout=30)
    except subprocess.TimeoutExpired:
        second.kill()
        fail("the second instance did not end")
    if second.returncode != 0 or ALREADY_RUNNING not in output:
        fail("second instance: status %d, output:\n%s" % (second.returncode, output))
    return output


def english_text(string_id):
    """The English text of a string ID, from the application's own table."""
    table = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "app",
                         "resources", "en.lproj", "Localizable.strings")
    prefix = '"%s" = "' % string_id
    with open(table, encoding="utf-8") as f:
        for line in f:
            if line.startswith(prefix):
                return line[len(prefix):line.rindex('";')]
    fail("no English text for " + string_id)


def printed_windows(output, title):
    """The printed states of the windows of that title, each a dict of its
    labelled values, in the order printed."""
    windows = []
    for block in output.split("[window] ")[1:]:
        lines = block.splitlines()
        if lines[0] != title:
            continue
        values = {}
        for line in lines[1:]:
            if line.startswith("  ") and ": " in line:
                label, value = line[2:].split(": ", 1)
                values[label] = value
        windows.append(values)
    return windows


def not_connected_window():
    """The main window of a machine that reaches no master: no ID, no password
    and the red "not connected" status."""
    return {"ID": "-", "Password": "-", "Status": english_text("IDS_STATUS_NOTCONNECTED"),
            "Status image": "connection_state_red", "Indicator": "KLColorStausFailedColor",
            "Title": english_text("IDS_KOLMARINTH_POCKETHELP"),
            "Explanation": english_text("IDS_PH_EXPLANATION")}


def shows_window(output, title, wanted):
    return any(all(window.get(k) == v for k, v in wanted.items())
               for window in printed_windows(output, title))


def check_main_window_not_connected(output):
    wanted = not_connected_window()
    if not shows_window(output, "Kolmarinth", wanted):
        fail("the main window never showed %r:\n%s" % (wanted, output))


class OutputCollector:
    """Reads a process's output as it comes, so that a scenario can wait for
    what the process prints before it acts."""

    def __init__(self, process):
        self._chunks = []
        self._lock = threading.Lock()
        self._thread = threading.Thread(target=self._read, args=(process.stdout,), daemon=True)
        self._thread.start()

    def _read(self, stream):
        for line in stream:
            with self._lock:
                self._chunks.append(line)

    def text(self):
        with self._lock:
            return "".join(self._chunks)

    def finish(self):
        """The whole output, once the process has closed it."""
        self._thread.join(timeout=30)
        return self.text()


def scenario_quit_by_signal(signum):
    with tempfile.TemporaryDirectory() as home:
        app = start(home)
        collector = OutputCollector(app)
        wait_started(home, app)
        # The labels follow the network side's state, which the window may
        # print only after the start-up is done: wait for it before quitting.
        wait_for(lambda: shows_window(collector.text(), "Kolmarinth", not_connected_window())
                 or app.poll() is not None, "the main window's not-connected state")
        status = stop(app, signum)
        output = collector.finish()
        if status != 0:
            fail("exit status %d\n%s" % (status, output))
        if "[window] Kolmarinth" not in output:
            fail("the main window was not shown:\n" + output)
        check_main_window_not_connected(output)
        expect_in_order(log_text(home), [
            "CMain::Startup(): settings",
            "CMain::Startup(): service link",
            "CMain::Startup(): session managers and the incoming side",
            "StartupQuorlix()",
            "InterProcessGUI::ConnectIntraProcess(): linked to the network side",
            "CMain::Startup(): linked to the network side",
            "CMainWindow::Create()",
            "CMain::Startup(): start-up information sent",
            "CMessageLayer::Init()",
            "CMain::Startup(): done",
            "applicationShouldTerminate",
            "applicationWillTerminate",
            "ShutDownOnce",
            "ShutdownNetwork()",
            "TerminateOnce",
        ])


def scenario_second_instance(home_length=None):
    with tempfile.TemporaryDirectory() as folder:
        home = folder if home_length is None else long_home(folder, home_length)
        first = start(home)
        wait_started(home, first)
        run_second_instance(home, "kolmarinth://control?id=123")
        if first.poll() is not None:
            fail("the first instance ended")
        # The running instance was asked to come to the front.
        wait_for(lambda: log_text(home).count("MainWindowControllerBase::ShowWindow()") >= 2,
                 "the running instance to show its main window again")
        if stop(first, signal.SIGINT) != 0:
            fail("the first instance did not quit cleanly")


def scenario_two_homes():
    """Two instances with two homes run side by side, though they share the
    runtime and the temporary folder: each keeps its lock and its hand-over
    entries under its own home, and nothing in the shared folders."""
    with tempfile.TemporaryDirectory() as folder:
        shared = os.path.join(folder, "shared")
        os.mkdir(shared, 0o700)
        environment = {"XDG_RUNTIME_DIR": shared, "TMPDIR": shared}
        homes = [os.path.join(folder, name) for name in ("a", "b")]
        instances = []
        for home in homes:
            os.mkdir(home, 0o700)
            instances.append(start(home, environment=environment))
            wait_started(home, instances[-1])
        for home, instance in zip(homes, instances):
            if instance.poll() is not None:
                fail("an instance with a home of its own ended:\n" + instance.stdout.read())
            # The per-user lock is held for the life of the instance (the
            # global one only during the start-up's check).
            private = private_folder(home)
            lock = os.path.join(private, "runtime", ".Kolmarinth.lock")
            if not os.path.isfile(lock):
                fail("no lock file %s while the instance runs" % lock)
            entries = os.path.join(private, "runtime", "KolmarinthNotifications")
            if not os.path.isdir(entries) or not os.listdir(entries):
                fail("no hand-over entry in %s" % entries)
        if os.listdir(shared):
            fail("the instances left %r in the shared runtime folder" % os.listdir(shared))
        for home, instance in zip(homes, instances):
            if stop(instance, signal.SIGINT) != 0:
                fail("an instance did not quit cleanly")
            if os.path.exists(os.path.join(private_folder(home), "runtime", ".Kolmarinth.lock")):
                fail("the lock file stayed after the end")


def replacement_folder(home):
    """Where every instance of the account keeps its private folder when the
    usual one is not trusted: the account's cache folder (below the home)."""
    return os.path.join(home, ".cache", "kolmarinth", "kolmarinth-%d" % os.geteuid())


def make_untrusted(path, made_by_another_account):
    """A folder at `path` that another account made, or one open to all."""
    os.makedirs(path, 0o700)
    if made_by_another_account:
        if os.geteuid() != 0:
            skip("only root can give a folder to another account")
        try:
            nobody = pwd.getpwnam(OTHER_USER)
        except KeyError:
            skip("no %s account" % OTHER_USER)
        os.chown(path, nobody.pw_uid, nobody.pw_gid)
    else:
        os.chmod(path, 0o777)


def scenario_untrusted_folder(made_by_another_account):
    """A private folder of the instance's name that is open to others, or
    that another account made, is not used: the instance starts (instead of
    taking the folder for another instance), says so once in its log and
    keeps its lock in the account's replacement folder, the same for every
    start: a second start defers to the first."""
    with tempfile.TemporaryDirectory() as home:
        untrusted = private_folder(home)
        make_untrusted(untrusted, made_by_another_account)
        app = start(home)
        wait_started(home, app)
        if not os.path.isfile(os.path.join(replacement_folder(home), "runtime",
                                           ".Kolmarinth.lock")):
            fail("no lock in the replacement folder %s" % replacement_folder(home))
        run_second_instance(home, "kolmarinth://control?id=123")
        if app.poll() is not None:
            fail("the first instance ended")
        if stop(app, signal.SIGINT) != 0:
            fail("the instance did not quit cleanly")
        output = app.stdout.read()
        if ALREADY_RUNNING in output:
            fail("the untrusted folder was taken for another instance:\n" + output)
        notices = [line for line in log_text(home).splitlines() if "is not trusted" in line]
        if len(notices) != 1 or ('"%s" is not trusted' % untrusted) not in notices[0]:
            fail("not said once that %s is not trusted: %r" % (untrusted, notices))
        if os.listdir(untrusted):
            fail("the instance used the untrusted folder: %r" % os.listdir(untrusted))


def scenario_untrusted_replacement():
    """When the replacement folder is not trusted either, the start is
    refused with a message on standard error and a non-zero status."""
    with tempfile.TemporaryDirectory() as home:
        make_untrusted(private_folder(home), False)
        os.makedirs(os.path.dirname(replacement_folder(home)), 0o700)
        make_untrusted(replacement_folder(home), False)
        app = start(home)
        try:
            output, _ = app.communicate(timeout=60)
        except subprocess.TimeoutExpired:
            app.kill()
            fail("the refused start did not end")
        if app.returncode == 0 or "cannot start: no folder private to this account" not in output:
            fail("status %d, output:\n%s" % (app.returncode, output))
        if ALREADY_RUNNING in output:
            fail("the refusal reads as another instance:\n" + output)


def scenario_url_to_agent():
    with tempfile.TemporaryDirectory() as home, tempfile.TemporaryDirectory() as service_home:
        # The network side as the service, in its own process and home; it
        # ends when its standard input closes.
        service = subprocess.Popen([os.environ["KL_IPC_SERVICE"]], stdin=subprocess.PIPE,
                                   stdout=subprocess.PIPE, text=True,
                                   env=dict(os.environ, KL_HOME=service_home))
        port = int(service.stdout.readline())
        set_service_port(home, port)

        agent = start(home, "-RunAsAgent", "YES")
        wait_started(home, agent)
        # The agent linked to the service with the service's handshake.
        wait_for(lambda: "CAcceptServer::HandleAccept: new connection" in log_text(service_home),
                 "the agent to connect to the service")
        run_second_instance(home, "kolmarinth://control?id=123&pw=x")
        wait_for(lambda: 'ProtocolParser::HandleUrl(): a "kolmarinth" URL' in log_text(home),
                 "the agent to log the handed-over URL")
        if "pw=x" in log_text(home):
            fail("the URL's password reached the log")
        status = stop(agent, signal.SIGTERM)
        service.stdin.close()
        if service.wait(timeout=30) != 0:
            fail("the service did not end cleanly")
        if status != 0:
            fail("the agent did not quit cleanly")
        # The agent registered as an interface and said goodbye on the link
        # before the service went down.
        expect_in_order(log_text(service_home), [
            "Using IPC-Port %d" % port,
            "CAcceptServer::HandleAccept: new connection",
            "Received DisconnectIPC from processID %d (ProcessType: 2" % agent.pid,
            "ShutdownNetwork()",
        ])


def scenario_agent_without_service():
    with tempfile.TemporaryDirectory() as home:
        # A port with nothing listening.
        probe = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        probe.bind(("127.0.0.1", 0))
        port = probe.getsockname()[1]
        probe.close()
        set_service_port(home, port)
        agent = start(home, "-RunAsAgent", "YES")
        try:
            output, _ = agent.communicate(timeout=60)
        except subprocess.TimeoutExpired:
            agent.kill()
            fail("an agent without a service kept running")
        if "[window]" in output:
            fail("an agent without its service showed a window:\n" + output)
        # The person at the terminal hears why it quits and what to do,
        # not only the log.
        told = [line for line in output.splitlines() if line.startswith("-RunAsAgent: ")]
        if (len(told) != 2 or "trying again" not in told[0]
                or "no service to link to" not in told[1] or "start the service" not in told[1]):
            fail("an agent without its service did not say why it quits:\n" + output)
        expect_in_order(log_text(home), [
            "no link after 11 tries",
            "IPC connection failed. Starting Helper...",
            "no link after 21 tries",
            "IPC connection failed. Unloading GUI in session",
            "TerminateOnce",
        ])


def as_ordinary_user(home):
    """The command prefix that runs the application as a user who is not root,
    with `home` handed to that user; none when this test is not root. Skips
    when root cannot become another user here."""
    if os.geteuid() != 0:
        return []
    try:
        uid = pwd.getpwnam(OTHER_USER).pw_uid
        gid = grp.getgrnam(OTHER_GROUP).gr_gid
    except KeyError:
        skip("no %s:%s account to run the application as" % (OTHER_USER, OTHER_GROUP))
    prefix = ["setpriv", "--reuid=%d" % uid, "--regid=%d" % gid, "--clear-groups"]
    if not shutil.which("setpriv"):
        skip("setpriv is not installed")
    global BINARY
    runnable, why = runnable_as(prefix, BINARY)
    if not runnable:
        skip("%s cannot run %s through setpriv: %s" % (OTHER_USER, BINARY, why))
    BINARY = runnable
    os.chown(home, uid, gid)
    return prefix


def scenario_user_log_folder():
    """An ordinary user's application, with neither KL_HOME nor the XDG
    variables set, writes its log below ~/.local/state/kolmarinth/."""
    with tempfile.TemporaryDirectory() as home:
        run_as = as_ordinary_user(home)
        # Its machine settings are among its own preferences in ~/.config.
        set_machine_settings(home, LOOPBACK_MASTER, files=MACHINE_SETTINGS_FILES[1:])
        env = {name: value for name, value in os.environ.items()
               if name != "KL_HOME" and not name.startswith("XDG_")}
        env.update(HOME=home, XDG_RUNTIME_DIR=os.path.join(home, "run"),
                   TMPDIR=os.path.join(home, "tmp"))
        for folder in (env["XDG_RUNTIME_DIR"], env["TMPDIR"]):
            os.makedirs(folder, mode=0o700)
        # Everything made here belongs to the user the application runs as.
        for root, folders, files in os.walk(home):
            for name in folders + files:
                os.chown(os.path.join(root, name), os.stat(home).st_uid, os.stat(home).st_gid)
        log_path = os.path.join(home, ".local", "state", "kolmarinth", LOG_NAME)

        def logged():
            try:
                with open(log_path, encoding="utf-8", errors="replace") as f:
                    return f.read()
            except FileNotFoundError:
                return ""

        app = subprocess.Popen(run_as + [BINARY], env=env, stdout=subprocess.PIPE,
                               stderr=subprocess.STDOUT, text=True)
        wait_for(lambda: "CMain::Startup(): done" in logged() or app.poll() is not None,
                 "the start-up to finish")
        if app.poll() is not None:
            fail("the application ended during start-up (no log at %s):\n%s%s" %
                 (log_path, app.stdout.read(), log_text(home)))
        status = stop(app, signal.SIGTERM)
        if status != 0:
            fail("exit status %d\n%s" % (status, app.stdout.read()))
        expect_in_order(logged(), ["CMain::Startup(): done", "TerminateOnce"])
        # The user's log folder and its files are the user's alone.
        modes = {path: stat_mode(path) for path in [os.path.dirname(log_path)] + [
            os.path.join(os.path.dirname(log_path), name)
            for name in os.listdir(os.path.dirname(log_path))]}
        wrong = {path: oct(mode) for path, mode in modes.items()
                 if mode != (0o700 if os.path.isdir(path) else 0o600)}
        if wrong:
            fail("not the user's alone (0700 folders, 0600 files): %r" % wrong)
        others = [os.path.join(root, LOG_NAME) for root, _, files in os.walk(home)
                  if LOG_NAME in files and os.path.join(root, LOG_NAME) != log_path]
        if others:
            fail("log files outside the user's log folder: %r" % others)


def stat_mode(path):
    return os.lstat(path).st_mode & 0o7777


def network_side_port(home):
    """The IPC port that the application's network side logged last."""
    ports = re.findall(r"Using IPC-Port (\d+)", log_text(home))
    if not ports:
        fail("the network side named no IPC port:\n" + log_text(home))
    return ports[-1]


def scenario_desktop_asks_interface():
    """A desktop process on the link asks the running application whether its
    main window is shown and lets the user confirm a quick-access request;
    the user allows it in the box the application shows."""
    title = "QuickAccessProbe"
    with tempfile.TemporaryDirectory() as home:
        app = start(home, stdin=subprocess.PIPE)
        collector = OutputCollector(app)
        try:
            wait_started(home, app)
            # The main window prints once its first values are in, a moment
            # after it is shown: asked once it printed, it must be visible.
            wait_for(lambda: printed_windows(collector.text(), "Kolmarinth"),
                     "the main window to print")
            port = network_side_port(home)
            peer = subprocess.Popen([os.environ["KL_IPC_NET_PEER"], "ask-interface", port,
                                     title], stdout=subprocess.PIPE, text=True)
            try:
                visible = peer.stdout.readline().strip()
                if visible != "visible 1":
                    fail("the desktop process heard %r of the main window:\n%s"
                         % (visible, collector.text()))
                wait_for(lambda: printed_windows(collector.text(), title) or peer.poll() is not None,
                         "the quick-access box")
                app.stdin.write("press %s %s\n" % (title, english_text("IDS_FT_ALLOW")))
                app.stdin.flush()
                output, _ = peer.communicate(timeout=60)
            finally:
                if peer.poll() is None:
                    peer.kill()
            if peer.returncode != 0 or output.strip() != "quick-access 1":
                fail("desktop process: status %d, output %r\n%s"
                     % (peer.returncode, output, collector.text()))
        finally:
            status = stop(app, signal.SIGTERM)
        if status != 0:
            fail("exit status %d\n%s" % (status, collector.finish()))


def scenario_ipc_box():
    """The desktop process asks the running application for a box over the
    link; the user presses its second button and the desktop process hears
    the answer."""
    title = "Question from the desktop"
    with tempfile.TemporaryDirectory() as home:
        app = start(home, stdin=subprocess.PIPE)
        collector = OutputCollector(app)
        try:
            wait_started(home, app)
            port = network_side_port(home)
            peer = subprocess.Popen([os.environ["KL_IPC_NET_PEER"], "ask-box", port],
                                    stdout=subprocess.PIPE, text=True)
            try:
                wait_for(lambda: shows_window(collector.text(), title, {"Message": "Allow it?"})
                         or peer.poll() is not None, "the desktop process's box")
                if peer.poll() is not None:
                    fail("the desktop process ended: %s" % peer.stdout.read())
                app.stdin.write("press %s No\n" % title)
                app.stdin.flush()
                output, _ = peer.communicate(timeout=60)
            finally:
                if peer.poll() is None:
                    peer.kill()
            if peer.returncode != 0 or "answer 1 21" not in output:
                fail("desktop process: status %d, output %r\n%s"
                     % (peer.returncode, output, collector.text()))
        finally:
            status = stop(app, signal.SIGTERM)
        if status != 0:
            fail("exit status %d\n%s" % (status, collector.finish()))


HTTP_SUPPORT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support", "http")
CONFIGURATION_ID = "Acme"
SESSION_CODE = "12345678"
DISCLAIMER = "Acme may look at this screen while you are helped."
CUSTOM_TITLE = "Acme Support"
CUSTOM_EXPLANATION = "Give the session code to the Acme helpdesk."
PARTNER_ACCOUNT = 4711


def default_meeting_name():
    """The name a fresh home proposes for the user: the account's full name
    when it has a letter or digit and two characters, else the login name."""
    entry = pwd.getpwuid(os.getuid())
    full = entry.pw_gecos.split(",")[0]
    if len(full) >= 2 and any(c.isalnum() for c in full) and full != "System Administrator":
        return full
    return entry.pw_name


def run_checked(command, what):
    result = subprocess.run(command, capture_output=True, text=True)
    if result.returncode != 0:
        fail("%s failed: %s%s" % (what, result.stdout, result.stderr))


def make_test_authority(folder):
    """A certificate authority made now and a server certificate it signed for
    127.0.0.1; returns the paths of the CA's certificate, the server's
    certificate and its key."""
    ca, ca_key = os.path.join(folder, "ca.crt"), os.path.join(folder, "ca.key")
    certificate, key = os.path.join(folder, "server.crt"), os.path.join(folder, "server.key")
    request, extensions = os.path.join(folder, "server.csr"), os.path.join(folder, "server.ext")
    with open(extensions, "w", encoding="utf-8") as f:
        f.write("subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n"
                "keyUsage=digitalSignature\nextendedKeyUsage=serverAuth\n")
    # P-256 keys: openssl makes them in a fraction of the time of RSA ones.
    new_key = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
    run_checked(["openssl", "req", "-x509"] + new_key + ["-keyout", ca_key, "-out", ca, "-days",
                                                          "2", "-subj", "/CN=Loopback Test CA"],
                "the test CA")
    run_checked(["openssl", "req"] + new_key + ["-keyout", key, "-out", request, "-subj",
                                                "/CN=127.0.0.1"], "the server's certificate request")
    run_checked(["openssl", "x509", "-req", "-in", request, "-CA", ca, "-CAkey", ca_key,
                 "-CAcreateserial", "-out", certificate, "-days", "2", "-extfile", extensions],
                "signing the server's certificate")
    return ca, certificate, key


class ConfigurationServer:
    """The loopback HTTPS configuration server of the C++ tests
    (support/http/configuration_server.py), with a certificate of a CA made
    for this run."""

    def __init__(self, folder):
        os.makedirs(folder)
        self.folder = folder
        self.ca, certificate, key = make_test_authority(folder)
        self._process = subprocess.Popen(
            [sys.executable, os.path.join(HTTP_SUPPORT, "configuration_server.py"), folder,
             certificate, key], stdout=subprocess.DEVNULL, stderr=subprocess.STDOUT)
        port_file = os.path.join(folder, "port")
        wait_for(lambda: os.path.exists(port_file) or self._process.poll() is not None,
                 "the configuration server to listen")
        if self._process.poll() is not None:
            fail("the configuration server ended at once")
        with open(port_file, encoding="utf-8") as f:
            self.base = "https://127.0.0.1:" + f.read().strip()

    def publish(self, path, body):
        target = os.path.join(self.folder, "www", path.lstrip("/"))
        os.makedirs(os.path.dirname(target), exist_ok=True)
        with open(target, "wb") as f:
            f.write(body)

    def requests(self):
        try:
            with open(os.path.join(self.folder, "requests.log"), encoding="utf-8") as f:
                return f.read().split()
        except FileNotFoundError:
            return []

    def stop(self):
        self._process.terminate()
        self._process.wait(timeout=30)


def tiny_png():
    """A PNG of one white pixel."""
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data
                + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
    header = struct.pack(">IIBBBBB", 1, 1, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(b"\x00\xff\xff\xff")) + chunk(b"IEND", b""))


def configuration_archive(revision):
    """The four files of the configuration server's archive, zipped."""
    configuration = {
        "module": "Pockethelp", "id": CONFIGURATION_ID, "revision": revision,
        "appearance": {"title": CUSTOM_TITLE, "explanation": CUSTOM_EXPLANATION},
        # A service queue whose partner account signs in with a token.
        "partnerlist": {"group": "Acme helpdesk", "groupisservicequeue": True,
                        "account": PARTNER_ACCOUNT, "token": "t0ken", "tokenid": 3},
    }
    body = io.BytesIO()
    with zipfile.ZipFile(body, "w") as archive:
        archive.writestr("Kolmarinth.json", json.dumps(configuration))
        archive.writestr("disclaimer.txt", DISCLAIMER)
        archive.writestr("logo.png", tiny_png())
        archive.writestr("Kolmarinth.sig", b"")
    return body.getvalue()


def customised_bundle(home):
    """An application folder "Support.app" below `home` that runs the
    application under test and names its configuration id and session code;
    returns the path of its program."""
    bundle = os.path.join(home, "Support.app")
    program_folder = os.path.join(bundle, "Contents", "MacOS")
    library = os.path.join(bundle, "Contents", "Library")
    os.makedirs(program_folder)
    os.makedirs(library)
    # The program finds its bundle from its own resolved path: a symbolic
    # link would lead back to the build folder.
    program = executable_with_resources(program_folder)
    for entry in ("idc" + CONFIGURATION_ID, "ids" + SESSION_CODE):
        open(os.path.join(library, entry), "w").close()
    return program


def stored_configuration(home):
    """The files of the configuration stored for the user, by name."""
    for root, _, files in os.walk(home):
        if root.endswith(os.path.join("Custom Configurations", CONFIGURATION_ID)):
            return sorted(files)
    return []


def scenario_customised_module(answer):
    """A customised module fetches its configuration from the loopback
    configuration server at launch and shows the configuration's disclaimer
    before any main window. Accepted ("accept"), it shows its main window
    with the configured title and explanation and the bundle's session code;
    declined ("decline"), or quit by a signal while the disclaimer waits
    ("signal"), it ends without one."""
    with tempfile.TemporaryDirectory() as home:
        server = ConfigurationServer(os.path.join(home, "server"))
        try:
            server.publish("/rev/%s.txt" % CONFIGURATION_ID, b"3\r\n")
            server.publish("/configs/%s.zip" % CONFIGURATION_ID, configuration_archive(3))
            program = customised_bundle(home)
            set_machine_settings(home, CUSTOMISED_LOOPBACK_MASTER)
            app = start(home, stdin=subprocess.PIPE, binary=program,
                        environment={"KL_CONFIGURATION_SERVER": server.base,
                                     "KL_CONFIGURATION_CA_FILE": server.ca})
            collector = OutputCollector(app)
            try:
                wait_for(lambda: shows_window(collector.text(), "Disclaimer", {"Text": DISCLAIMER})
                         or app.poll() is not None, "the disclaimer")
                if app.poll() is not None:
                    fail("the application ended before its disclaimer:\n%s%s"
                         % (collector.finish(), log_text(home)))
                if printed_windows(collector.text(), "Kolmarinth"):
                    fail("the main window came before the disclaimer was answered:\n"
                         + collector.text())
                if answer == "signal":
                    status = stop(app, signal.SIGTERM)
                else:
                    button = {"accept": "IDS_DISCLAIMER_ACCEPT",
                              "decline": "IDS_DISCLAIMER_DECLINE"}[answer]
                    app.stdin.write("press Disclaimer %s\n" % english_text(button))
                    app.stdin.flush()
                if answer == "accept":
                    wanted = {"Title": CUSTOM_TITLE, "Explanation": CUSTOM_EXPLANATION,
                              "Session code": "s12-345-678", "Name": default_meeting_name(),
                              "Preferences button": "module_preferences_custom"}
                    wait_for(lambda: shows_window(collector.text(), "Kolmarinth", wanted)
                             or app.poll() is not None, "the customised main window")
                    if app.poll() is not None:
                        fail("the application ended:\n%s%s" % (collector.finish(), log_text(home)))
                    status = stop(app, signal.SIGTERM)
                elif answer == "decline":
                    try:
                        status = app.wait(timeout=60)
                    except subprocess.TimeoutExpired:
                        fail("declining the disclaimer did not end the application")
            finally:
                if app.poll() is None:
                    app.kill()
                    app.wait()
            output = collector.finish()
            if status != 0:
                fail("exit status %d\n%s%s" % (status, output, log_text(home)))
            if answer != "accept" and printed_windows(output, "Kolmarinth"):
                fail("a disclaimer not accepted still let the main window show:\n" + output)
            requests = server.requests()
        finally:
            server.stop()
        if answer == "accept":
            # The partner account's sign-in with its token is asked of the
            # process's account.
            expect_in_order(log_text(home), [
                "LoginWithTokenWrapper: account %d signs in with token " % PARTNER_ACCOUNT])
        expected = ["/rev/%s.txt" % CONFIGURATION_ID, "/configs/%s.zip" % CONFIGURATION_ID]
        if requests != expected:
            fail("the configuration server heard %r, not %r" % (requests, expected))
        stored = stored_configuration(home)
        if stored != sorted(["Kolmarinth.json", "disclaimer.txt", "logo.png", "Kolmarinth.sig"]):
            fail("stored for the user: %r\n%s" % (stored, log_text(home)))


# The desktop view lies in a module beside the executable, loaded only when
# a run shows windows.
QT_VIEW_MODULE = os.environ.get("KL_QT_VIEW_MODULE", "")


def mapped_files(process):
    """The files that the running process maps, by path."""
    with open("/proc/%d/maps" % process.pid, encoding="utf-8") as f:
        return {line.split(None, 5)[5].strip() for line in f if len(line.split(None, 5)) == 6}


def qt_libraries(process):
    return sorted(path for path in mapped_files(process) if "libQt6" in os.path.basename(path))




def offscreen_environment(home):
    """Real windows drawn into memory: the desktop view starts where a
    display is named, and the offscreen platform never opens it. The
    windows are printed as well."""
    environment = {"DISPLAY": ":offscreen", "WAYLAND_DISPLAY": "", "QT_QPA_PLATFORM": "offscreen",
                   "KL_PRINT_WINDOWS": "1", "KL_HEADLESS": "",
                   # No session bus: the toolkit's accessibility bridge
                   # would otherwise start one.
                   "DBUS_SESSION_BUS_ADDRESS": "unix:path=" + os.path.join(home, "no-session-bus")}
    environment.update(leak_check_environment(DESKTOP_VIEW_SUPPRESSIONS))
    # The X keyboard library hands strndup() buffers without a terminating
    # zero, which the strict string checks of the sanitizer build take for
    # an overflow.
    if os.environ.get("ASAN_OPTIONS"):
        environment["ASAN_OPTIONS"] = os.environ["ASAN_OPTIONS"] + ":strict_string_checks=0"
    return environment


def qt_libraries_at_main_window(home, *arguments, **options):
    """Starts the application, waits for its printed main window and ends it:
    the Qt libraries it mapped by then and what it printed."""
    app = start(home, *arguments, **options)
    collector = OutputCollector(app)
    wait_started(home, app)
    wait_for(lambda: "[window] Kolmarinth" in collector.text() or app.poll() is not None,
             "the printed main window")
    libraries = qt_libraries(app)
    stop(app, signal.SIGTERM)
    return libraries, collector.finish()


def scenario_terminal_maps_no_qt():
    """A run on the terminal shows its windows there and maps no Qt library:
    with no display named, and with one named but "--headless" given."""
    cases = [
        ("no display", [], lambda home: {"DISPLAY": "", "WAYLAND_DISPLAY": "", "KL_HEADLESS": ""}),
        ("--headless", ["--headless"], offscreen_environment),
    ]
    for what, arguments, environment in cases:
        with tempfile.TemporaryDirectory() as home:
            libraries, output = qt_libraries_at_main_window(
                home, *arguments, environment=environment(home))
            if libraries:
                fail("%s: the run on the terminal maps %r:\n%s" % (what, libraries, output))
            if "[window] Kolmarinth" not in output:
                fail("%s: the main window was not printed:\n%s" % (what, output))


def scenario_desktop_view_module():
    """A run that shows windows loads the module, and its view draws them:
    the grab line writes the main window's picture; the browser engine stays
    unloaded."""
    if not QT_VIEW_MODULE:
        fail("KL_QT_VIEW_MODULE names no module")
    with tempfile.TemporaryDirectory() as home:
        app = start(home, stdin=subprocess.PIPE, environment=offscreen_environment(home))
        collector = OutputCollector(app)
        wait_started(home, app)
        wait_for(lambda: "[window] Kolmarinth" in collector.text() or app.poll() is not None,
                 "the main window")
        mapped = mapped_files(app)
        picture = os.path.join(home, "main.png")
        app.stdin.write("grab Kolmarinth %s\n" % picture)
        app.stdin.flush()
        wait_for(lambda: os.path.exists(os.path.splitext(picture)[0] + ".json")
                 or app.poll() is not None, "the main window's picture")
        stop(app, signal.SIGTERM)
        output = collector.finish()
        if os.path.realpath(QT_VIEW_MODULE) not in {os.path.realpath(path) for path in mapped}:
            fail("the module %s is not loaded:\n%s" % (QT_VIEW_MODULE, output))
        if not any("libQt6Widgets" in path for path in mapped):
            fail("no Qt Widgets library mapped:\n" + output)
        # The browser engine loads with the first web page shown, and this
        # run shows none.
        engine = [path for path in mapped if "WebEngine" in os.path.basename(path)]
        if engine:
            fail("the browser engine is mapped with no web page shown: %r" % engine)
        with open(picture, "rb") as f:
            if f.read(8) != b"\x89PNG\r\n\x1a\n":
                fail("the grab wrote no PNG")


def scenario_desktop_view_module_unusable():
    """Without a usable module the windows stay on the terminal, and
    standard error names the module, the reason and how to build it."""
    if not QT_VIEW_MODULE:
        fail("KL_QT_VIEW_MODULE names no module")
    name = os.path.basename(QT_VIEW_MODULE)
    cases = [
        # (what lies where the module should, the reason the line gives)
        (None, "(No such file or directory)"),
        # Longer than an ELF header, so that the loader reads it as one.
        (b"not a shared library\n" * 8, "(invalid ELF header)"),
    ]
    for content, reason in cases:
        with tempfile.TemporaryDirectory() as folder:
            binary = executable_with_resources(folder)
            module = os.path.join(folder, name)
            if content is not None:
                with open(module, "wb") as f:
                    f.write(content)
            home = os.path.join(folder, "home")
            os.mkdir(home, 0o700)
            libraries, output = qt_libraries_at_main_window(
                home, binary=binary, environment=offscreen_environment(home))
            line = next((l for l in output.splitlines() if l.startswith("The window module ")), "")
            text = english_text("IDS_WINDOW_MODULE_MISSING")
            expected_start = text.split("%2%")[0].replace("%1%", module)
            if not line.startswith(expected_start) or reason not in line:
                fail("%s: no line naming %s and %r:\n%s" % (reason, module, reason, output))
            if "--target kl_qt_view_module" not in line or "scripts/run.sh" not in line:
                fail("%s: the line says not how to build the module: %r" % (reason, line))
            if libraries:
                fail("%s: Qt libraries mapped without the module: %r" % (reason, libraries))
            if "[window] Kolmarinth" not in output:
                fail("%s: the main window was not printed:\n%s" % (reason, output))


def scenario_command_line():
    """"--help" and "--version" print and end without starting anything (no
    log, no window); an unknown option is named and ends with status 2,
    also after a setting pair, and a setting's value that looks like an
    option is no option."""
    cases = [
        # (arguments, status, what standard output holds, what standard
        # error holds, whether the run goes on to its main window)
        (["--help"], 0, ["Usage: kolmarinth", "--version", "-Key value", "  open-panel <file>",
                         "  snapshot <window> <file>"], [], False),
        (["--version"], 0, ["kolmarinth 10.0."], [], False),
        (["-General_DirectLAN", "NO", "--version"], 0, ["kolmarinth 10.0."], [], False),
        (["--verbose"], 2, [], ['unknown argument "--verbose"', "--help"], False),
        (["-General_DirectLAN", "NO", "--hepl", "--help"], 2, [], ['unknown argument "--hepl"'],
         False),
        (["-General_DirectLAN", "--version", "--headless"], None, ["[window] Kolmarinth"], [], True),
    ]
    for arguments, status, out_texts, err_texts, runs in cases:
        with tempfile.TemporaryDirectory() as home:
            env = dict(os.environ, KL_HOME=home, KL_HEADLESS="1")
            if not runs:
                done = subprocess.run([BINARY, *arguments], env=env, stdin=subprocess.DEVNULL,
                                      capture_output=True, text=True, timeout=60)
                what = "%r: status %d\n--- out ---\n%s--- err ---\n%s" % (
                    arguments, done.returncode, done.stdout, done.stderr)
                if done.returncode != status:
                    fail("wrong status, " + what)
                if any(t not in done.stdout for t in out_texts) or any(
                        t not in done.stderr for t in err_texts):
                    fail("missing text, " + what)
                if "[window]" in done.stdout or log_text(home):
                    fail("the application started, " + what)
                continue
            process = start(home, *arguments, stdin=subprocess.PIPE, environment={"KL_HEADLESS": "1"})
            output = []

            def printed():
                output.append(process.stdout.readline())
                return out_texts[0] in output[-1] or process.poll() is not None

            wait_for(printed, "the main window of %r" % arguments, seconds=60)
            if process.poll() is not None:
                fail("%r ended:\n%s" % (arguments, "".join(output)))
            stop(process, signal.SIGTERM)


def scenario_log_folder():
    """Options > "Show log files…" hands the log folder to the desktop's
    opener; where nothing can open it, a box shows the folder's path with a
    button that copies it."""
    with tempfile.TemporaryDirectory() as folder:
        recorded = os.path.join(folder, "opened.txt")
        with_opener = os.path.join(folder, "with-opener")
        without_opener = os.path.join(folder, "without-opener")
        os.mkdir(with_opener)
        os.mkdir(without_opener)
        opener = os.path.join(with_opener, "xdg-open")
        with open(opener, "w") as f:
            f.write("#!/bin/sh\nprintf '%%s\\n' \"$1\" >> %s\n" % recorded)
        os.chmod(opener, 0o755)
        cases = [
            # (PATH, whether the folder is opened)
            (with_opener + ":/bin:/usr/bin", True),
            (without_opener, False),
        ]
        for path, opened in cases:
            home = tempfile.mkdtemp(dir=folder)
            process = start(home, stdin=subprocess.PIPE,
                            environment={"KL_HEADLESS": "1", "PATH": path})
            output = []

            def printed(text):
                def check():
                    line = process.stdout.readline()
                    output.append(line)
                    return text in line or process.poll() is not None
                return check

            def send(line):
                process.stdin.write(line + "\n")
                process.stdin.flush()

            wait_for(printed("[window] Kolmarinth"), "the main window", seconds=60)
            send("press Kolmarinth Options")
            wait_for(printed("[window] Options"), "the options", seconds=60)
            send("press Options Show log files…")
            logs = os.path.join(home, "var", "log", "kolmarinth")
            if opened:
                wait_for(lambda: os.path.exists(recorded), "the opener's call")
                with open(recorded) as f:
                    url = f.read().strip()
                if url.rstrip("/") != "file://" + logs:
                    fail("the opener got %r, not the log folder %s" % (url, logs))
                send("show Kolmarinth")
                wait_for(printed("[window] Kolmarinth"), "the main window again", seconds=60)
                if any("[window] Log files" in line for line in output):
                    fail("a box although the folder was opened:\n" + "".join(output))
            else:
                wait_for(printed("[window] Log files"), "the box with the path", seconds=60)
                wait_for(printed("  Message: "), "the box's message", seconds=10)
                if logs not in output[-1]:
                    fail("the box does not name %s:\n%s" % (logs, "".join(output)))
                send("press Log files Copy path")
                send("paste text")
                wait_for(printed("[paste] "), "the copied path", seconds=30)
                if output[-1].strip().rstrip("/") != "[paste] " + logs:
                    fail("copied %r, not %s" % (output[-1], logs))
            stop(process, signal.SIGTERM)


SCENARIOS = {
    "log-folder": scenario_log_folder,
    "command-line": scenario_command_line,
    "sigterm": lambda: scenario_quit_by_signal(signal.SIGTERM),
    "sigint": lambda: scenario_quit_by_signal(signal.SIGINT),
    "second-instance": scenario_second_instance,
    # A home far longer than the 108 bytes of a local socket's path.
    "second-instance-long-home": lambda: scenario_second_instance(home_length=120),
    "two-homes": scenario_two_homes,
    "untrusted-folder-open": lambda: scenario_untrusted_folder(False),
    "untrusted-folder-other-account": lambda: scenario_untrusted_folder(True),
    "untrusted-replacement": scenario_untrusted_replacement,
    "url-to-agent": scenario_url_to_agent,
    "agent-without-service": scenario_agent_without_service,
    "user-log-folder": scenario_user_log_folder,
    "desktop-asks-interface": scenario_desktop_asks_interface,
    "ipc-box": scenario_ipc_box,
    "customised-module": lambda: scenario_customised_module("accept"),
    "customised-module-declined": lambda: scenario_customised_module("decline"),
    "customised-module-quit-at-disclaimer": lambda: scenario_customised_module("signal"),
    "terminal-maps-no-qt": scenario_terminal_maps_no_qt,
    "desktop-view-module": scenario_desktop_view_module,
    "desktop-view-module-unusable": scenario_desktop_view_module_unusable,
}

SCENARIOS[SCENARIO]()
print("ok")
