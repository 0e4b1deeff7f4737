#!/usr/bin/env bash
# Runs the whole story a person would between instances of the application
# on this machine, outside the tests, the steps side by side, each with new
# instances at the loopback test servers (a master, a keep-alive server and
# a router that exist only as test fixtures): machine A is the user who needs
# help, B the supporter, C a third person in the meeting.
#
#   support        B connects to A's ID with A's password, sees A's screen (the
#                  desktop stand-in's test pattern), types a line that
#                  arrives at A's desktop process, and A ends the session
#                  from its control panel
#   download       B fetches A's file, loses its power half way, starts again
#                  and the download resumes where the copy ends
#   upload         the same the other way
#   clipboard      a line of text from A to B, a folder and a file from B to A
#   chat           B's line in the session's chat at A, and A's answer at B
#   file-box       B shares a file in the session's file box, A downloads it
#   meeting        A hosts, B and C join: voice (each one's stand-in
#                  microphone's tone at the others' speakers) and video (each
#                  one's camera pattern in the others' windows); C leaves, A
#                  ends the meeting
#   lan            the support session again, without servers, over the LAN
#                  way between two network namespaces
#   whiteboard     A hosts a meeting and presents, B joins; A switches its
#                  whiteboard on and lets B draw, B draws a pencil stroke over
#                  its view of A's screen, and A's overlay shows it as B's
#
# Usage: bash scripts/demo.sh [--windowed] [FOLDER] [STEP ...]
# (default: every step, in a new folder under /tmp). Each step leaves in
# FOLDER/<step>/ what each instance printed ("A-printed.txt": every window as
# it changed), its pictures and the instances' homes with their logs.
# With --windowed the support step runs with B's real windows on an X server
# of its own (Xvfb): a person's keys and clicks (xdotool) connect, type and
# use the menus, the toolbar and the file-transfer window; the instances of
# the other steps draw their windows (offscreen where a step does not put
# them on the X server), every window still open at a step's end is grabbed
# ("A-end-<n>-<title>.png"), the pictures a step takes on its way are kept
# beside them, and a last step ("windows") walks through every window of the
# application. The meeting's three instances always run on an X server, as
# their cameras need one.
# The instances run as the account "nobody" in private network namespaces,
# so it needs root.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "$(id -u)" -ne 0 ]; then
  echo "demo.sh runs the instances as another account in network namespaces of" >&2
  echo "their own: run it as root (sudo bash scripts/demo.sh)." >&2
  exit 2
fi

WINDOWED=0
if [ "${1:-}" = "--windowed" ]; then
  WINDOWED=1
  shift
