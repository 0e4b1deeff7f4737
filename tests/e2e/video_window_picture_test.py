"""A partner's video window as the desktop view draws it, offscreen: the
helper feeds the video widget a YV12 picture of eight colour bars
and grabs the window (and its video layer's own picture). Both pictures
must show the bars in their order and colours, and the grab's report must
pass the gallery's checks.

Usage: video_window_picture_test.py HELPER [--on-display]
With --on-display the window goes to the display the environment names
(an X server: run_under_xvfb.py) instead of offscreen. Exits 77 (skipped)
without Pillow."""

import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gallery_checks  # noqa: E402

try:
    from PIL import Image
except ImportError:
    print("skipped: this python3 has no Pillow")
    sys.exit(77)

# Red, green and blue of each bar, left to right, as high (h) or low (l).
BARS = ["hhh", "hhl", "lhh", "lhl", "hlh", "hll", "llh", "lll"]
# The picture's 640 x 480 are drawn at 320 x 240, at the layer's lower left.
LAYER = (320, 240)


def levels(pixel):
    return "".join("h" if c >= 150 else "l" if c <= 100 else "?" for c in pixel[:3])


def bars_of(image, top):
    """The bars across the layer whose top row lies at `top`."""
    return [levels(image.getpixel((bar * 40 + 20, top + 120))) for bar in range(8)]


def main():
    helper = sys.argv[1]
    on_display = sys.argv[2:] == ["--on-display"]
    with tempfile.TemporaryDirectory(prefix="kl-video-window-") as home:
        grab = os.path.join(home, "video.png")
        snapshot = os.path.join(home, "video-layer.png")
        # What the desktop's libraries keep to the end of the process is
        # no leak of ours.
        suppressions = os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                    "desktop_view.lsan-suppressions")
        environment = dict(os.environ, KL_HOME=home,
                           LSAN_OPTIONS="suppressions=" + suppressions)
        if not on_display:
            environment["QT_QPA_PLATFORM"] = "offscreen"
        run = subprocess.run([helper, grab, snapshot], env=environment,
                             capture_output=True, text=True, timeout=120)
        print(run.stdout, end="")
        if run.returncode != 0:
            print(run.stderr, end="")
            sys.exit("the helper ended with %d" % run.returncode)
        if "Video: 640x480 drawn 320x240 at 0,0" not in run.stdout:
            sys.exit("the window printed no video line")
        failures = []
        layer = Image.open(snapshot).convert("RGB")
        if layer.size != LAYER:
            failures.append("the layer's picture is %dx%d" % layer.size)
        elif bars_of(layer, 0) != BARS:
            failures.append("the layer's picture shows %s" % bars_of(layer, 0))
        window = Image.open(grab).convert("RGB")
        # The layer fills the window's content, which lies at the bottom of
        # the grabbed picture (a menu bar may sit above it).
        top = window.size[1] - LAYER[1]
        if window.size[0] != LAYER[0] or top < 0:
            failures.append("the window is %dx%d" % window.size)
        elif bars_of(window, top) != BARS:
            failures.append("the window shows %s" % bars_of(window, top))
        report = os.path.splitext(grab)[0] + ".json"
        failures += gallery_checks.findings_of(report)
        if failures:
            sys.exit("\n".join(failures))
        print("the video window shows the colour bars")


if __name__ == "__main__":
    main()
