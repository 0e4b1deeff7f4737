#!/usr/bin/env bash
# Checks the product's sources (not the tests) with g++ and the project's
# warning flags as errors, as the release build compiles them: the sanitizer
# test build uses clang, and g++ warns where clang does not (-Wshadow,
# -Wextra). Syntax only, in unity batches like the test build: that sees
# every warning of the compiler's front end at a fraction of the cost of
# code generation (figures in scripts/README.md). Its batches are twice the
# test build's, which puts each layer in one: without code generation the
# largest needs 1.5 GiB, and each header parsed and template instantiated
# once for the whole layer saves a twelfth of the check. -Wsubobject-linkage is
# left out: in a unity batch every source is an included file, where g++
# takes a class holding a file-local type for one defined in a header.
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD_DIR="${KL_GCC_CHECK_BUILD_DIR:-build/gcc-check}"
JOBS="${KL_GCC_CHECK_JOBS:-$(nproc)}"
# The compiler collects its garbage only past a heap of 4 GiB: a unity batch
# needs about 1.5 GiB, and the collections cost a sixth of the check's time.
collector="--param ggc-min-heapsize=4194304 --param ggc-min-expand=400"

cmake -S . -B "$BUILD_DIR" -G Ninja \
  -DCMAKE_C_COMPILER=gcc \
  -DCMAKE_CXX_COMPILER=g++ \
  -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_CXX_FLAGS="-Wno-subobject-linkage $collector" \
  -DKL_WERROR=ON \
  -DKL_BUILD_TESTS=OFF \
  -DKL_BUILD_BENCH=OFF \
  -DCMAKE_UNITY_BUILD=ON \
  -DCMAKE_UNITY_BUILD_BATCH_SIZE="${KL_GCC_CHECK_BATCH_SIZE:-256}" >/dev/null

python3 scripts/compile-syntax-only.py "$BUILD_DIR/compile_commands.json" "$JOBS"
