#!/usr/bin/env python3
"""The scenarios' view of an instance's log (e2e_support.log_text), which
reads only what was added since its last read: at every step it answers
what a read of the whole file answers, also where the file is moved aside
for a new one, cut short, removed, or not UTF-8; a character cut between
two writes comes whole with its other bytes, not as a replacement first.

Usage: log_text_test.py"""

import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_support import LOG_NAME, log_text  # noqa: E402


def whole(path):
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            return f.read()
    except FileNotFoundError:
        return ""


def main():
    with tempfile.TemporaryDirectory() as home:
        folder = os.path.join(home, "var", "log", "kolmarinth")
        path = os.path.join(folder, LOG_NAME)
        euro = "€".encode()

        def append(data):
            with open(path, "ab") as f:
                f.write(data)

        def replace(data):
            os.rename(path, path + ".old")
            with open(path, "wb") as f:
                f.write(data)

        def truncate(data):
            with open(path, "wb") as f:
                f.write(data)

        # (what happens, what the text is then: by default the whole file's)
        steps = [
            ("no log yet", lambda: None, None),
            ("the log folder without a log", lambda: os.makedirs(folder), None),
            ("a first line", lambda: append(b"first line\n"), None),
            ("nothing added", lambda: None, None),
            ("a character's first byte", lambda: append(b"price " + euro[:1]),
             "first line\nprice "),
            ("its other bytes", lambda: append(euro[1:] + b" 3\n"), None),
            ("bytes that are not UTF-8", lambda: append(b"bad \xff\xfe end\n"), None),
            ("moved aside for a new file, longer than the old one",
             lambda: replace(b"a new file, longer than all that the old one held\n"), None),
            ("more in the new file", lambda: append(b"second line\n"), None),
            ("cut short and written again", lambda: truncate(b"short\n"), None),
            ("removed", lambda: os.remove(path), None),
            ("written again after", lambda: append(b"back\n"), None),
        ]
        failures = []
        for what, step, text in steps:
            step()
            got, expected = log_text(home), whole(path) if text is None else text
            if got != expected:
                failures.append("%s: %r, not %r" % (what, got, expected))
        if failures:
            print("FAIL: the log read as\n  " + "\n  ".join(failures))
            return 1
    print("PASS")
    return 0


if __name__ == "__main__":
    sys.exit(main())
