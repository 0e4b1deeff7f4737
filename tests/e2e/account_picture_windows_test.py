"""The notification window and the message box with an account's picture,
as the desktop view draws them: the helper hands both the same picture of
its own pixels (a face on a blue ground) and grabs each window, and writes
the notification window's snapshot through the model. Each picture must
show the face where the window's picture view lies (the report beside the
grab names its place), the snapshot must show it at the view's frame, and
the grabs' reports must pass the gallery's checks.

Usage: account_picture_windows_test.py HELPER [--on-display] [--keep FOLDER]
With --on-display the windows go to the display the environment names (an
X server: run_under_xvfb.py) instead of offscreen; --keep copies the grabs
into FOLDER as notification-picture.png and message-box-picture.png.
Exits 77 (skipped) without Pillow."""

import json
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gallery_checks  # noqa: E402
from e2e_support import DESKTOP_VIEW_SUPPRESSIONS, leak_check_environment  # noqa: E402

try:
    from PIL import Image
except ImportError:
    print("skipped: this python3 has no Pillow")
    sys.exit(77)

ACCOUNT = "anna@loopback.test"
VIEW = "Picture " + ACCOUNT
SIDE = 64
# Points of the 64 x 64 picture and the colour the helper drew there.
SAMPLES = [((4, 4), (0x3a, 0x6e, 0xa5), "the ground"),
           ((60, 6), (0x3a, 0x6e, 0xa5), "the ground"),
           ((32, 25), (0xf2, 0xc9, 0xa0), "the face"),
           ((32, 60), (0x2d, 0x3e, 0x50), "the shoulders")]
# Scaling smooths the picture; the samples lie away from its edges.
TOLERANCE = 24
# The notification window's picture: 40 points, 10 from its top left.
NOTICE_FRAME = (10, 10, 40, 40)


def differences(image, frame, where):
    x, y, width, height = frame
    failures = []
    for (px, py), wanted, what in SAMPLES:
        at = (int(x + (px + 0.5) * width / SIDE), int(y + (py + 0.5) * height / SIDE))
        got = image.getpixel(at)[:3]
        if max(abs(a - b) for a, b in zip(got, wanted)) > TOLERANCE:
            failures.append("%s: %s at %s is %s, not %s" % (where, what, at, got, wanted))
    return failures


def view_frame(report_path):
    """Where the picture view's widget lies in the grabbed picture."""
    with open(report_path, encoding="utf-8") as f:
        report = json.load(f)
    for widget in report["widgets"]:
        if widget.get("name") == VIEW:
            return (widget["x"], widget["y"], widget["width"], widget["height"])
    return None


def main():
    helper = sys.argv[1]
    arguments = sys.argv[2:]
    on_display = "--on-display" in arguments
    keep = arguments[arguments.index("--keep") + 1] if "--keep" in arguments else None
    with tempfile.TemporaryDirectory(prefix="kl-picture-windows-") as home:
        notice = os.path.join(home, "notice.png")
        box = os.path.join(home, "box.png")
        snapshot = os.path.join(home, "notice-snapshot.png")
        environment = dict(os.environ, KL_HOME=home,
                           **leak_check_environment(DESKTOP_VIEW_SUPPRESSIONS))
        if not on_display:
            environment["QT_QPA_PLATFORM"] = "offscreen"
        run = subprocess.run([helper, notice, box, snapshot], env=environment,
                             capture_output=True, text=True, timeout=120)
        print(run.stdout, end="")
        if run.returncode != 0:
            print(run.stderr, end="")
            sys.exit("the helper ended with %d" % run.returncode)
        failures = []
        for window in ("notice", "box"):
            if "%s %s: 64x64" % (window, VIEW) not in run.stdout:
                failures.append("the %s printed no line %r" % (window, VIEW + ": 64x64"))
        for path, where in ((notice, "the notification window"), (box, "the message box")):
            report = os.path.splitext(path)[0] + ".json"
            frame = view_frame(report)
            if not frame:
                failures.append("%s has no widget %r" % (where, VIEW))
                continue
            failures += differences(Image.open(path).convert("RGB"), frame, where)
            failures += ["%s: %s" % (where, finding)
                         for finding in gallery_checks.findings_of(report)]
        failures += differences(Image.open(snapshot).convert("RGB"), NOTICE_FRAME,
                                "the notification window's snapshot")
        if keep:
            shutil.copy(notice, os.path.join(keep, "notification-picture.png"))
            shutil.copy(box, os.path.join(keep, "message-box-picture.png"))
        if failures:
            sys.exit("\n".join(failures))
        print("both windows show the account's picture")


if __name__ == "__main__":
    main()
