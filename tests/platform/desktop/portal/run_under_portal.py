#!/usr/bin/env python3
"""Runs a test binary against the real desktop portal with its GNOME
backend on a headless compositor of its own (one virtual monitor of
1280x800, PipeWire and WirePlumber on a private session bus), inside the
compositor's namespace, where the portal finds the caller by its process ID.
The portal's permission store is seeded first with the person's remembered
choice of that monitor, whose token the binary gets as
KL_PORTAL_RESTORE_TOKEN, so that the screen cast's Start returns without a
dialog. Exits 77 (skipped) when something it needs is not installed."""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import uuid

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "e2e"))
import headless_wayland  # noqa: E402

PORTAL = "/usr/libexec/xdg-desktop-portal"
GNOME_BACKEND = "/usr/libexec/xdg-desktop-portal-gnome"
STORE = "org.freedesktop.impl.portal.PermissionStore"
STORE_PATH = "/org/freedesktop/impl/portal/PermissionStore"


def gdbus(env, destination, path, method, *arguments):
    return subprocess.run(["gdbus", "call", "--session", "--dest", destination, "--object-path",
                           path, "--method", method] + list(arguments),
                          env=env, capture_output=True, text=True, timeout=20, check=True).stdout


def seed_remembered_monitor(env):
    """The permission store's entry that a person's remembered choice of the
    first monitor leaves (table "screencast", the unsandboxed program's
    permission), as the GNOME backend writes it: the monitor by its vendor,
    product and serial, with the entry's creation and last use in
    microseconds. Answers the entry's token."""
    state = gdbus(env, "org.gnome.Mutter.DisplayConfig", "/org/gnome/Mutter/DisplayConfig",
                  "org.gnome.Mutter.DisplayConfig.GetCurrentState")
    monitor = re.search(r"\(\('([^']*)', '([^']*)', '([^']*)', '([^']*)'\)", state)
    if monitor is None:
        raise RuntimeError("the compositor names no monitor: " + state)
    match = "%s:%s:%s" % monitor.group(2, 3, 4)
    token = str(uuid.uuid4())
    now = int(time.time() * 1000000)
    gdbus(env, STORE, STORE_PATH, STORE + ".SetPermission", "screencast", "true", token, "",
          "['yes']")
    gdbus(env, STORE, STORE_PATH, STORE + ".SetValue", "screencast", "true", token,
          "<('GNOME', uint32 1, <(int64 %d, int64 %d, [(uint32 0, uint32 1, <'%s'>)])>)>"
          % (now, now, match))
    return token


def main():
    missing = list(headless_wayland.MISSING)
    missing += [path for path in (PORTAL, GNOME_BACKEND) if not os.path.exists(path)]
    missing += [program for program in ("nsenter",) if shutil.which(program) is None]
    if missing:
        print("not installed: " + " ".join(missing) + ": skipped")
        return 77
    with tempfile.TemporaryDirectory(prefix="kl-portal-") as root:
        with headless_wayland.HeadlessWayland(root, ("1280x800",), own_proc=True) as desktop:
            # The portal picks its backend by the desktop the bus starts it
            # for.
            env = dict(desktop.env, XDG_CURRENT_DESKTOP="GNOME",
                       KL_HOME=os.path.join(root, "kl-home"))
            env.pop("KL_WAYLAND_SOURCE", None)
            gdbus(env, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                  "org.freedesktop.DBus.UpdateActivationEnvironment",
                  "{'XDG_CURRENT_DESKTOP': 'GNOME', 'WAYLAND_DISPLAY': '%s', "
                  "'XDG_SESSION_TYPE': 'wayland'}" % headless_wayland.WAYLAND_DISPLAY)
            env["KL_PORTAL_RESTORE_TOKEN"] = seed_remembered_monitor(env)
            result = 1
            try:
                result = subprocess.run(desktop.enter_command() + sys.argv[1:], env=env,
                                        timeout=40).returncode
            finally:
                if result != 0:
                    print("The desktop's log:\n" + desktop.read_log())
            return result


if __name__ == "__main__":
    sys.exit(main())
