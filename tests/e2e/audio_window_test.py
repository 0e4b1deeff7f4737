"""The Audio window of the running application, opened as a new user opens
it: the main window's Meeting button, then the meeting window's Audio
button. Its printed form lists both directions' devices with the standard
entry first and says that the stand-ins are in use, as no sound server
answers in the instance's runtime folder; the stand-in microphone plays its default tone, so the line
"Microphone level" rises between two looks (the window as it opened, then
`show Audio`) to the tone's level on the meter. The window is drawn by the desktop view (offscreen, or
on the display the environment names with --on-display) and grabbed: the
grab's report passes the gallery's checks, and in the picture the
microphone's meter is filled to that level while the speaker's is empty.
The application runs in a home and a private network namespace of its own
and ends cleanly on SIGTERM.

Usage: audio_window_test.py APPLICATION [--on-display] [PICTURE.png]
A PICTURE path keeps the grabbed picture there. Exits 77 (skipped) without
Pillow or where no network namespace can be made."""

import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e_support  # noqa: E402
import gallery_checks  # noqa: E402

try:
    from PIL import Image
except ImportError:
    e2e_support.skip("this python3 has no Pillow")

TITLE = "Audio"
# 20 × log10(2 × 0.5 × 32767 / π) dB of the meter for the default tone
# ("tone:440" at half of full scale), on its scale (dB / 55 − 0.63).
TONE_LEVEL = 83


def printed_windows(lines, title):
    """Every printed block of the window `title`, as {name: value}."""
    blocks = []
    current = None
    for line in lines:
        if line.startswith("[window"):
            current = {} if line == "[window] " + title else None
            if current is not None:
                blocks.append(current)
        elif current is not None and line.startswith("  ") and ": " in line:
            name, value = line[2:].split(": ", 1)
            current[name] = value
    return blocks


def percent(value):
    match = re.fullmatch(r"(\d+)%", value or "")
    return int(match.group(1)) if match else -1


def look(process, lines, what):
    """`show Audio`, and the block it printed."""
    before = len(printed_windows(lines.seen, TITLE))
    process.stdin.write("show %s\n" % TITLE)
    process.stdin.flush()
    lines.wait_for(lambda line: len(printed_windows(lines.seen, TITLE)) > before, what)
    return printed_windows(lines.seen, TITLE)[-1]


def filled_share(image, bar, fill=None):
    """How far along its middle row the meter `bar` (a widget of the grab's
    report) carries its fill colour (by default the colour at its start):
    the colour and the share of its width up to its last such pixel."""
    y = bar["y"] + bar["height"] // 2
    left, width = bar["x"] + 3, bar["width"] - 6
    fill = fill or image.getpixel((left + 2, y))
    last = None
    for x in range(left, left + width):
        if max(abs(a - b) for a, b in zip(image.getpixel((x, y)), fill)) < 24:
            last = x
    return fill, (last - left + 1) / width if last is not None else 0.0


def start_x_server():
    """An X server of this namespace's own: a client in a network namespace
    reaches an outside server only through its socket file, which another
    server that ends on the same display number may remove."""
    if shutil.which("Xvfb") is None:
        e2e_support.skip("Xvfb is not installed")
    read_end, write_end = os.pipe()
    server = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
        pass_fds=[write_end], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as ready:
        display = ready.readline().strip()
    if not display:
        server.terminate()
        e2e_support.fail("Xvfb did not start")
    return server, ":" + display


def main():
    arguments = [a for a in sys.argv[1:] if not a.startswith("--")]
    application = arguments[0]
    keep = arguments[1] if len(arguments) > 1 else None
    on_display = "--on-display" in sys.argv
    if not e2e_support.inside_namespace():
        sys.exit(e2e_support.in_own_namespace())
    x_server = None
    if on_display:
        x_server, display = start_x_server()
    try:
        run(application, keep, on_display, display if on_display else None)
    finally:
        if x_server is not None:
            x_server.terminate()
            x_server.wait(timeout=10)


