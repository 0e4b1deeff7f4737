"""The installed application: `cmake --install` into a temporary prefix puts
every file where the FHS and the freedesktop conventions say, the menu entry
and the AppStream file pass their validators, and the installed program
starts on its own parts (not the build tree's) and answers; the Debian
package names its library dependencies, installs into a fresh root, starts
there and is removed with nothing left.

Usage: install_test.py BUILD_FOLDER prefix|deb
"""

import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time

BUILD = os.path.abspath(sys.argv[1])
SCENARIO = sys.argv[2]
NAME = "kolmarinth"
APP_ID = "com.kolmarinth.Kolmarinth"
ICON_SIZES = (16, 22, 24, 32, 48, 64, 128, 256, 512)
# The files of the layout, relative to the prefix.
LAYOUT = [
    "bin/" + NAME,
    "libexec/%s/Kolmarinth_Desktop" % NAME,
    "lib/%s/libkl_qt_view_module.so" % NAME,
    "share/%s/en.lproj/Localizable.strings" % NAME,
    "share/applications/%s.desktop" % APP_ID,
    "share/metainfo/%s.metainfo.xml" % APP_ID,
    "share/man/man1/%s.1" % NAME,
    "share/icons/hicolor/scalable/apps/%s.svg" % NAME,
] + ["share/icons/hicolor/%dx%d/apps/%s.png" % (s, s, NAME) for s in ICON_SIZES]
# The browser engine's module, in a build that has the engine.
if os.path.isfile(os.path.join(BUILD, "program", "libkl_qt_web_module.so")):
    LAYOUT.append("lib/%s/libkl_qt_web_module.so" % NAME)
SKIPPED = 77


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def run(command, **kwargs):
    done = subprocess.run(command, capture_output=True, text=True, **kwargs)
    if done.returncode != 0:
        fail("%s: status %d\n%s%s" % (" ".join(command), done.returncode, done.stdout,
                                      done.stderr))
    return done


def png_size(path):
    with open(path, "rb") as f:
        header = f.read(24)
    if header[:8] != b"\x89PNG\r\n\x1a\n" or header[12:16] != b"IHDR":
        fail("%s is no PNG file" % path)
    return struct.unpack(">II", header[16:24])


def check_layout(prefix):
    missing = [p for p in LAYOUT if not os.path.isfile(os.path.join(prefix, p))]
    if missing:
        fail("not installed: %r" % missing)
    for size in ICON_SIZES:
        path = os.path.join(prefix, "share/icons/hicolor/%dx%d/apps/%s.png" % (size, size, NAME))
        if png_size(path) != (size, size):
            fail("%s is %r, not %d px" % (path, png_size(path), size))
    run(["desktop-file-validate", os.path.join(prefix, LAYOUT[4])])
    run(["appstreamcli", "validate", "--no-net", "--explain", os.path.join(prefix, LAYOUT[5])])
    # Formatted as man(1) does it, with every warning on.
    manual = run(["groff", "-mandoc", "-Tascii", "-P-cbou", "-ww", os.path.join(prefix, LAYOUT[6])])
    if "--version" not in manual.stdout or manual.stderr.strip():
        fail("the manual page does not read:\n" + manual.stdout + manual.stderr)


def environment(home, windows):
    env = dict(os.environ, KL_HOME=home, KL_HEADLESS="1", WAYLAND_DISPLAY="")
    # The build tree's resources must not stand in for the installed ones.
    env.pop("KL_RESOURCES_DIR", None)
    if windows:
        # Real windows drawn into memory: the window module is loaded.
        env.update({"DISPLAY": ":offscreen", "QT_QPA_PLATFORM": "offscreen", "KL_HEADLESS": "",
                    "KL_PRINT_WINDOWS": "1",
                    "DBUS_SESSION_BUS_ADDRESS": "unix:path=" + os.path.join(home, "no-bus")})
        suppressions = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e",
                                    "desktop_view.lsan-suppressions")
        env["LSAN_OPTIONS"] = "suppressions=" + os.path.abspath(suppressions)
        env["ASAN_OPTIONS"] = os.environ.get("ASAN_OPTIONS", "") + ":detect_leaks=0"
    return env


