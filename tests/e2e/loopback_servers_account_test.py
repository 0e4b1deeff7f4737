"""A product process signs in to a test account of the loopback servers'
account service through the network side, as the interface does: the network
side, as its service program, goes online at the loopback servers, and a
process on its IPC link sends the login command's SRP steps (which the
network side encrypts for the test master key) and a request within the
session (encrypted under the buddy session key the login carried). A wrong
password is refused with the service's code. Then the account's own login
run signs in the same way: by SRP, by the legacy step the service asks a
marked account for, and with a two-factor code (or a cancelled prompt). The service and the process
run as an ordinary user, whose interface processes the network side hands the
account answers to. It runs in a private network namespace, where the master
may listen on the product's default port.

Usage: loopback_servers_account_test.py SERVERS SERVICE PEER
"""

import grp
import os
import pwd
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_support import (Lines, end, fail, in_own_namespace, inside_namespace,  # noqa: E402
                         log_text, runnable_as, set_machine_settings, set_user_machine_settings,
                         skip)

SERVERS, SERVICE, PEER = sys.argv[1:4]
MASTER_PORT = 5938
CLIENT_ID = 1000001
ACCOUNT = ("alice@loopback.test", "alice-secret-1")
# The first ID the service hands out; its wrong-password code.
ACCOUNT_ID = 3000001
WRONG_PASSWORD = 3
OTHER_USER, OTHER_GROUP = "nobody", "nogroup"
# Accounts for the login run, after the first (IDs in turn).
LEGACY = ("bob@loopback.test", "bob-secret-2")
TWO_FACTOR = ("carol@loopback.test", "carol-secret-3", "246810")
# What the login run prints: the steps it sent, then its outcome (session
# numbers vary, so only their presence is checked).
RUNS = [
    ("SRP", [ACCOUNT[0], ACCOUNT[1]], ["run step 1", "run step 2", "run signed-in * 32"]),
    ("a wrong password", [ACCOUNT[0], ACCOUNT[1] + "x"],
     ["run step 1", "run step 2", "run error 2 %d" % WRONG_PASSWORD]),
    ("the legacy step", list(LEGACY), ["run step 1", "run step 3", "run signed-in * 0"]),
    ("two factors", list(TWO_FACTOR),
     ["run step 1", "run step 2", "run step 6", "run signed-in * 32"]),
    ("a cancelled code", list(TWO_FACTOR[:2]), ["run step 1", "run step 2", "run cancelled"]),
]


def ordinary_user():
    """(uid, gid) of the ordinary user and the command prefix that becomes
    it; skips where this run cannot become another user."""
    if os.geteuid() != 0 or not shutil.which("setpriv"):
        skip("only a root run with setpriv can start the service as an ordinary user")
    try:
        owner = (pwd.getpwnam(OTHER_USER).pw_uid, grp.getgrnam(OTHER_GROUP).gr_gid)
    except KeyError:
        skip("no %s:%s account" % (OTHER_USER, OTHER_GROUP))
    return owner, ["setpriv", "--reuid=%d" % owner[0], "--regid=%d" % owner[1], "--clear-groups"]


def runnable(prefix, program):
    copy, why = runnable_as(prefix, program)
    if copy is None:
        skip("%s cannot run %s: %s" % (OTHER_USER, program, why))
    return copy


def prepare_home(home, owner):
    """The machine settings of an ordinary user's network side: plain TCP
    and the test servers' keys, among that user's own preferences too."""
    values = {"AllowedConnectionProtocols": 8, "UseTestMasterKeys": 1}
    os.chown(home, *owner)
    set_machine_settings(home, values, owner)
    set_user_machine_settings(home, values, owner)


def sign_in(run_as, peer, port, name, password):
    """The lines the peer printed for one sign-in."""
    result = subprocess.run(run_as + [peer, "account-login", str(port), name, password],
                            stdout=subprocess.PIPE, text=True, timeout=120)
    if result.returncode != 0:
        fail("the peer failed at step %d" % result.returncode)
    return result.stdout.split("\n")


