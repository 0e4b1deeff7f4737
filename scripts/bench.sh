#!/usr/bin/env bash
# Builds the optimised benchmarks and runs them; arguments go to Google Benchmark.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

BUILD_DIR="${KL_BENCH_BUILD_DIR:-build/bench}"
# The tests' targets are configured (not built) because some benchmarks run
# on the tests' fixtures (the secure channel's simulated machines).
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKL_BUILD_TESTS=ON
cmake --build "$BUILD_DIR" -j "$(nproc)" --target kl_bench

exec "$BUILD_DIR/bench/kl_bench" "$@"