def check_runs(program, windows):
    """Starts the installed program until its main window answers a "show"
    line; it must find its desktop program, its strings and (with windows)
    its window module where it was installed."""
    version = run([program, "--version"], stdin=subprocess.DEVNULL)
    if not version.stdout.startswith(NAME + " 10.0."):
        fail("--version printed %r" % version.stdout)
    with tempfile.TemporaryDirectory() as home:
        process = subprocess.Popen([program], env=environment(home, windows),
                                   stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                   stderr=subprocess.STDOUT, text=True)
        output = []
        try:
            deadline = time.monotonic() + 90
            shown = 0
            while time.monotonic() < deadline:
                line = process.stdout.readline()
                if not line:
                    break
                output.append(line)
                if line.startswith("[window] Kolmarinth"):
                    shown += 1
                    if shown == 1:
                        # The main window printed again on request: the
                        # program answers its standard input.
                        process.stdin.write("show Kolmarinth\n")
                        process.stdin.flush()
                    else:
                        break
            text = "".join(output)
            if shown < 2:
                fail("the installed program did not answer (windows: %s):\n%s" % (windows, text))
            for wrong in ("cannot run", "The window module", "IDS_", BUILD):
                if wrong in text:
                    fail("the installed program printed %r (windows: %s):\n%s" %
                         (wrong, windows, text))
        finally:
            process.terminate()
            try:
                process.wait(timeout=30)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()


def scenario_prefix():
    with tempfile.TemporaryDirectory() as folder:
        prefix = os.path.join(folder, "usr")
        run(["cmake", "--install", BUILD, "--prefix", prefix])
        check_layout(prefix)
        check_runs(os.path.join(prefix, "bin", NAME), windows=False)
        check_runs(os.path.join(prefix, "bin", NAME), windows=True)


def scenario_deb():
    for tool in ("dpkg", "dpkg-deb", "dpkg-shlibdeps", "cpack"):
        if shutil.which(tool) is None:
            print("SKIPPED: %s is missing" % tool)
            sys.exit(SKIPPED)
    with tempfile.TemporaryDirectory() as folder:
        # No compression: the sanitizer build's programs are large, and
        # what is checked is the package's content.
        run(["cpack", "-G", "DEB", "-B", os.path.join(folder, "package"),
             "-D", "CPACK_DEBIAN_COMPRESSION_TYPE=none", "--config",
             os.path.join(BUILD, "CPackConfig.cmake")], cwd=BUILD)
        packages = [os.path.join(folder, "package", f)
                    for f in os.listdir(os.path.join(folder, "package")) if f.endswith(".deb")]
        if len(packages) != 1:
            fail("cpack made %r" % packages)
        depends = run(["dpkg-deb", "-f", packages[0], "Depends"]).stdout
        # The Theora libraries are loaded at first use, so named by hand.
        for library in ("libc6", "libqt6widgets6", "libcurl4", "libtheora0"):
            if library not in depends:
                fail("the package does not depend on %s: %r" % (library, depends))
        # A fresh root with an empty package database.
        root = os.path.join(folder, "root")
        database = os.path.join(root, "var", "lib", "dpkg")
        for sub in ("info", "updates", "triggers"):
            os.makedirs(os.path.join(database, sub))
        open(os.path.join(database, "status"), "w").close()
        before = sorted(walk(root))
        dpkg = ["dpkg", "--root", root, "--force-script-chrootless", "--force-not-root",
                "--log", os.path.join(folder, "dpkg.log")]
        # The fresh root holds none of the libraries the package depends on;
        # the programs run on this machine's.
        run(dpkg + ["--force-depends", "-i", packages[0]])
        check_layout(os.path.join(root, "usr"))
        check_runs(os.path.join(root, "usr", "bin", NAME), windows=False)
        run(dpkg + ["--purge", NAME])
        left = [p for p in sorted(walk(root)) if p not in before and
                not p.startswith("var/lib/dpkg/")]
        if left:
            fail("left after removal: %r" % left)


def walk(root):
    for folder, folders, files in os.walk(root):
        for name in folders + files:
            yield os.path.relpath(os.path.join(folder, name), root)


{"prefix": scenario_prefix, "deb": scenario_deb}[SCENARIO]()
print("ok")
