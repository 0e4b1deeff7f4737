#!/usr/bin/env bash
# Runs a support session between two instances of the application on this
# machine, outside the tests: the loopback test servers (a master, a
# keep-alive server and a router that exist only as test fixtures), machine A
# (the user who needs help) and machine B (the supporter). B connects to A's
# ID with A's password, A's desktop process shows B its screen (a test
# pattern), B types a line that arrives at A's desktop process, and A ends
# the session from its control panel. Both instances run as the account
# "nobody" in a private network namespace, so it needs root.
#
# Usage: bash scripts/demo.sh [--windowed] [FOLDER]   (default: a new folder under /tmp)
# The folder gets what each instance printed ("A-printed.txt",
# "B-printed.txt": every window as it changed), the picture of B's remote
# screen ("B-remote-screen.png") and both homes with their logs.
# With --windowed, B runs with real windows on an X server of its own (Xvfb):
# a person's keys (xdotool) type A's ID and password into B's main window and
# press Connect, a screenshot of B's remote-screen window is compared with
# A's test pattern and left as "B-remote-screen-window.png", and the line
# typed into that window arrives at A's desktop process; the session is not
# ended from A's panel in this run.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "$(id -u)" -ne 0 ]; then
  echo "demo.sh runs the two instances as another account in a network namespace of" >&2
  echo "their own: run it as root (sudo bash scripts/demo.sh)." >&2
  exit 2
fi

SCENARIO=end
if [ "${1:-}" = "--windowed" ]; then
  SCENARIO=windowed
  shift
fi

bash scripts/setup.sh

BUILD_DIR="${KL_DEMO_BUILD_DIR:-build/demo}"
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKL_BUILD_BENCH=OFF >/dev/null
cmake --build "$BUILD_DIR" -j "$(nproc)" --target kolmarinth kolmarinth_desktop kl_loopback_servers \
  kl_screen_pattern

OUT="${1:-$(mktemp -d /tmp/kolmarinth-demo.XXXXXX)}"
mkdir -p "$OUT"
# The instances' homes are copied here by the scenario; "nobody" must be
# able to reach the programs, which a private home folder would prevent.
chmod 755 "$OUT"
if ! setpriv --reuid=nobody --regid=nogroup --clear-groups test -x "$BUILD_DIR/app/kolmarinth"; then
  echo "The account nobody cannot run $BUILD_DIR/app/kolmarinth: clone the project into a" >&2
  echo "folder that other accounts may read (not below a private home folder)." >&2
  exit 2
fi

KL_E2E_KEEP="$OUT" python3 tests/e2e/session_test.py \
  "$BUILD_DIR/tests/kl_loopback_servers" "$BUILD_DIR/app/kolmarinth" "$SCENARIO"

for name in A B; do
  echo
  echo "=== the last window states of $name ==="
  python3 - "$OUT/$name-printed.txt" <<'PY'
import sys
blocks, closed, title, lines = {}, set(), None, []
for line in open(sys.argv[1]):
    line = line.rstrip("\n")
    if line.startswith("[window] "):
        if title:
            blocks[title] = lines
        title, lines = line[len("[window] "):], [line]
        closed.discard(title)
    elif line.startswith("[window closed] "):
        closed.add(line[len("[window closed] "):])
    elif title and line.startswith("  "):
        lines.append(line)
if title:
    blocks[title] = lines
# Every window closes when its instance ends; a panel closes with its session.
for name, block in blocks.items():
    print("\n".join(block + (["  (closed)"] if name in closed else [])))
PY
done
echo
if [ "$SCENARIO" = windowed ]; then
  echo "B's remote-screen window as a person saw it: $OUT/B-remote-screen-window.png"
else
  echo "B's remote screen as B saw it: $OUT/B-remote-screen.png"
fi
echo "Everything the instances printed, and their homes with the logs, are in $OUT"
