"""Runs every C++ compile command of a compilation database with
-fsyntax-only instead of producing an object, JOBS at a time, and fails
when any of them fails (its output is printed).

Usage: compile-syntax-only.py COMPILE_COMMANDS_JSON JOBS
"""

import concurrent.futures
import json
import os
import shlex
import subprocess
import sys


def syntax_only(arguments):
    """The compile command without its object output, checking syntax only."""
    result = []
    skip = False
    for argument in arguments:
        if skip:
            skip = False
            continue
        if argument in ("-o", "-MF", "-MT", "-MQ"):
            skip = True
            continue
        if argument in ("-MD", "-MMD", "-c"):
            continue
        result.append(argument)
    return result + ["-fsyntax-only"]


def run(entry):
    arguments = entry.get("arguments") or shlex.split(entry["command"])
    # ccache does not cache syntax checks: call the compiler itself.
    if arguments and arguments[0].endswith("ccache"):
        arguments = arguments[1:]
    done = subprocess.run(syntax_only(arguments), cwd=entry["directory"],
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    return entry["file"], done.returncode, done.stdout


def main():
    with open(sys.argv[1], encoding="utf-8") as f:
        # A unit the build makes before compiling it (the pictures' resource
        # file from Qt's compiler) is no source of ours and not there yet.
        entries = [entry for entry in json.load(f)
                   if entry["file"].endswith((".cpp", ".cxx", ".cc"))
                   and os.path.exists(entry["file"])]
    failed = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=int(sys.argv[2])) as pool:
        for name, status, output in pool.map(run, entries):
            if status != 0:
                failed.append(name)
                sys.stdout.write(output)
    if failed:
        print("g++ warnings in %d of %d units:" % (len(failed), len(entries)))
        for name in failed:
            print("  " + name)
        return 1
    print("g++ check: %d units without warnings" % len(entries))
    return 0


sys.exit(main())
