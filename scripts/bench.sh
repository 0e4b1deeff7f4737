#!/usr/bin/env bash
# Builds the optimised benchmarks and runs them, three repetitions each with
# their median and spread; arguments go to Google Benchmark. Then, unless a
# --benchmark_filter narrowed the run, two instances of the application show
# each other a 1920 x 1080 screen over the loopback servers and the LAN
# (bench/e2e/frames_and_keys.py): screen updates per second, CPU per frame
# and the time from a key to the screen that shows it; the same for A's own
# X display (Xvfb) with an animated X client on it, and for a headless
# Wayland desktop with a terminal that repaints it whole or stays still.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

BUILD_DIR="${KL_BENCH_BUILD_DIR:-build/bench}"
# The tests' targets are configured because some benchmarks run on the
# tests' fixtures (the secure channel's simulated machines) and the session
# run on the end-to-end scenarios' servers and shaper.
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKL_BUILD_TESTS=ON
cmake --build "$BUILD_DIR" -j "$(nproc)" --target kl_benchmarks kolmarinth kolmarinth_desktop \
  kl_loopback_servers kl_loopback_shaper kl_x11_animator

# Later flags win: the caller's own --benchmark_repetitions replaces these.
# The Wayland capture's rows run on a headless compositor of their own
# beside the X display's (bench/under_wayland.py).
python3 bench/under_wayland.py "$BUILD_DIR/bench/kl_bench" --benchmark_repetitions=3 \
  --benchmark_report_aggregates_only=true "$@"

for argument in "$@"; do
  if [[ "$argument" == --benchmark_filter=* ]]; then
    exit 0
  fi
done
status=0
python3 bench/e2e/frames_and_keys.py "$BUILD_DIR" || status=$?
# Status 77: the machine cannot run two instances apart (no root, no
# network namespaces); the benchmarks above still stand.
if [[ "$status" -ne 0 && "$status" -ne 77 ]]; then
  exit "$status"
fi
