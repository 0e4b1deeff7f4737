"""A partner's video tile as the desktop view draws it, offscreen: the
helper docks the video widget's box with a partner's tile showing a YV12
picture of eight colour bars and grabs the panel; the tile's own picture
(the verb snapshot) must show the bars in their order and colours, the
partner's name must lie on the picture (as meeting tools show it), and the
grab's report must pass the gallery's checks.

Usage: video_tiles_picture_test.py HELPER [--on-display]
With --on-display the panel goes to the display the environment names
(an X server: run_under_xvfb.py) instead of offscreen. Exits 77 (skipped)
without Pillow."""

import os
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

# Red, green and blue of each bar, left to right, as high (h) or low (l).
BARS = ["hhh", "hhl", "lhh", "lhl", "hlh", "hll", "llh", "lll"]


def levels(pixel):
    return "".join("h" if c >= 150 else "l" if c <= 100 else "?" for c in pixel[:3])


def bars_of(image):
    """The bars across the picture's middle row, each at its middle."""
    width, height = image.size
    return [levels(image.getpixel((int((bar + 0.5) * width / 8), height // 2)))
            for bar in range(8)]


def name_on_picture(report, name):
    """Whether the label of `name` lies inside a widget as tall as a picture
    that is none of its own containers: the video under it."""
    widgets = report["widgets"]
    labels = [i for i, widget in enumerate(widgets)
              if widget["class"] == "QLabel" and widget["texts"] == [name]]
    if not labels:
        return False
    label = widgets[labels[0]]
    containers = set()
    index = labels[0]
    while "parent" in widgets[index] and widgets[index]["parent"] not in containers:
        index = widgets[index]["parent"]
        containers.add(index)
    return any(i not in containers and i != labels[0] and widget["height"] >= 3 * label["height"]
               and widget["x"] <= label["x"] and widget["y"] <= label["y"]
               and widget["x"] + widget["width"] >= label["x"] + label["width"]
               and widget["y"] + widget["height"] >= label["y"] + label["height"]
               for i, widget in enumerate(widgets))


def main():
    helper = sys.argv[1]
    on_display = sys.argv[2:] == ["--on-display"]
    with tempfile.TemporaryDirectory(prefix="kl-video-tiles-") as home:
        grab = os.path.join(home, "video-tiles.png")
        snapshot = os.path.join(home, "Ann.png")
        # What the desktop's libraries keep to the end of the process is
        # no leak of ours.
        environment = dict(os.environ, KL_HOME=home,
                           **leak_check_environment(DESKTOP_VIEW_SUPPRESSIONS))
        if not on_display:
            environment["QT_QPA_PLATFORM"] = "offscreen"
        run = subprocess.run([helper, grab, snapshot], env=environment,
                             capture_output=True, text=True, timeout=120)
        print(run.stdout, end="")
        if run.returncode != 0:
            print(run.stderr, end="")
            sys.exit("the helper ended with %d" % run.returncode)
        failures = []
        tile = Image.open(snapshot).convert("RGB")
        if tile.size[0] < 8 or tile.size[1] < 2:
            failures.append("the tile's picture is %dx%d" % tile.size)
        elif bars_of(tile) != BARS:
            failures.append("the tile's picture shows %s" % bars_of(tile))
        report = os.path.splitext(grab)[0] + ".json"
        if not name_on_picture(gallery_checks.load(report), "Ann"):
            failures.append("the partner's name does not lie on the tile's picture")
        failures += gallery_checks.findings_of(report)
        if failures:
            sys.exit("\n".join(failures))
        print("the video tile shows the colour bars")


if __name__ == "__main__":
    main()
