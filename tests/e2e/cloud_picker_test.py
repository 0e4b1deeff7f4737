"""The cloud-storage picker in the browser engine against the loopback
picker service (picker_service.py): the picker's page loads over TLS from
the service, asks the program for the stored authentications and picks a
file of the first provider through its web channel; the pick reaches the
program as the file-share widget receives it, and the window is drawn.

With --engine-from-module the helper takes the engine from its module, and
must say that the module was loaded with the picker's web view; a copy of it
without the module beside it keeps the headless view.

Usage: cloud_picker_test.py KL_CLOUD_PICKER_WINDOW [--engine-from-module] [PICTURE.png]"""

import json
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import picker_service  # noqa: E402
from e2e_support import WEB_ENGINE_SUPPRESSIONS, leak_check_environment  # noqa: E402


def run_helper(program, picture, environment, what):
    """Runs the helper; one that does not end (it ends itself after its own
    patience, status 3, naming what it was doing) fails the test with its
    output rather than a bare time-out."""
    try:
        return subprocess.run([program, picture], env=environment, capture_output=True,
                              text=True, timeout=90)
    except subprocess.TimeoutExpired as late:
        output = (late.stdout or b"").decode(errors="replace") + \
            (late.stderr or b"").decode(errors="replace")
        sys.exit("%s did not end within 90 s:\n%s" % (what, output[-6000:]))


def check_without_module(helper, environment):
    """The helper alone in a folder, without the engine's module beside it:
    the picker's window still opens with its page's address in the headless
    view, which runs no script (so nothing is picked), and nothing crashes.

    It draws offscreen, not on the X server the run with the engine just
    left: now and then that server never answers the next connection made
    while it is still ending the engine's (the new client waits in
    XOpenDisplay for the setup reply, which the server, idle, never sends,
    while other clients connect). What is checked here needs no display."""
    folder = tempfile.mkdtemp(prefix="kl-no-engine-", dir=environment["KL_HOME"])
    alone = os.path.join(folder, os.path.basename(helper))
    shutil.copy(helper, alone)
    run = run_helper(alone, os.path.join(folder, "picture.png"),
                     dict(environment, QT_QPA_PLATFORM="offscreen"),
                     "the helper without the module")
    output = run.stdout + run.stderr
    if run.returncode != 1 or "the picker's page did not pick a file" not in output:
        sys.exit("without the module the helper ended with %d:\n%s" %
                 (run.returncode, output[-6000:]))
    if "[engine] loaded" in run.stdout or "[files selected]" in run.stdout:
        sys.exit("without the module an engine ran the page:\n%s" % run.stdout[-3000:])
    page = "  Page: " + environment["KL_CLOUDSTORAGE_PICKER_URL"]
    if not any(line.startswith(page) for line in run.stdout.splitlines()):
        sys.exit("without the module the picker's window shows no page:\n%s" % run.stdout[-3000:])


def main():
    helper = sys.argv[1]
    arguments = sys.argv[2:]
    from_module = "--engine-from-module" in arguments
    if from_module:
        arguments.remove("--engine-from-module")
    home = tempfile.mkdtemp(prefix="kl-cloud-picker-")
    try:
        service = picker_service.PickerService(home, home)
        picture = os.path.join(home, "cloud-storage-picker.png")
        environment = dict(os.environ, KL_HOME=home, HOME=home,
                           XDG_RUNTIME_DIR=os.path.join(home, "run"),
                           KL_CLOUDSTORAGE_PICKER_URL=service.page_address,
                           QT_QPA_PLATFORM=os.environ.get("QT_QPA_PLATFORM", "offscreen"),
                           # What the engine and the GL driver under it keep
                           # to the end of the process.
                           **leak_check_environment(WEB_ENGINE_SUPPRESSIONS))
        os.makedirs(environment["XDG_RUNTIME_DIR"], mode=0o700, exist_ok=True)
        run = run_helper(helper, picture, environment, "the helper")
        if from_module:
            check_without_module(helper, environment)
        service.stop()
        output = run.stdout + run.stderr
        if run.returncode != 0:
            sys.exit("the picker did not pick (%d):\n%s" % (run.returncode, output[-12000:]))
        picks = [line.split(" ", 2)[2] for line in run.stdout.splitlines()
                 if line.startswith("[files selected] ")]
        if len(picks) != 1:
            sys.exit("expected one pick, got %r\n%s" % (picks, output[-12000:]))
        files = json.loads(picks[0])["files"]
        expected = [{"provider": "drive", "fileName": "report.pdf", "size": 1234,
                     "downloadUrl": service.page_address.replace("/picker.html",
                                                                 "/files/report.pdf")}]
        if files != expected:
            sys.exit("the page picked %r, not %r" % (files, expected))
        # The page the picker opens: its language and the provider asked for.
        if not any(path.startswith("/picker.html?lang=") and "selectedProvider=drive" in path
                   for path in service.requests):
            sys.exit("the service was asked for %r" % service.requests)
        if "Title: Pick files" not in run.stdout or "State: Loaded" not in run.stdout:
            sys.exit("the picker's window did not show the loaded page:\n%s" % run.stdout[-3000:])
        if not os.path.getsize(picture):
            sys.exit("no picture of the picker's window")
        if from_module and "[engine] loaded with the first web view" not in run.stdout:
            sys.exit("the engine's module was not loaded with the web view:\n%s" % output[-6000:])
        if arguments:
            shutil.copy(picture, arguments[0])
        print("picked: %s" % picks[0])
    finally:
        shutil.rmtree(home, True)


if __name__ == "__main__":
    main()
