#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer and
# runs every test through CTest.
#
# The build is tuned for a short edit-build-test loop (figures in
# scripts/README.md): clang (the release build stays on g++, so both
# compilers are kept clean), unity batches of 256 files per target, which
# puts each layer of the product in one (the tests' of 64; file-local names
# must therefore not repeat within a folder), -g1 (the
# tests' own code -g0), executables without
# position independence (they start several times faster) and the mold
# linker. The benchmarks are compiled and linked in this build beside the
# tests (below), never run, so that one that stops compiling fails here.
# The product's sources
# are also checked with g++ (scripts/check-gcc-warnings.sh, beside the
# tests), which warns where clang does not. CTest runs each test binary in a
# few shards, twice as many at once as there are cores (at least eight),
# each entry in a home of its own (KL_HOME); the run fails when it left
# anything in the machine's or the user's folders of the application.
# First of all, the tree must be formatted with the committed .clang-format
# (scripts/check-format.sh --fix formats it).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

BUILD_DIR="${KL_TEST_BUILD_DIR:-build/test}"
JOBS="$(nproc)"

bash scripts/check-format.sh
# Every command parameter in product code by its name, never a bare number.
python3 scripts/check-parameter-names.py

cmake -S . -B "$BUILD_DIR" -G Ninja \
  -DCMAKE_C_COMPILER=clang \
  -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS_DEBUG="-O0 -g1" \
  -DKL_SANITIZE=ON \
  -DKL_WERROR=ON \
  -DKL_NO_PIE=ON \
  -DKL_BUILD_BENCH=ON \
  -DCMAKE_UNITY_BUILD=ON \
  -DCMAKE_UNITY_BUILD_BATCH_SIZE="${KL_UNITY_BATCH_SIZE:-256}"
cmake --build "$BUILD_DIR" -j "$JOBS"

# The g++ check runs beside the tests at the lowest priority: it takes the
# time the tests leave idle (they wait on peers, timers and processes much
# of the time) and hardly any from them. Beside the build it would take the
# build's time, which leaves nothing idle. The scheduler's idle class weighs
# it at 3 against a test's 1024 (nice 19: 15), and a test that wakes takes
# the core from it at once; nice 19 where the class can't be set. It keeps
# the script's session: the scheduler shares the cores fairly between
# sessions before it weighs priorities. Its own process group (job control)
# lets a failing step end it.
if chrt --idle 0 true 2>/dev/null; then
  lowest=(chrt --idle 0)
else
  lowest=(nice -n 19)
fi
gcc_log="$BUILD_DIR/gcc-check.log"
set -m
KL_GCC_CHECK_JOBS="$JOBS" "${lowest[@]}" bash scripts/check-gcc-warnings.sh >"$gcc_log" 2>&1 &
gcc_check=$!
# The benchmarks likewise: outside the default targets, they take the idle
# time too (about 30 s of 2 cores on their own; compiled only, never run,
# so without the sanitizers' instrumentation, see bench/CMakeLists.txt).
bench_log="$BUILD_DIR/bench-build.log"
"${lowest[@]}" cmake --build "$BUILD_DIR" -j "$JOBS" --target kl_benchmarks >"$bench_log" 2>&1 &
bench_build=$!
set +m
trap 'kill -- "-$gcc_check" "-$bench_build" 2>/dev/null || true' EXIT

# The application's folders outside the test homes: machine-wide, the
# running user's, and the user's runtime folder. Listed with sizes and times,
# so that a file a test appended to shows as well as a new one.
watched_folders() {
  printf '%s\n' /etc/kolmarinth /var/log/kolmarinth /var/lib/kolmarinth /var/cache/kolmarinth \
    "${XDG_CONFIG_HOME:-$HOME/.config}/kolmarinth" \
    "${XDG_STATE_HOME:-$HOME/.local/state}/kolmarinth" \
    "${XDG_DATA_HOME:-$HOME/.local/share}/kolmarinth" \
    "${XDG_CACHE_HOME:-$HOME/.cache}/kolmarinth"
  if [[ "${XDG_RUNTIME_DIR:-}" == /* ]]; then
    printf '%s\n' "$XDG_RUNTIME_DIR/kolmarinth-$(id -u)" "$XDG_RUNTIME_DIR/.Kolmarinth.lock"
  fi
}
folder_listing() {
  local folder
  watched_folders | while read -r folder; do
    if [[ -e "$folder" || -L "$folder" ]]; then
      find "$folder" -printf '%p (%y, %s bytes, changed %C@)\n' 2>&1
    fi
  done | LC_ALL=C sort
}

# Stack frames are kept apart after they return, so that a handler writing
# through a reference into a finished call is reported, not a corrupt stack.
# The runtime's __tls_get_addr interceptor (this clang's) takes a dynamic TLS
# block that happens to start 16 bytes into a page for an old glibc's header
# and reads two words before it; the leak check's tracer then dies at exit
# ("Tracer caught signal 11") in a process that loaded a module with TLS,
# such as the desktop view. The whole suite finds no more leaks with it off.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=1:intercept_tls_get_addr=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
before="$(folder_listing)"
status=0
# Twice as many entries at once as there are cores, and at least eight:
# most entries wait on peers, timers and processes, and on 2 cores four at
# once left a third of the cores' time idle (the phase took 277 s, at eight
# 212 s; scripts/README.md).
entries=$((2 * JOBS > 8 ? 2 * JOBS : 8))
ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$entries" --timeout 300 || status=$?
gcc_status=0
wait "$gcc_check" || gcc_status=$?
bench_status=0
wait "$bench_build" || bench_status=$?
trap - EXIT
cat "$gcc_log"
if [[ "$gcc_status" -ne 0 ]]; then
  echo "FAILED: the g++ check (above)"
  status=1
fi
if [[ "$bench_status" -ne 0 ]]; then
  tail -n 50 "$bench_log"
  echo "FAILED: the benchmarks do not compile (above; all of it in $bench_log)"
  status=1
fi
left="$(LC_ALL=C comm -13 <(printf '%s\n' "$before") <(folder_listing))"
if [[ -n "$left" ]]; then
  echo "FAILED: the tests wrote outside their homes (new or changed entries):"
  sed 's/^/  /' <<<"$left"
  status=1
fi
exit "$status"
