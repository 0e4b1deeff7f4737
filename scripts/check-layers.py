#!/usr/bin/env python3
"""Lists every include of a layer that the including layer does not link.

A layer links only the layers below it: the DEPS of its kl_add_layer() call
and the libraries of its target_link_libraries() calls, followed transitively.
A file belongs to the target of the nearest folder whose CMakeLists.txt makes
one; the few targets built from a part of a folder are named below. Prints one
line per offending include and exits 1 when there is any, 0 otherwise.

Usage: scripts/check-layers.py [source root]
"""

import os
import re
import sys

PRODUCT_FOLDERS = ("platform", "core", "crypto", "settings", "codec", "participants",
                   "session", "app", "program",
                   "transport", "network", "ipc", "gui", "datatransfer", "media")

# Targets made from part of a folder, by path prefix; longest prefix wins, and
# these win over the folder's own target.
PARTIAL_TARGETS = {
    "platform/application/qt/": "kl_platform_qt_objects",
    "ipc/desktop/": "kl_desktop",
    "program/main.cpp": "kolmarinth",
}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)
CALL = re.compile(r"\b(kl_add_layer|target_link_libraries)\s*\(")


def calls(text):
    """Yields (command, argument words) of the calls CALL names; quoted
    arguments (patterns with parentheses) are dropped."""
    for match in CALL.finditer(text):
        depth, i = 1, match.end()
        while i < len(text) and depth:
            if text[i] == '"':
                i = text.index('"', i + 1)
            elif text[i] in "()":
                depth += 1 if text[i] == "(" else -1
            i += 1
        args = re.sub(r'"[^"]*"', " ", text[match.end():i - 1])
        yield match.group(1), args.split()


def strip_comments(text):
    return "\n".join(line.split("#", 1)[0] for line in text.splitlines())


def read_cmake(root):
    """Returns (folder -> target, target -> direct deps, participant files)."""
    folder_target, deps, partial = {}, {}, dict(PARTIAL_TARGETS)
    for folder in PRODUCT_FOLDERS:
        for dirpath, _, files in os.walk(os.path.join(root, folder)):
            if "CMakeLists.txt" not in files:
                continue
            rel = os.path.relpath(dirpath, root).replace(os.sep, "/")
            text = strip_comments(open(os.path.join(dirpath, "CMakeLists.txt")).read())
            for kind, words in calls(text):
                if not words:
                    continue
                target, rest = words[0], words[1:]
                if kind == "kl_add_layer":
                    folder_target.setdefault(rel, target)
                if kind in ("kl_add_layer", "target_link_libraries"):
                    deps.setdefault(target, set()).update(
                        w for w in rest if w.startswith("kl_") or w.startswith("$<TARGET_OBJECTS:kl_"))
            # The participants library is built from a list of session files.
            listed = re.search(r"set\(kl_participants_files([^)]*)\)", text)
            if listed:
                for name in listed.group(1).split():
                    for ext in (".h", ".cpp"):
                        partial[f"{rel}/{name}{ext}"] = "kl_participants"
                    # A header with no source of its own in a folder the
                    # library shares with the session layer is the lower one's.
                    shared = os.path.join(dirpath, os.path.dirname(name))
                    for header in os.listdir(shared):
                        stem = os.path.splitext(header)[0]
                        if header.endswith(".h") and not os.path.exists(os.path.join(shared, stem + ".cpp")):
                            partial[f"{rel}/{os.path.dirname(name)}/{header}"] = "kl_participants"
    for target, names in deps.items():
        deps[target] = {re.sub(r"^\$<TARGET_OBJECTS:(kl_\w+)>$", r"\1", n) for n in names}
    # The Qt objects link kl_platform; the static archive kl_platform_qt is the same objects.
    deps.setdefault("kl_platform_qt", set()).add("kl_platform_qt_objects")
    return folder_target, deps, partial


def closure(target, deps, seen=None):
    seen = set() if seen is None else seen
    for dep in deps.get(target, ()):
        if dep not in seen:
            seen.add(dep)
            closure(dep, deps, seen)
    return seen


def target_of(path, folder_target, partial):
    best = max((p for p in partial if path == p or (p.endswith("/") and path.startswith(p))),
               key=len, default=None)
    if best:
        return partial[best]
    folder = os.path.dirname(path)
    while folder:
        if folder in folder_target:
            return folder_target[folder]
        folder = os.path.dirname(folder)
    return None


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    root = os.path.abspath(root)
    folder_target, deps, partial = read_cmake(root)
    reach = {}
    faults = []
    for folder in PRODUCT_FOLDERS:
        for dirpath, _, files in os.walk(os.path.join(root, folder)):
            for name in sorted(files):
                if not name.endswith((".h", ".cpp")):
                    continue
                path = os.path.relpath(os.path.join(dirpath, name), root).replace(os.sep, "/")
                own = target_of(path, folder_target, partial)
                if own not in reach:
                    reach[own] = closure(own, deps) | {own}
                text = open(os.path.join(root, path), errors="replace").read()
                for line_no, included in ((text.count("\n", 0, m.start()) + 1, m.group(1))
                                          for m in INCLUDE.finditer(text)):
                    if not os.path.isfile(os.path.join(root, included)):
                        continue
                    other = target_of(included, folder_target, partial)
                    if other and other not in reach[own]:
                        faults.append(f"{path}:{line_no}: {own} includes {included} of {other}")
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
