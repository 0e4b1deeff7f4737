"""Runs a test script as `python3 SCRIPT ARGUMENTS...` does, but from its
compiled form, which it keeps in the folder KL_PYTHON_CACHE names (CTest
sets it to one in the build tree).

Python compiles a script it runs directly at every start; it keeps only what
the script imports. The scenarios' script is 8,600 lines: 0.3 core-seconds a
start, and each scenario starts it twice (it starts itself again in a network
namespace of its own). Here it is compiled once until it changes. Nothing is
written beside the sources, also where the environment says not to write
compiled files there (PYTHONDONTWRITEBYTECODE), and the modules the script
imports load as they would; without KL_PYTHON_CACHE the script is compiled
as usual.

Usage: run_compiled.py SCRIPT [ARGUMENTS...]
"""

import importlib.machinery
import os
import sys
import types

if len(sys.argv) < 2:
    sys.exit(__doc__)
script = os.path.abspath(sys.argv[1])
cache = os.environ.get("KL_PYTHON_CACHE")
loader = importlib.machinery.SourceFileLoader("__main__", script)
if cache:
    # Only for the script itself: the compiled file's place and whether it
    # may be written are read as it is loaded.
    kept = sys.pycache_prefix, sys.dont_write_bytecode
    sys.pycache_prefix, sys.dont_write_bytecode = cache, False
    try:
        code = loader.get_code("__main__")
    finally:
        sys.pycache_prefix, sys.dont_write_bytecode = kept
else:
    code = compile(loader.get_data(script), script, "exec")
# As a direct run: the script's folder first on the path, sys.argv[0] its
# path, and its code the module __main__.
sys.argv = sys.argv[1:]
sys.path[0] = os.path.dirname(script)
main = types.ModuleType("__main__")
main.__file__ = script
main.__loader__ = loader
main.__builtins__ = __builtins__
sys.modules["__main__"] = main
del cache, loader, script
exec(code, main.__dict__)
