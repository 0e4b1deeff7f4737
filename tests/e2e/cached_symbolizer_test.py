#!/usr/bin/env python3
"""The scenarios' symbolizer (llvm-symbolizer-cached.py) answers as the real
llvm-symbolizer does, from its folder once an address was asked, and asks
again once the program's file changed.

Usage: cached_symbolizer_test.py PROGRAM PROGRAM2 (two programs of the
build, each with its symbols)"""

import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
CACHED = os.path.join(HERE, "llvm-symbolizer-cached.py")
# As the sanitizers of this clang start their symbolizer.
ARGUMENTS = ["--demangle", "--inlines", "--default-arch=x86_64"]


def symbols(program, names):
    """The addresses of the functions `names` in `program`, one a name."""
    listed = subprocess.run(["nm", "--defined-only", program], capture_output=True, text=True,
                            check=True).stdout
    found = {}
    for line in listed.splitlines():
        parts = line.split()
        if len(parts) == 3 and parts[2] in names and parts[1] in "TtWw":
            found.setdefault(parts[2], int(parts[0], 16))
    return [found[name] for name in names if name in found]


def ask(symbolizer, requests, environment):
    done = subprocess.run([symbolizer] + ARGUMENTS, input="".join(r + "\n" for r in requests),
                          capture_output=True, text=True, env=environment, timeout=120)
    if done.returncode != 0:
        sys.exit("%s ended with %d: %s" % (symbolizer, done.returncode, done.stderr))
    return done.stdout


def main():
    first, second = sys.argv[1], sys.argv[2]
    real = shutil.which("llvm-symbolizer")
    if not real or not shutil.which("nm"):
        print("SKIPPED: llvm-symbolizer or nm is not installed")
        sys.exit(77)
    with tempfile.TemporaryDirectory(prefix="kl-symbolizer-") as folder:
        program = os.path.join(folder, "program")
        shutil.copy(first, program)
        cache = os.path.join(folder, "answers")
        failing = os.path.join(folder, "no-symbolizer")
        with open(failing, "w", encoding="utf-8") as f:
            f.write("#!/bin/sh\nexit 3\n")
        os.chmod(failing, 0o755)
        base = dict(os.environ, KL_SYMBOLIZER_CACHE=cache)

        def requests():
            # The allocator's frame that a leak's check asks first, code of
            # the program's own, a data address, one past all code, and a
            # module that is not there.
            addresses = symbols(program, ["malloc", "calloc", "main"])
            if len(addresses) != 3:
                sys.exit("%s lacks malloc, calloc or main" % program)
            return (['CODE "%s" 0x%x' % (program, a + 4) for a in addresses]
                    + ['DATA "%s" 0x%x' % (program, addresses[2]),
                       'CODE "%s" 0xffffffff' % program,
                       'CODE "%s" 0x1000' % os.path.join(folder, "gone")])

        failures = []
        asked = requests()
        expected = ask(real, asked, os.environ)
        if "malloc" not in expected or "main" not in expected:
            sys.exit("the real symbolizer does not name malloc and main:\n" + expected)
        if ask(CACHED, asked, base) != expected:
            failures.append("the first answers differ from the real symbolizer's")
        if not os.listdir(cache):
            failures.append("no answer was kept")
        # With no real symbolizer to ask, the kept answers only; the module
        # that is not there was never kept, and is asked again.
        kept = asked[:-1]
        if ask(CACHED, kept, dict(base, KL_REAL_SYMBOLIZER=failing)) != ask(real, kept, os.environ):
            failures.append("the kept answers differ from the real symbolizer's")
        # Another program in the same file: the same addresses, and its own
        # ones, are asked afresh.
        shutil.copy(second, program)
        asked = asked + requests()
        if ask(CACHED, asked, base) != ask(real, asked, os.environ):
            failures.append("after the program changed, the answers differ from the real ones")
        # Without a folder it is the real one.
        if ask(CACHED, asked, dict(os.environ, KL_SYMBOLIZER_CACHE="")) != ask(
                real, asked, os.environ):
            failures.append("without a folder, the answers differ from the real ones")
        if failures:
            sys.exit("FAIL: " + "; ".join(failures))
    print("the kept answers are the real symbolizer's")


if __name__ == "__main__":
    main()
