"""The network side, as its service program, goes online at the loopback
servers program: it registers, stores its keys, logs in and ends with a client
ID in its machine settings. It runs in a private network namespace, where the
master may listen on the product's default port.

Usage: loopback_servers_login_test.py SERVERS SERVICE
"""

import os
import plistlib
import queue
import subprocess
import sys
import tempfile
import threading
import time

SERVERS = sys.argv[1]
SERVICE = sys.argv[2]
# CTest reads this exit status as "skipped" (SKIP_RETURN_CODE).
SKIPPED = 77
INSIDE = "KL_LOOPBACK_SERVERS_TEST_NAMESPACE"
# The port of plain TCP, which the network side takes for the master, the
# keep-alive server and the router.
MASTER_PORT = 5938
MACHINE_DOMAINS = ("com.kolmarinth.kolmarinth10", "com.kolmarinth.kolmarinth10.Machine")
# The IDs the servers hand out, in turn.
FIRST_ID = 1000001
SECOND_ID = 1000002
LOG_NAME = "Kolmarinth10_Logfile.log"


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def skip(message):
    print("SKIPPED: " + message)
    sys.exit(SKIPPED)


def in_own_namespace():
    """Runs this script again inside a network namespace of its own and
    answers its exit status; skips where none can be made."""
    prefix = ["unshare", "--net"] if os.geteuid() == 0 else ["unshare", "-r", "--net"]
    try:
        probe = subprocess.run(prefix + ["true"], capture_output=True, text=True)
    except FileNotFoundError:
        skip("unshare is not installed")
    if probe.returncode != 0:
        skip("no private network namespace here: " + probe.stderr.strip())
    return subprocess.run(prefix + [sys.executable] + sys.argv,
                          env=dict(os.environ, **{INSIDE: "1"})).returncode


class Lines:
    """The lines a process prints, read on a thread of their own."""

    def __init__(self, stream):
        self.queue = queue.Queue()
        self.seen = []
        threading.Thread(target=self._read, args=(stream,), daemon=True).start()

    def _read(self, stream):
        for line in stream:
            self.queue.put(line.rstrip("\n"))
        self.queue.put(None)

    def wait_for(self, predicate, what, seconds=60):
        deadline = time.monotonic() + seconds
        for line in self.seen:
            if predicate(line):
                return line
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                fail("timed out waiting for %s; printed:\n%s" % (what, "\n".join(self.seen)))
            try:
                line = self.queue.get(timeout=left)
            except queue.Empty:
                continue
            if line is None:
                fail("the output ended before %s; printed:\n%s" % (what, "\n".join(self.seen)))
            self.seen.append(line)
            if predicate(line):
                return line


def set_machine_settings(home, values):
    preferences = os.path.join(home, "etc", "kolmarinth")
    os.makedirs(preferences, exist_ok=True)
    for domain in MACHINE_DOMAINS:
        with open(os.path.join(preferences, domain + ".plist"), "wb") as f:
            plistlib.dump(values, f)


def stored_client_id(home):
    """The ClientID of the machine settings the service stored, or None."""
    preferences = os.path.join(home, "etc", "kolmarinth")
    for domain in MACHINE_DOMAINS:
        path = os.path.join(preferences, domain + ".plist")
        try:
            with open(path, "rb") as f:
                stored = plistlib.load(f)
        except (OSError, plistlib.InvalidFileException, ValueError):
            continue
        if stored.get("ClientID"):
            return stored["ClientID"]
    return None


def log_text(home):
    for root, _, files in os.walk(home):
        if LOG_NAME in files:
            with open(os.path.join(root, LOG_NAME), encoding="utf-8", errors="replace") as f:
                return f.read()
    return ""


def wait_for(predicate, what, details=lambda: "", seconds=60):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if predicate():
            return
        time.sleep(0.05)
    fail("timed out waiting for %s\n%s" % (what, details()))


def end(process):
    """Ends a process this script started, by its own handle."""
    if process.poll() is None:
        try:
            process.stdin.close()
        except OSError:
            pass
        try:
            process.wait(timeout=30)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
    return process.returncode


def run():
    subprocess.run(["ip", "link", "set", "lo", "up"], check=True)
    with tempfile.TemporaryDirectory() as servers_home, \
            tempfile.TemporaryDirectory() as home_a, tempfile.TemporaryDirectory() as home_b:
        # Machines reach the keep-alive server and the router on the port of
        # their way out: each on an address of its own.
        servers = subprocess.Popen([SERVERS, "--master", str(MASTER_PORT),
                                    "--keepalive", "127.0.0.2:%d" % MASTER_PORT,
                                    "--router", "127.0.0.3:%d" % MASTER_PORT],
                                   stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                   stderr=subprocess.STDOUT, text=True,
                                   env=dict(os.environ, KL_HOME=servers_home))
        services = []
        try:
            printed = Lines(servers.stdout)
            printed.wait_for(lambda line: line == "ready", "the servers to start")
            if ("master 127.0.0.1:%d" % MASTER_PORT) not in printed.seen:
                fail("the master is not on its port: %s" % printed.seen)
            # Two machines, one after the other, so that the first
            # registration is A's.
            for home, client_id in ((home_a, FIRST_ID), (home_b, SECOND_ID)):
                # Each is pointed at the servers through its settings only:
                # plain TCP and the test servers' keys here; the service
                # program itself sets the master's address (127.0.0.1), which
                # makes it the custom server and takes the way out from the
                # allowed protocols.
                set_machine_settings(home, {
                    "AllowedConnectionProtocols": 8,
                    "UseTestMasterKeys": True,
                })
                service = subprocess.Popen([SERVICE], stdin=subprocess.PIPE,
                                           stdout=subprocess.PIPE, text=True,
                                           env=dict(os.environ, KL_HOME=home))
                services.append(service)
                int(service.stdout.readline())
                printed.wait_for(lambda line, i=client_id: line.startswith("request Login id=%d" % i),
                                 "the login under the registered ID %d" % client_id)
                wait_for(lambda h=home, i=client_id: stored_client_id(h) == i,
                         "the machine settings to store the client ID %d" % client_id,
                         lambda h=home: log_text(h)[-4000:])
            families = [line.split()[1] for line in printed.seen if line.startswith("request ")]
            for family in ("Reg", "SetPublicKey", "SetSignatureKey", "Login"):
                if families.count(family) < 2:
                    fail("not a %s request of each machine: %s" % (family, families))
        finally:
            statuses = [end(service) for service in services]
            servers_status = end(servers)
        if any(status != 0 for status in statuses):
            fail("a service did not end cleanly (%s)" % statuses)
        if servers_status != 0:
            fail("the servers did not end cleanly (%s)" % servers_status)


if __name__ == "__main__":
    if os.environ.get(INSIDE) != "1":
        sys.exit(in_own_namespace())
    run()
    print("PASS")
