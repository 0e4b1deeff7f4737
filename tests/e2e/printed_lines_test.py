#!/usr/bin/env python3
"""The scenarios' reader of what a process prints (e2e_support.Lines): a
block printed in one write is whole when a wait for its first line
returns, also when the process prints the next block at once, and the
lines of a process that ends without a last line end are all seen.

Usage: printed_lines_test.py"""

import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_support import Lines, fail  # noqa: E402

BLOCKS = 1000
LINES = 60
# Each block: a heading and its lines, in one write; after every block the
# printer waits for the reader's go on standard input, so that the reader
# meets each block as it arrives rather than many in one read.
PRINTER = r"""
import os, sys
blocks, lines = %d, %d
for n in range(blocks):
    os.write(1, ("[window] Block %%d\n" %% n + "".join("  Line %%d: %%d\n" %% (i, n)
                 for i in range(lines))).encode())
    sys.stdin.readline()
os.write(1, "last words without an end \u20ac".encode())
""" % (BLOCKS, LINES)


def main():
    # The threads of this script hand over as often as they can, as on a
    # loaded machine, where the reader may stop between any two lines.
    sys.setswitchinterval(1e-6)
    printer = subprocess.Popen([sys.executable, "-c", PRINTER], stdin=subprocess.PIPE,
                               stdout=subprocess.PIPE, text=True)
    lines = Lines(printer.stdout, "the printer")
    for n in range(BLOCKS):
        heading = "[window] Block %d" % n
        lines.wait_for(lambda line: line == heading, heading)
        start = lines.seen.index(heading)
        block = lines.seen[start + 1:start + 1 + LINES]
        expected = ["  Line %d: %d" % (i, n) for i in range(LINES)]
        if block != expected:
            printer.kill()
            fail("%s came with %d of its %d lines" % (heading, len(block), LINES))
        printer.stdin.write("go\n")
        printer.stdin.flush()
    printer.stdin.close()
    printer.wait(timeout=30)
    if lines.drain()[-len("last words without an end €\n"):] != "last words without an end €\n":
        fail("the last line was not seen: %r" % lines.seen[-1:])
    print("%d blocks seen whole" % BLOCKS)


if __name__ == "__main__":
    main()