def run(application, keep, on_display, display):
    with tempfile.TemporaryDirectory(prefix="kl-audio-window-") as home:
        for folder in ("run", "tmp"):
            os.makedirs(os.path.join(home, folder), mode=0o700)
        environment = dict(os.environ, KL_HOME=home, XDG_RUNTIME_DIR=os.path.join(home, "run"),
                           TMPDIR=os.path.join(home, "tmp"), KL_PRINT_WINDOWS="1",
                           **e2e_support.leak_check_environment(
                               e2e_support.DESKTOP_VIEW_SUPPRESSIONS),
                           DBUS_SESSION_BUS_ADDRESS="unix:path=" + os.path.join(home, "no-bus"))
        environment.pop("KL_HEADLESS", None)
        if environment.get("ASAN_OPTIONS"):
            environment["ASAN_OPTIONS"] += ":strict_string_checks=0"
        if on_display:
            environment.update(DISPLAY=display, QT_QPA_PLATFORM="xcb", WAYLAND_DISPLAY="")
        else:
            screens = os.path.join(home, "offscreen-screens.json")
            with open(screens, "w", encoding="utf-8") as f:
                json.dump({"screens": [{"name": "offscreen", "x": 0, "y": 0, "width": 1280,
                                        "height": 1024, "logicalDpi": 96,
                                        "logicalBaseDpi": 96, "dpr": 1}]}, f)
            environment.update(DISPLAY=":offscreen",
                               QT_QPA_PLATFORM="offscreen:configfile=" + screens)
        process = subprocess.Popen([application], env=environment, stdin=subprocess.PIPE,
                                   stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        lines = e2e_support.Lines(process.stdout, "the application")
        try:
            lines.wait_for(lambda line: line == "[window] Kolmarinth", "the main window")
            for line in ("press Kolmarinth Meeting", "press Meeting Audio"):
                process.stdin.write(line + "\n")
            process.stdin.flush()
            lines.wait_for(lambda line: line == "[window] " + TITLE, "the Audio window")

            # The first look is the window as it opened: printed in the turn
            # that starts the microphone, before any level can arrive (a
            # `show` line then may come after the first levels).
            first = printed_windows(lines.seen, TITLE)[0]
            print("first look: %s" % first)
            shown = look(process, lines, "the Audio window on a show line")
            if shown.get("Microphone") != first.get("Microphone"):
                e2e_support.fail("the show line printed %s" % shown)
            if not first.get("Microphone", "").endswith(
                    "; devices: Standard recording device, Stand-in microphone"):
                e2e_support.fail("the microphones listed: %r" % first.get("Microphone"))
            if not first.get("Speaker", "").startswith(
                    "Standard playback device \u25be; devices: Standard playback device, "
                    "Stand-in speaker"):
                e2e_support.fail("the speakers listed: %r" % first.get("Speaker"))
            # Its runtime folder holds no sound server: the window says so.
            if not re.fullmatch(r"No sound server answers \(.+\): the stand-in microphone and "
                                r"speaker are in use", first.get("Stand-in devices", "")):
                e2e_support.fail("the stand-ins are not said: %r" % first.get("Stand-in devices"))
            deadline = time.monotonic() + 30
            second = first
            while percent(second.get("Microphone level")) < TONE_LEVEL - 2:
                if time.monotonic() > deadline:
                    e2e_support.fail("the microphone level did not rise: %s" % second)
                time.sleep(0.3)
                second = look(process, lines, "another look")
            print("later look: %s" % second)
            if not percent(first.get("Microphone level")) < percent(second["Microphone level"]):
                e2e_support.fail("the level did not rise between the looks")
            if percent(second["Microphone level"]) > TONE_LEVEL + 2:
                e2e_support.fail("the level is above the tone's: %s" % second)
            if percent(second.get("Threshold")) < 5:
                e2e_support.fail("no threshold shown: %s" % second)

            picture = os.path.join(home, "tmp", "audio.png")
            report = os.path.splitext(picture)[0] + ".json"
            process.stdin.write("grab %s %s\n" % (TITLE, picture))
            process.stdin.flush()
            e2e_support.wait_for(lambda: os.path.exists(report), "the grabbed picture",
                                 lambda: "\n".join(lines.drain(wait=0).splitlines()[-20:]))
            findings = gallery_checks.findings_of(report)
            image = Image.open(picture).convert("RGB")
            bars = sorted((widget for widget in gallery_checks.load(report)["widgets"]
                           if widget["class"] == "QProgressBar"), key=lambda w: w["y"])
            if len(bars) != 3:
                findings.append("%d meters in the picture" % len(bars))
            else:
                fill, microphone = filled_share(image, bars[0])
                _, speaker = filled_share(image, bars[2], fill)
                empty = image.getpixel((bars[2]["x"] + bars[2]["width"] // 2,
                                        bars[2]["y"] + bars[2]["height"] // 2))
                print("meters: microphone %.2f filled in %s, speaker %.2f (%s inside)" %
                      (microphone, fill, speaker, empty))
                if abs(microphone - TONE_LEVEL / 100) > 0.08:
                    findings.append("the microphone's meter is %.2f filled" % microphone)
                if speaker > 0.02 or max(abs(a - b) for a, b in zip(fill, empty)) < 60:
                    findings.append("the speaker's meter is not empty (%.2f)" % speaker)
            if keep:
                os.replace(picture, keep)
            if findings:
                e2e_support.fail("\n".join(findings))
        finally:
            if process.poll() is None:
                process.send_signal(signal.SIGTERM)
            status = e2e_support.end(process)
        if status != 0:
            print("\n".join(lines.seen[-40:]))
            e2e_support.fail("the application ended with %d" % status)
        print("the Audio window shows the devices and the rising microphone level")


if __name__ == "__main__":
    main()
