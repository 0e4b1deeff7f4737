"""The network side, as its service program, goes online at the loopback
servers program: it registers, stores its keys, logs in and ends with a client
ID in its machine settings; the master's two UDP ping servers run beside it.
It runs in a private network namespace, where the
master may listen on the product's default port.

Usage: loopback_servers_login_test.py SERVERS SERVICE
"""

import errno
import os
import socket
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_support import (Lines, end, fail, in_own_namespace, inside_namespace,  # noqa: E402
                         log_text, set_machine_settings, stored_machine_setting, wait_for)

SERVERS = sys.argv[1]
SERVICE = sys.argv[2]
# The port of plain TCP, which the network side takes for the master, the
# keep-alive server and the router.
MASTER_PORT = 5938
# The IDs the servers hand out, in turn.
FIRST_ID = 1000001
SECOND_ID = 1000002
# The master's UDP ping servers, on the product's port.
PING_SERVERS = ("127.0.0.4", "127.0.0.5")


def port_taken(host, port):
    """Whether a UDP socket already holds the address."""
    probe = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    try:
        probe.bind((host, port))
    except OSError as error:
        return error.errno == errno.EADDRINUSE
    finally:
        probe.close()
    return False


def stored_client_id(home):
    """The ClientID of the machine settings the service stored, or None."""
    return stored_machine_setting(home, "ClientID")


def run():
    subprocess.run(["ip", "link", "set", "lo", "up"], check=True)
    with tempfile.TemporaryDirectory() as servers_home, \
            tempfile.TemporaryDirectory() as home_a, tempfile.TemporaryDirectory() as home_b:
        # Machines reach the keep-alive server and the router on the port of
        # their way out: each on an address of its own.
        servers = subprocess.Popen([SERVERS, "--master", str(MASTER_PORT),
                                    "--keepalive", "127.0.0.2:%d" % MASTER_PORT,
                                    "--router", "127.0.0.3:%d" % MASTER_PORT,
                                    "--ping-servers", ",".join(PING_SERVERS)],
                                   stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                   stderr=subprocess.STDOUT, text=True,
                                   env=dict(os.environ, KL_HOME=servers_home))
        services = []
        try:
            printed = Lines(servers.stdout)
            printed.wait_for(lambda line: line == "ready", "the servers to start")
            if ("master 127.0.0.1:%d" % MASTER_PORT) not in printed.seen:
                fail("the master is not on its port: %s" % printed.seen)
            for host in PING_SERVERS:
                if not port_taken(host, MASTER_PORT):
                    fail("no ping server listens on %s" % host)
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
                    # Booleans are stored as numbers, as the settings write them.
                    "UseTestMasterKeys": 1,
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
    if not inside_namespace():
        sys.exit(in_own_namespace())
    run()
    print("PASS")
