#!/usr/bin/env bash
# The desktop view's start: the time from starting the application to its
# main window shown on an X server (Xvfb), and its resident memory once it is
# idle. Runs the given build's program (default: build/bench, a release
# build) a few times, each with a fresh home, pinned to one core.
#
# Usage: bash bench/desktop_view_start.sh [PROGRAM] [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."

PROGRAM="${1:-build/bench/program/kolmarinth}"
RUNS="${2:-5}"
CORE="${KL_BENCH_CORE:-0}"

run_once() {
  local home
  home="$(mktemp -d)"
  local started
  started="$(date +%s%N)"
  KL_HOME="$home" taskset -c "$CORE" "$PROGRAM" </dev/null >/dev/null 2>&1 &
  local pid=$!
  # Mapped on the X server: the window has been laid out and shown. (The
  # tool's own --sync waits half a second between its looks.)
  until xdotool search --onlyvisible --name '^Kolmarinth$' >/dev/null 2>&1; do
    sleep 0.005
  done
  local shown
  shown="$(date +%s%N)"
  sleep 3
  local rss
  rss="$(awk '/^VmRSS/ {print $2}' "/proc/$pid/status")"
  kill -TERM "$pid"
  wait "$pid" || true
  rm -rf "$home"
  echo "start to shown main window: $(((shown - started) / 1000000)) ms, idle RSS: $((rss / 1024)) MB"
}

if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" bash "$0" "$PROGRAM" "$RUNS"
fi
for _ in $(seq "$RUNS"); do
  run_once
done