def login_run(run_as, peer, port, arguments):
    result = subprocess.run(run_as + [peer, "account-run", str(port)] + arguments,
                            stdout=subprocess.PIPE, text=True, timeout=120)
    if result.returncode != 0:
        fail("the login run's peer failed at step %d" % result.returncode)
    # Only its own lines: the logger may say on standard output that this
    # user has no log folder.
    return [line for line in result.stdout.split("\n")
            if line.startswith("run ") or line == "none"]


def matches(lines, expected):
    if len(lines) != len(expected):
        return False
    for line, want in zip(lines, expected):
        head, _, tail = want.partition(" * ")
        if tail:
            parts = line.split(" ")
            if not (line.startswith(head + " ") and line.endswith(" " + tail) and len(parts) == 4
                    and parts[2].isdigit() and int(parts[2]) != 0):
                return False
        elif line != want:
            return False
    return True


def run():
    subprocess.run(["ip", "link", "set", "lo", "up"], check=True)
    owner, run_as = ordinary_user()
    service_program, peer = runnable(run_as, SERVICE), runnable(run_as, PEER)
    with tempfile.TemporaryDirectory() as servers_home, tempfile.TemporaryDirectory() as home:
        servers = subprocess.Popen([SERVERS, "--master", str(MASTER_PORT),
                                    "--keepalive", "127.0.0.2:%d" % MASTER_PORT,
                                    "--router", "127.0.0.3:%d" % MASTER_PORT,
                                    "--account", "%s:%s" % ACCOUNT,
                                    "--account", "%s:%s:legacy" % LEGACY,
                                    "--account", "%s:%s:code=%s" % TWO_FACTOR],
                                   stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                   stderr=subprocess.STDOUT, text=True,
                                   env=dict(os.environ, KL_HOME=servers_home))
        service = None
        try:
            printed = Lines(servers.stdout)
            printed.wait_for(lambda line: line == "ready", "the servers to start")
            if ("account %s %d" % (ACCOUNT[0], ACCOUNT_ID)) not in printed.seen:
                fail("the servers do not name the test account: %s" % printed.seen)
            prepare_home(home, owner)
            service = subprocess.Popen(run_as + [service_program], stdin=subprocess.PIPE,
                                       stdout=subprocess.PIPE, text=True,
                                       env=dict(os.environ, KL_HOME=home))
            port = int(service.stdout.readline())
            printed.wait_for(lambda line: line.startswith("request Login id=%d" % CLIENT_ID),
                             "the service's login under the ID %d" % CLIENT_ID)
            wrong = sign_in(run_as, peer, port, ACCOUNT[0], ACCOUNT[1] + "x")
            if wrong[0] != "refused %d" % WRONG_PASSWORD:
                fail("a wrong password was not refused: %s\n%s" % (wrong, log_text(home)[-4000:]))
            right = sign_in(run_as, peer, port, *ACCOUNT)
            if right[:2] != ["signed-in %d" % ACCOUNT_ID, "salt 8"]:
                fail("the sign-in did not go through: %s\n%s" % (right, log_text(home)[-6000:]))
            reported = "account signed-in %s %d" % (ACCOUNT[0], ACCOUNT_ID)
            printed.wait_for(lambda line: line == reported, "the service to report the sign-in")
            for what, arguments, expected in RUNS:
                lines = login_run(run_as, peer, port, arguments)
                if not matches(lines, expected):
                    fail("the login run with %s printed %s, not %s\n%s"
                         % (what, lines, expected, log_text(home)[-4000:]))
        finally:
            status = end(service) if service else 0
            servers_status = end(servers)
        if status != 0:
            fail("the service did not end cleanly (%s)" % status)
        if servers_status != 0:
            fail("the servers did not end cleanly (%s)" % servers_status)


if __name__ == "__main__":
    if not inside_namespace():
        sys.exit(in_own_namespace())
    run()
    print("PASS")
