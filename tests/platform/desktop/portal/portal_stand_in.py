#!/usr/bin/env python3
"""A stand-in for the desktop portal's ScreenCast and RemoteDesktop on a
private session bus of its own, for the portal session's tests: it answers
each request as the test set it (SetAnswer: "grant", "grant-unplaced"
without the streams' positions, "cancel", "end" or "silent", which leaves
Start's dialog open, or "relay", which grants the bus's compositor's own
monitors), ends the latest session on request (EndSession, as
the desktop's own indicator does) and records every call with its
options, which the test reads back (Calls). Usage:
  portal_stand_in.py TEST-BINARY [ARGS...]
runs the binary on that bus in a temporary home and exits with its status
(77, skipped, when dbus or python3-dbus is missing);
  portal_stand_in.py --serve [ANSWER]
serves the session bus of the environment, printing "ready" once it owns
the portal's name."""

import os
import shutil
import subprocess
import sys
import tempfile

try:
    import dbus
    import dbus.service
    from dbus.mainloop.glib import DBusGMainLoop
    from gi.repository import GLib
except ImportError:
    dbus = None

SYSTEM_PYTHON = "/usr/bin/python3"
if dbus is None:
    if os.path.exists(SYSTEM_PYTHON) and sys.executable != SYSTEM_PYTHON:
        # Debian's python3-dbus is the system interpreter's.
        os.execv(SYSTEM_PYTHON, [SYSTEM_PYTHON] + sys.argv)
    print("not installed: python3-dbus: skipped")
    sys.exit(77)

PORTAL = "org.freedesktop.portal.Desktop"
PATH = "/org/freedesktop/portal/desktop"
REMOTE = "org.freedesktop.portal.RemoteDesktop"
CAST = "org.freedesktop.portal.ScreenCast"
REQUEST = "org.freedesktop.portal.Request"
SESSION = "org.freedesktop.portal.Session"
CONTROL = "org.kl.PortalStandIn"


def plain(value):
    if isinstance(value, (dbus.Boolean,)):
        return "true" if value else "false"
    if isinstance(value, (dbus.Struct, tuple, dbus.Array, list)):
        return "(" + ",".join(plain(v) for v in value) + ")"
    return str(value)


def describe(member, options, *rest):
    words = [member] + [plain(v) for v in rest]
    words += ["%s=%s" % (k, plain(options[k])) for k in sorted(options) if k != "handle_token"]
    return " ".join(words)


class Request(dbus.service.Object):
    def __init__(self, portal, path):
        dbus.service.Object.__init__(self, portal.bus, path)
        self.portal = portal

    @dbus.service.signal(REQUEST, signature="ua{sv}")
    def Response(self, code, results):
        pass

    @dbus.service.method(REQUEST, in_signature="", out_signature="")
    def Close(self):
        self.portal.calls.append("RequestClose")
        self.remove_from_connection()


class Session(dbus.service.Object):
    def __init__(self, portal, path):
        dbus.service.Object.__init__(self, portal.bus, path)
        self.portal = portal

    @dbus.service.method(SESSION, in_signature="", out_signature="")
    def Close(self):
        self.portal.calls.append("Close")
        self.remove_from_connection()

    @dbus.service.signal(SESSION, signature="a{sv}")
    def Closed(self, details):
        pass


class CastHalf(dbus.service.Object):
    """ScreenCast's methods whose names RemoteDesktop has too: a call is
    looked up along the classes' order by its name and interface."""

    @dbus.service.method(CAST, in_signature="a{sv}", out_signature="o", sender_keyword="sender")
    def CreateSession(self, options, sender=None):
        return self.create("ScreenCast.CreateSession", options, sender)

    @dbus.service.method(CAST, in_signature="osa{sv}", out_signature="o", sender_keyword="sender")
    def Start(self, session, parent, options, sender=None):
        return self.start("ScreenCast.Start", session, parent, options, sender)


