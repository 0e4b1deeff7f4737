#!/usr/bin/python3
"""llvm-symbolizer with the answers kept: the sanitizers' symbolizer for the
processes the scenarios start.

A process whose allowed leaks its suppressions name by library (the desktop
view's bus and font libraries) still has its leak check symbolize the
first frame of each leak, the allocator's in the executable, before it
reaches the library's frame that the suppression matches. That starts
llvm-symbolizer over the whole executable, which reads its 600,000 symbols:
half a second of a core and 200 MB at every exit of an application
instance or picture helper. The answers for a file do not change until the
file does, so they are kept in a folder (KL_SYMBOLIZER_CACHE) by the file's
identity and the address asked, and the real symbolizer starts only for an
address not asked before; a report of a real fault is symbolized exactly
as by the real one. Without KL_SYMBOLIZER_CACHE it is the real one.

The sanitizer chooses how it speaks to its symbolizer by the program's
name, hence this file's. It sends one request a line (`CODE "module"
0xOFFSET`, also DATA and FRAME) and reads the answer up to an empty line."""

import hashlib
import os
import re
import shutil
import subprocess
import sys
import tempfile

REQUEST = re.compile(r'^(CODE|DATA|FRAME) "(.*)" (0x[0-9a-fA-F]+)$')


def real_symbolizer():
    return os.environ.get("KL_REAL_SYMBOLIZER") or shutil.which("llvm-symbolizer")


def file_identity(module):
    """What changes when the module's file does; None when it cannot be
    read (a module named with its architecture, one gone meanwhile)."""
    try:
        status = os.stat(module)
    except OSError:
        return None
    return "%s %d %d %d %d" % (os.path.realpath(module), status.st_dev, status.st_ino,
                               status.st_size, status.st_mtime_ns)


class Answers:
    """The kept answers in `folder`, one file each, written whole or not at
    all (processes of several accounts read and write it at once)."""

    def __init__(self, folder, arguments):
        self.folder = folder
        self.arguments = " ".join(arguments)

    def _path(self, request):
        match = REQUEST.match(request)
        identity = match and file_identity(match.group(2))
        if not identity:
            return None
        key = "\n".join((self.arguments, identity, match.group(1), match.group(3)))
        return os.path.join(self.folder, hashlib.sha256(key.encode()).hexdigest())

    def find(self, request):
        path = self._path(request)
        if not path:
            return None, None
        try:
            with open(path, encoding="utf-8") as f:
                answer = f.read()
        except (OSError, UnicodeDecodeError):
            return None, path
        return (answer if answer.endswith("\n\n") else None), path

    @staticmethod
    def keep(path, answer):
        """Keeps an answer whose first frame is named: a "??" may come from
        a file this account could not read, and another account may read
        it."""
        if not re.search(r"^(?!\?\?$).+$", answer.split("\n", 1)[0]):
            return
        temporary = None
        try:
            handle, temporary = tempfile.mkstemp(dir=os.path.dirname(path), prefix=".new-")
            with os.fdopen(handle, "w", encoding="utf-8") as f:
                f.write(answer)
            os.chmod(temporary, 0o644)
            os.replace(temporary, path)
        except OSError:
            # Another account kept the same answer first (the folder is
            # sticky, so its file cannot be replaced): drop this copy.
            if temporary:
                try:
                    os.unlink(temporary)
                except OSError:
                    pass


class RealSymbolizer:
    """The real one, started at the first request it has to answer."""

    def __init__(self, arguments):
        self.arguments = arguments
        self.process = None

    def ask(self, request):
        if self.process is None:
            self.process = subprocess.Popen([real_symbolizer()] + self.arguments,
                                            stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                            text=True, bufsize=1)
        self.process.stdin.write(request + "\n")
        self.process.stdin.flush()
        lines = []
        while True:
            line = self.process.stdout.readline()
            lines.append(line)
            if line in ("", "\n"):
                break
        return "".join(lines)

    def close(self):
        if self.process is not None:
            self.process.stdin.close()
            self.process.wait()


def main():
    arguments = sys.argv[1:]
    if not real_symbolizer():
        sys.exit("llvm-symbolizer-cached.py: no llvm-symbolizer on the PATH; "
                 "reports stay unsymbolized")
    folder = os.environ.get("KL_SYMBOLIZER_CACHE")
    if folder:
        try:
            os.makedirs(folder, exist_ok=True)
        except OSError:
            pass
    if not folder or not os.path.isdir(folder) or not os.access(folder, os.W_OK):
        os.execv(real_symbolizer(), [real_symbolizer()] + arguments)
    answers = Answers(folder, arguments)
    real = RealSymbolizer(arguments)
    for line in sys.stdin:
        request = line.rstrip("\n")
        answer, path = answers.find(request)
        if answer is None:
            answer = real.ask(request)
            if path and answer.endswith("\n\n"):
                answers.keep(path, answer)
        sys.stdout.write(answer)
        sys.stdout.flush()
    real.close()


if __name__ == "__main__":
    main()