fi
OUT="${1:-$(mktemp -d /tmp/kolmarinth-demo.XXXXXX)}"
shift $(($# > 0 ? 1 : 0))

# Each step of the story and the scenario of the end-to-end tests that runs it.
declare -A SCENARIO_OF=(
  [support]=end [download]=filetransfer-download [upload]=filetransfer-upload
  [clipboard]=clipboard [chat]=chat [file-box]=file-box [meeting]=meeting-media [present]=meeting
  [lan]=lan [whiteboard]=whiteboard
  [windows]=gallery
)
STEPS=(support download upload clipboard chat file-box meeting present lan whiteboard)
if [ "$WINDOWED" = 1 ]; then
  SCENARIO_OF[support]=windowed
  STEPS+=(windows)
fi
if [ "$#" -gt 0 ]; then
  STEPS=("$@")
fi
for step in "${STEPS[@]}"; do
  if [ -z "${SCENARIO_OF[$step]:-}" ]; then
    echo "demo.sh: no step \"$step\" (steps: ${!SCENARIO_OF[*]})" >&2
    exit 2
  fi
done

bash scripts/setup.sh

# The run command's build (scripts/run.sh), with the same flags: the
# programs it built are used as they are, and only the loopback servers and
# the scenario's helpers are added (the tests' folder is configured in, which
# changes no flag of the product's files). KL_DEMO_BUILD_DIR names a build
# folder of another configuration (the tests' build/test) to use as it is.
BUILD_DIR="${KL_DEMO_BUILD_DIR:-${KL_RUN_BUILD_DIR:-build/release}}"
if [ -z "${KL_DEMO_BUILD_DIR:-}" ]; then
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DKL_BUILD_TESTS=ON -DKL_BUILD_BENCH=OFF \
    -DCMAKE_UNITY_BUILD=ON \
    -DCMAKE_UNITY_BUILD_BATCH_SIZE="${KL_UNITY_BATCH_SIZE:-128}" >/dev/null
fi
TARGETS=(kolmarinth kolmarinth_desktop kl_loopback_servers kl_screen_pattern kl_loopback_shaper)
# The windows step also draws the windows that only the picture helpers
# open (the account pictures, the panels, the widgets on their own).
if [[ " ${STEPS[*]} " == *" windows "* ]]; then
  TARGETS+=(kl_picture_helpers)
fi
cmake --build "$BUILD_DIR" -j "$(nproc)" --target "${TARGETS[@]}"

# The system's python, where scripts/setup.sh installs numpy (another one
# first on PATH may lack it).
PYTHON=/usr/bin/python3
[ -x "$PYTHON" ] || PYTHON=python3

mkdir -p "$OUT"
# The instances' homes are copied here by the scenarios; "nobody" must be
# able to reach the programs, which a private home folder would prevent.
chmod 755 "$OUT"
if ! setpriv --reuid=nobody --regid=nogroup --clear-groups test -x "$BUILD_DIR/program/kolmarinth"; then
  echo "The account nobody cannot run $BUILD_DIR/program/kolmarinth: clone the project into a" >&2
  echo "folder that other accounts may read (not below a private home folder)." >&2
  exit 2
fi

# The last state of every window an instance printed.
last_windows() {
  "$PYTHON" - "$1" <<'PY'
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
}

# One step of the story: its scenario's output goes to the step's folder;
# the step's seconds and result are written beside it.
run_step() {
  local step="$1" folder="$OUT/$1" started status=0 result
  started=$(date +%s)
  KL_E2E_KEEP="$folder" KL_GALLERY_OUT="$folder" KL_GALLERY_CHECKS=report KL_E2E_DRAWN="$WINDOWED" \
    "$PYTHON" tests/e2e/session_test.py \
    "$BUILD_DIR/tests/kl_loopback_servers" "$BUILD_DIR/program/kolmarinth" "${SCENARIO_OF[$step]}" \
    >"$folder/scenario.txt" 2>&1 || status=$?
  if [ "$status" -eq 0 ] && grep -q "^PASS" "$folder/scenario.txt"; then
    result=passed
  elif grep -q "^SKIPPED" "$folder/scenario.txt"; then
    result="skipped ($(grep -m1 '^SKIPPED' "$folder/scenario.txt"))"
  else
    result=failed
  fi
  for name in A B C; do
    if [ -f "$folder/$name-printed.txt" ]; then
      last_windows "$folder/$name-printed.txt" >"$folder/$name-last-windows.txt"
    fi
  done
  echo "$(($(date +%s) - started))" >"$folder/seconds"
  echo "$result" >"$folder/result"
  echo
  echo "=== $step (scenario ${SCENARIO_OF[$step]}): $result ==="
  tail -n 5 "$folder/scenario.txt"
}

# The steps are independent (each has its instances, homes and network
# namespaces of its own, and the meeting its own X server): they run side by
# side, one per two cores (KL_DEMO_JOBS), as the instances wait on each other
# much of the time.
JOBS="${KL_DEMO_JOBS:-$(( $(nproc) / 2 > 0 ? $(nproc) / 2 : 1 ))}"
for step in "${STEPS[@]}"; do
  mkdir -p "$OUT/$step"
  chmod 755 "$OUT/$step"
  while [ "$(jobs -rp | wc -l)" -ge "$JOBS" ]; do
    wait -n || true
  done
  run_step "$step" &
done
wait

declare -A RESULT SECONDS_OF
failed=0
for step in "${STEPS[@]}"; do
  RESULT[$step]="$(cat "$OUT/$step/result" 2>/dev/null || echo failed)"
  SECONDS_OF[$step]="$(cat "$OUT/$step/seconds" 2>/dev/null || echo 0)"
  if [ "${RESULT[$step]}" = failed ]; then
    failed=1
  fi
done

echo
echo "=== the story ==="
for step in "${STEPS[@]}"; do
  printf '  %-10s %-8s %4d s  %s\n' "$step" "${RESULT[$step]%% *}" "${SECONDS_OF[$step]}" \
    "$OUT/$step"
done
echo
echo "Each step's folder has what the instances printed (*-printed.txt), the last state of"
echo "their windows (*-last-windows.txt), the pictures the step took (*.png) and the homes"
echo "with their logs."
exit "$failed"
