#!/usr/bin/env python3
"""Lists the command parameters that product code reads or writes by a bare
number instead of a name.

A protocol's parameters are named once, in a header beside its commands, and
read and written by those names on both sides (the house rules). This check
looks at every C++ file of the product folders (not tests/, fuzz/, bench/)
for two forms:

- a call of the command record's parameter API whose parameter is a number:
  `command.GetParamUInt(18)`, `reply->HasParam(4)`,
  `klhelper::AddParamUInt64(command, 5, value)`;
- a helper called with a command and then a number: `U32Or0(command, 18)`,
  `ReadByte(*cmd, 2)`.

The check prints each such call and fails on any. Exit status 0 when clean.

Usage: check-parameter-names.py [root]
"""

import os
import re
import sys

PRODUCT_SKIP = ("tests/", "fuzz/", "bench/", "build/", "docs/", "dist/", "scripts/", "cmake/")

# The record's parameter API (core/wire/BCommand.h, core/wire/BCommandValues.h).
API = (
    r"(?:Add|Get|Has|Set|Remove|Store|Read|Write)Param\w*"
    r"|SetEmptyParam"
)
MEMBER_CALL = re.compile(r"(?:\.|->)\s*(?:" + API + r")\s*\(\s*(\d+)\s*[,)]")
FREE_CALL = re.compile(r"(?<![\w.>:])(?:klhelper::)?(?:" + API + r")\s*\(\s*[^,()]+,\s*(\d+)\s*[,)]")
# A helper of a file's own that takes the command first and the number next.
COMMAND_WORD = (r"\*?\s*(?:\w+(?:\.|->))?(?=[a-z])\w*?"
                r"(?:[cC]ommand|[cC]md|[rR]eply|[rR]equest|[aA]nswer|[mM]essage|[rR]ecord)\b")
HELPER_CALL = re.compile(r"\b(\w+)\s*(?:<[^<>()]*>)?\s*\(\s*" + COMMAND_WORD + r"\s*,\s*(\d+)\s*[,)]")
# Calls that take a command and then a depth, a count or a kind: they hand
# the command on, they do not read one of its parameters.
NOT_PARAMETER = re.compile(r"^(?:BCommand|CCommand|MasterCommand|make_shared|emplace_back|push_back|"
                           r"substr|resize|assign)$|Send|Post|Route|Received|Forward|Display|"
                           r"Measure|Handle|Buffer|Dispatch|Process")


def strip_comments_and_strings(text):
    """Blanks comments and string literals, keeping the line breaks."""
    out = []
    i = 0
    n = len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append("\n" * text.count("\n", i, j))
            i = j
        elif c == '"' or c == "'":
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            out.append(c + c)
            i = j + 1
        else:
            out.append(c)
            i += 1
    return "".join(out)


def bare_numbers(path):
    with open(path, encoding="utf-8", errors="replace") as handle:
        text = strip_comments_and_strings(handle.read())
    found = []
    for number, line in enumerate(text.split("\n"), start=1):
        for match in MEMBER_CALL.finditer(line):
            found.append((number, match.group(0).strip()))
        for match in FREE_CALL.finditer(line):
            found.append((number, match.group(0).strip()))
        for match in HELPER_CALL.finditer(line):
            if NOT_PARAMETER.search(match.group(1)) or re.match(API, match.group(1)):
                continue
            found.append((number, match.group(0).strip()))
    return found


def product_files(root):
    for folder, dirs, files in os.walk(root):
        relative = os.path.relpath(folder, root)
        relative = "" if relative == "." else relative + "/"
        dirs[:] = [d for d in dirs if not d.startswith(".") and
                   not any((relative + d + "/").startswith(s) for s in PRODUCT_SKIP)]
        for name in files:
            if name.endswith((".cpp", ".h")):
                yield relative + name


def main(argv):
    root = argv[0] if argv else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    failures = []
    for path in sorted(product_files(root)):
        for number, call in bare_numbers(os.path.join(root, path)):
            failures.append(f"{path}:{number}: parameter by bare number: {call}")
    for line in failures:
        print(line)
    if failures:
        print(f"FAILED: name these parameters in the header beside the protocol's commands "
              f"({len(failures)} places)", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
