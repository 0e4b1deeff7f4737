#!/usr/bin/env bash
# Builds the optimised product (the application and every helper program it
# starts, the target kl_product) and starts the application; arguments are
# passed on.
#
# The build takes the test build's means where they fit: unity batches of 128
# files per target and the mold linker, and lld for the application, which
# lays out its start's functions first (both where found, CMakeLists.txt);
# it stays on g++ at the Release level. Figures in scripts/README.md.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

BUILD_DIR="${KL_RUN_BUILD_DIR:-build/release}"
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DKL_BUILD_TESTS=OFF -DKL_BUILD_BENCH=OFF \
  -DCMAKE_UNITY_BUILD=ON \
  -DCMAKE_UNITY_BUILD_BATCH_SIZE="${KL_UNITY_BATCH_SIZE:-128}"
cmake --build "$BUILD_DIR" -j "$(nproc)" --target kl_product

exec "$BUILD_DIR/program/kolmarinth" "$@"
