#!/usr/bin/env bash
# Builds the optimised application and starts it; arguments are passed on.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

BUILD_DIR="${KL_RUN_BUILD_DIR:-build/release}"
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DKL_BUILD_TESTS=OFF -DKL_BUILD_BENCH=OFF
cmake --build "$BUILD_DIR" -j "$(nproc)" --target kolmarinth

exec "$BUILD_DIR/app/kolmarinth" "$@"