class Portal(CastHalf):
    def __init__(self, bus):
        dbus.service.Object.__init__(self, bus, PATH)
        self.bus = bus
        self.calls = []
        self.answer = "grant"
        self.cast_version = 4
        self.desktop_version = 1
        self.session = None
        self.requests = {}
        self.relay = None

    def sender_part(self, sender):
        return sender[1:].replace(".", "_")

    def respond(self, sender, options, code, results, later=False):
        path = "%s/request/%s/%s" % (PATH, self.sender_part(sender), options["handle_token"])
        request = Request(self, path)
        self.requests[path] = request
        if not later:
            GLib.idle_add(lambda: request.Response(dbus.UInt32(code), dbus.Dictionary(results, signature="sv")) and False)
        return dbus.ObjectPath(path)

    def create(self, member, options, sender):
        self.calls.append(describe(member, options))
        session = "%s/session/%s/%s" % (PATH, self.sender_part(sender), options["session_handle_token"])
        self.session = Session(self, session)
        return self.respond(sender, options, 0, {"session_handle": dbus.String(session)})

    def start(self, member, session, parent, options, sender):
        self.calls.append(describe(member, options, session, parent))
        if self.answer == "relay":
            path = self.respond(sender, options, 0, {}, later=True)
            self.relay = CompositorRelay(self.bus, lambda streams: self.requests[path].Response(
                dbus.UInt32(0), dbus.Dictionary({"streams": streams, "devices": dbus.UInt32(3)},
                                                signature="sv")))
            return path
        if self.answer == "silent":
            return self.respond(sender, options, 0, {}, later=True)
        if self.answer in ("cancel", "end"):
            return self.respond(sender, options, 1 if self.answer == "cancel" else 2, {})
        streams = dbus.Array([
            (dbus.UInt32(41), dbus.Dictionary({"position": dbus.Struct((dbus.Int32(0), dbus.Int32(0))),
                                               "size": dbus.Struct((dbus.Int32(1280), dbus.Int32(800))),
                                               "source_type": dbus.UInt32(1)}, signature="sv")),
            (dbus.UInt32(42), dbus.Dictionary({"position": dbus.Struct((dbus.Int32(1280), dbus.Int32(0))),
                                               "size": dbus.Struct((dbus.Int32(1024), dbus.Int32(768)))},
                                              signature="sv"))], signature="(ua{sv})")
        if self.answer == "grant-unplaced":
            # A portal that gives the streams' sizes only.
            for stream in streams:
                del stream[1]["position"]
        results = {"streams": streams, "devices": dbus.UInt32(3)}
        if "remembered" in self.calls_options("persist_mode"):
            results["restore_token"] = dbus.String("token-after-" + self.answer)
        return self.respond(sender, options, 0, results)

    def calls_options(self, key):
        return ["remembered" for call in self.calls if (" %s=2" % key) in (" " + call)]

    @dbus.service.method(REMOTE, in_signature="a{sv}", out_signature="o", sender_keyword="sender")
    def CreateSession(self, options, sender=None):
        return self.create("RemoteDesktop.CreateSession", options, sender)

    @dbus.service.method(REMOTE, in_signature="oa{sv}", out_signature="o", sender_keyword="sender")
    def SelectDevices(self, session, options, sender=None):
        self.calls.append(describe("SelectDevices", options))
        return self.respond(sender, options, 0, {})

    @dbus.service.method(REMOTE, in_signature="osa{sv}", out_signature="o", sender_keyword="sender")
    def Start(self, session, parent, options, sender=None):
        return self.start("RemoteDesktop.Start", session, parent, options, sender)

    @dbus.service.method(REMOTE, in_signature="oa{sv}udd", out_signature="")
    def NotifyPointerMotionAbsolute(self, session, options, stream, x, y):
        self.calls.append(describe("NotifyPointerMotionAbsolute", options, stream, x, y))

    @dbus.service.method(REMOTE, in_signature="oa{sv}iu", out_signature="")
    def NotifyPointerButton(self, session, options, button, state):
        self.calls.append(describe("NotifyPointerButton", options, button, state))

    @dbus.service.method(REMOTE, in_signature="oa{sv}ui", out_signature="")
    def NotifyPointerAxisDiscrete(self, session, options, axis, steps):
        self.calls.append(describe("NotifyPointerAxisDiscrete", options, axis, steps))

    @dbus.service.method(REMOTE, in_signature="oa{sv}iu", out_signature="")
    def NotifyKeyboardKeycode(self, session, options, code, state):
        self.calls.append(describe("NotifyKeyboardKeycode", options, code, state))

    @dbus.service.method(REMOTE, in_signature="oa{sv}iu", out_signature="")
    def NotifyKeyboardKeysym(self, session, options, keysym, state):
        self.calls.append(describe("NotifyKeyboardKeysym", options, keysym, state))

    @dbus.service.method(CAST, in_signature="oa{sv}", out_signature="o", sender_keyword="sender")
    def SelectSources(self, session, options, sender=None):
        self.calls.append(describe("SelectSources", options))
        return self.respond(sender, options, 0, {})

    @dbus.service.method(CAST, in_signature="oa{sv}", out_signature="h")
    def OpenPipeWireRemote(self, session, options):
        self.calls.append(describe("OpenPipeWireRemote", options))
        if self.relay is not None:
            return dbus.types.UnixFd(self.relay.pipewire())
        return dbus.types.UnixFd(os.open(os.devnull, os.O_RDONLY))

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        values = {(CAST, "version"): dbus.UInt32(self.cast_version),
                  (CAST, "AvailableCursorModes"): dbus.UInt32(7),
                  (CAST, "AvailableSourceTypes"): dbus.UInt32(1),
                  (REMOTE, "version"): dbus.UInt32(self.desktop_version),
                  (REMOTE, "AvailableDeviceTypes"): dbus.UInt32(7)}
        return values[(interface, name)]

    @dbus.service.method(CONTROL, in_signature="suu", out_signature="")
    def SetAnswer(self, answer, cast_version, desktop_version):
        self.answer = answer
        self.cast_version = cast_version
        self.desktop_version = desktop_version
        self.calls = []

    @dbus.service.method(CONTROL, in_signature="", out_signature="")
    def EndSession(self):
        """As the desktop does when its person stops the sharing: the
        latest session closes and says so."""
        self.calls.append("EndSession")
        if self.relay is not None:
            self.relay.stop()
        self.session.Closed(dbus.Dictionary({}, signature="sv"))
        self.session.remove_from_connection()

    @dbus.service.method(CONTROL, in_signature="", out_signature="as")
    def Calls(self):
        return dbus.Array(self.calls, signature="s")


