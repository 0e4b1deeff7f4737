#!/usr/bin/env bash
# The desktop view's start: the time from starting the application to its
# main window shown on an X server (Xvfb), and its resident memory and
# wakeups once it is idle (each time one of its threads went to sleep,
# summed over the threads), in two windows: while the text field's caret
# blinks (BLINK_SECONDS from SETTLE_SECONDS after the window showed, 8 from
# 1 by default), and once it holds still (ten seconds after the desktop view
# started without a key or a click; IDLE_SECONDS from HELD_AFTER_SECONDS
# after the window showed, 10 from 11). A blink costs three wakeups: Qt's
# timer, the main thread's wait for the X server before it paints again into
# the shared-memory picture the server may still read, and the thread that
# reads the server's answer. Runs the given build's program (default:
# build/bench, a release build) a few times, each with a fresh home, pinned
# to one core.
#
# Usage: bash bench/desktop_view_start.sh [PROGRAM] [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."

PROGRAM="${1:-build/bench/program/kolmarinth}"
RUNS="${2:-5}"
CORE="${KL_BENCH_CORE:-0}"
SETTLE_SECONDS="${KL_BENCH_SETTLE_SECONDS:-1}"
BLINK_SECONDS="${KL_BENCH_BLINK_SECONDS:-8}"
HELD_AFTER_SECONDS="${KL_BENCH_HELD_AFTER_SECONDS:-11}"
IDLE_SECONDS="${KL_BENCH_IDLE_SECONDS:-10}"

# The voluntary context switches of all threads of a process.
sleeps_of() {
  cat /proc/"$1"/task/*/status 2>/dev/null | awk '/^voluntary_ctxt_switches/ {n += $2} END {print n}'
}

per_second() {
  awk -v d="$1" -v s="$2" 'BEGIN {printf "%.1f", d / s}'
}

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
  sleep "$SETTLE_SECONDS"
  local before blinked held after
  before="$(sleeps_of "$pid")"
  sleep "$BLINK_SECONDS"
  blinked="$(sleeps_of "$pid")"
  sleep "$(awk -v a="$HELD_AFTER_SECONDS" -v s="$SETTLE_SECONDS" -v b="$BLINK_SECONDS" \
    'BEGIN {d = a - s - b; print (d > 0 ? d : 0)}')"
  held="$(sleeps_of "$pid")"
  sleep "$IDLE_SECONDS"
  after="$(sleeps_of "$pid")"
  local rss
  rss="$(awk '/^VmRSS/ {print $2}' "/proc/$pid/status")"
  kill -TERM "$pid"
  wait "$pid" || true
  rm -rf "$home"
  echo "start to shown main window: $(((shown - started) / 1000000)) ms, idle RSS: $((rss / 1024)) MB," \
    "idle wakeups: $(per_second "$((blinked - before))" "$BLINK_SECONDS")/s while the caret blinks," \
    "$(per_second "$((after - held))" "$IDLE_SECONDS")/s once it holds still"
}

if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" bash "$0" "$PROGRAM" "$RUNS"
fi
for _ in $(seq "$RUNS"); do
  run_once
done
