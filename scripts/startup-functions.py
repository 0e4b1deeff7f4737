#!/usr/bin/env python3
"""Lists the application's functions that its start and its idle main window
run, into program/startup-functions.txt, which the release link lays out
first (the top CMakeLists.txt says why).

The release program of the build folder (build/bench by default, as
scripts/bench.sh makes it; build also kolmarinth_desktop, which the start
runs) runs under callgrind twice, each with a fresh home: on the terminal and
with windows on an Xvfb display of its own. Each run's profile is taken
IDLE_SECONDS (15) after its main window showed, past the caret's ten seconds
of blinking, so that what the idle window does runs too, and before the
program is told to end, so that its quit path does not. Every function of the executable that either run
entered is listed once, sorted by name: the list lies in one piece all the
same, and a new list differs from the old one by what the start now does
differently.

Run it again after a change to what the start does. A list that misses new
functions still links: they merely lie among the others.

Usage: python3 scripts/startup-functions.py [BUILD_DIR]
"""

import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUTPUT = os.path.join(ROOT, "program", "startup-functions.txt")
IDLE_SECONDS = float(os.environ.get("IDLE_SECONDS", "15"))
# Under callgrind the start takes a minute or two on a loaded machine.
START_LIMIT_SECONDS = 600
MAIN_WINDOW_TITLE = "Kolmarinth"
# Set in the run that xvfb-run started.
ON_OWN_DISPLAY = "KL_STARTUP_FUNCTIONS_ON_XVFB"


def wait_for(condition, process, what):
    deadline = time.monotonic() + START_LIMIT_SECONDS
    while not condition():
        if process.poll() is not None:
            sys.exit(f"the program ended ({process.returncode}) before {what}")
        if time.monotonic() > deadline:
            sys.exit(f"no {what} within {START_LIMIT_SECONDS} s")
        time.sleep(0.2)


def dump_profile(process, folder):
    """Has callgrind write what the running program has entered so far, so
    that its quit path stays out of the list; the profile's path."""
    subprocess.run(["callgrind_control", "--dump", str(process.pid)], stdout=subprocess.DEVNULL,
                   check=True, timeout=START_LIMIT_SECONDS)
    dumps = sorted(glob.glob(os.path.join(folder, "callgrind.out*")), key=os.path.getmtime)
    if not dumps:
        sys.exit(f"callgrind wrote no profile into {folder}")
    return dumps[-1]


def run_under_callgrind(program, windows, folder):
    """The executable's functions that the start and the idle main window ran."""
    home = tempfile.mkdtemp(prefix="kl-startup-functions-")
    environment = dict(os.environ, KL_HOME=home)
    if not windows:
        environment["KL_HEADLESS"] = "1"
    printed = os.path.join(home, "printed.txt")
    process = None
    try:
        with open(printed, "wb") as sink:
            process = subprocess.Popen(
                ["valgrind", "--tool=callgrind", "--callgrind-out-file=" + os.path.join(folder, "callgrind.out"),
                 "--demangle=no", "--dump-line=no", "--compress-strings=no", "--compress-pos=no", program],
                stdin=subprocess.DEVNULL, stdout=sink, stderr=subprocess.DEVNULL, env=environment)
        if windows:
            wait_for(lambda: subprocess.run(
                ["xdotool", "search", "--onlyvisible", "--name", f"^{MAIN_WINDOW_TITLE}$"],
                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0,
                process, "main window on the display")
        else:
            heading = f"[window] {MAIN_WINDOW_TITLE}\n".encode()
            wait_for(lambda: heading in open(printed, "rb").read(), process, "printed main window")
        time.sleep(IDLE_SECONDS)
        names = functions_of(dump_profile(process, folder), program)
        process.terminate()
        try:
            code = process.wait(timeout=START_LIMIT_SECONDS)
        except subprocess.TimeoutExpired:
            sys.exit(f"the program did not end within {START_LIMIT_SECONDS} s of being told to")
        if code != 0:
            sys.exit(f"the program ended with {code}")
        return names
    finally:
        if process is not None and process.poll() is None:
            process.kill()
            process.wait()
        shutil.rmtree(home, ignore_errors=True)


def functions_of(profile, program):
    """The executable's functions in a callgrind profile, without the ones
    the linker cannot name: valgrind's own "(below main)" and the raw
    addresses of code without a symbol."""
    program = os.path.realpath(program)
    names = set()
    in_program = False
    with open(profile, errors="replace") as lines:
        for line in lines:
            if line.startswith("ob="):
                in_program = os.path.realpath(line[3:].strip()) == program
            elif line.startswith("fn=") and in_program:
                # A recursion's deeper levels are named name'2, name'3, ...
                name = re.sub(r"'\d+$", "", line[3:].strip())
                if " " not in name and not name.startswith("0x"):
                    names.add(name)
    return names


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build", "bench"))
    program = os.path.join(build, "program", "kolmarinth")
    if not os.access(program, os.X_OK):
        sys.exit(f"no program at {program}: build the release targets kolmarinth and kolmarinth_desktop")
    # The windows go to a display of their own, never the user's.
    if os.environ.get(ON_OWN_DISPLAY) != "1":
        os.environ[ON_OWN_DISPLAY] = "1"
        os.execvp("xvfb-run", ["xvfb-run", "-a", "-s", "-screen 0 1280x1024x24", sys.executable] + sys.argv)
    listed = set()
    for windows in (False, True):
        with tempfile.TemporaryDirectory(prefix="kl-callgrind-") as folder:
            listed.update(run_under_callgrind(program, windows, folder))
    with open(OUTPUT, "w") as out:
        out.write("\n".join(sorted(listed)) + "\n")
    print(f"{len(listed)} functions in {os.path.relpath(OUTPUT, ROOT)}")


if __name__ == "__main__":
    main()