class CompositorRelay:
    """The "relay" answer's screen: the bus's compositor records its
    monitors (org.gnome.Mutter.ScreenCast, as the real portal has it do), and
    the granted start hands over those streams; the PipeWire remote is the
    session's own daemon."""

    MUTTER = "org.gnome.Mutter."

    def __init__(self, bus, granted):
        self.bus = bus
        desktop = bus.get_object(self.MUTTER + "RemoteDesktop", "/org/gnome/Mutter/RemoteDesktop")
        self.session = bus.get_object(self.MUTTER + "RemoteDesktop",
                                      desktop.CreateSession(dbus_interface=self.MUTTER + "RemoteDesktop"))
        session_id = self.session.Get(self.MUTTER + "RemoteDesktop.Session", "SessionId",
                                      dbus_interface=dbus.PROPERTIES_IFACE)
        cast = bus.get_object(self.MUTTER + "ScreenCast", "/org/gnome/Mutter/ScreenCast")
        cast_session = bus.get_object(self.MUTTER + "ScreenCast", cast.CreateSession(
            {"remote-desktop-session-id": session_id}, dbus_interface=self.MUTTER + "ScreenCast"))
        config = bus.get_object(self.MUTTER + "DisplayConfig", "/org/gnome/Mutter/DisplayConfig")
        monitors = config.GetCurrentState(dbus_interface=self.MUTTER + "DisplayConfig")[1]
        self.streams = []
        nodes = {}
        for monitor in monitors:
            path = cast_session.RecordMonitor(monitor[0][0], {"cursor-mode": dbus.UInt32(2)},
                                              dbus_interface=self.MUTTER + "ScreenCast.Session")
            self.streams.append(path)

            def added(node, path=path):
                nodes[path] = node
                if len(nodes) == len(self.streams):
                    granted(self.describe(nodes))
            bus.add_signal_receiver(added, "PipeWireStreamAdded", self.MUTTER + "ScreenCast.Stream",
                                    None, path)
        self.session.Start(dbus_interface=self.MUTTER + "RemoteDesktop.Session")

    def describe(self, nodes):
        streams = []
        for path in self.streams:
            parameters = self.bus.get_object(self.MUTTER + "ScreenCast", path).Get(
                self.MUTTER + "ScreenCast.Stream", "Parameters", dbus_interface=dbus.PROPERTIES_IFACE)
            streams.append((dbus.UInt32(nodes[path]), dbus.Dictionary(
                {"position": dbus.Struct(parameters["position"]),
                 "size": dbus.Struct(parameters["size"]), "source_type": dbus.UInt32(1)},
                signature="sv")))
        return dbus.Array(streams, signature="(ua{sv})")

    def pipewire(self):
        import socket
        remote = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        remote.connect(os.path.join(os.environ["XDG_RUNTIME_DIR"], "pipewire-0"))
        return remote.detach()

    def stop(self):
        self.session.Stop(dbus_interface=self.MUTTER + "RemoteDesktop.Session")


def serve(answer):
    """Run as the bus's portal (a child of main, or of a test that starts
    it with its first answer)."""
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    portal = Portal(bus)
    portal.answer = answer
    name = dbus.service.BusName(PORTAL, bus)
    print("ready", flush=True)
    GLib.MainLoop().run()
    del name


def main():
    if len(sys.argv) > 1 and sys.argv[1] == "--serve":
        serve(sys.argv[2] if len(sys.argv) > 2 else "grant")
        return 0
    if shutil.which("dbus-daemon") is None:
        print("not installed: dbus-daemon: skipped")
        return 77
    with tempfile.TemporaryDirectory(prefix="kl-portal-") as root:
        daemon = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1",
                                   "--address=unix:path=" + os.path.join(root, "bus")],
                                  stdout=subprocess.PIPE, text=True)
        try:
            address = daemon.stdout.readline().strip()
            env = dict(os.environ, DBUS_SESSION_BUS_ADDRESS=address, HOME=root,
                       XDG_RUNTIME_DIR=root, KL_HOME=os.path.join(root, "kl-home"))
            env.pop("KL_WAYLAND_SOURCE", None)
            portal = subprocess.Popen([sys.executable, os.path.abspath(__file__), "--serve"],
                                      env=env, stdout=subprocess.PIPE, text=True)
            try:
                if portal.stdout.readline().strip() != "ready":
                    print("the stand-in portal did not start")
                    return 1
                return subprocess.run(sys.argv[1:], env=env, timeout=40).returncode
            finally:
                portal.kill()
                portal.wait()
        finally:
            daemon.kill()
            daemon.wait()


if __name__ == "__main__":
    sys.exit(main())
