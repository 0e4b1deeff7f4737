#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer and
# runs every test through CTest.
#
# The build is tuned for a short edit-build-test loop (figures in
# docs/ARCHITECTURE.md): clang (the release build stays on g++, so both
# compilers are kept clean), unity batches of 32 files per target (file-local
# names must therefore not repeat within a folder), -g1, executables without
# position independence (they start several times faster) and the mold
# linker. The benchmarks are not part of this build. CTest runs each test
# binary in a few shards, twice as many at once as there are cores. First of
# all, the tree must be formatted with the committed .clang-format
# (scripts/check-format.sh --fix formats it).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
bash scripts/check-format.sh

BUILD_DIR="${KL_TEST_BUILD_DIR:-build/test}"
JOBS="$(nproc)"

cmake -S . -B "$BUILD_DIR" -G Ninja \
  -DCMAKE_C_COMPILER=clang \
  -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS_DEBUG="-O0 -g1" \
  -DKL_SANITIZE=ON \
  -DKL_WERROR=ON \
  -DKL_NO_PIE=ON \
  -DKL_BUILD_BENCH=OFF \
  -DCMAKE_UNITY_BUILD=ON \
  -DCMAKE_UNITY_BUILD_BATCH_SIZE="${KL_UNITY_BATCH_SIZE:-32}"
cmake --build "$BUILD_DIR" -j "$JOBS"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$((2 * JOBS))" --timeout 300
