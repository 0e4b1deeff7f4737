#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) in build/fuzz and runs one target or all of them:
#
#   bash scripts/fuzz.sh [target|all] [seconds per target] [libFuzzer flags ...]
#
# Each run works on a copy of the target's committed corpus (so the corpus in
# fuzz/corpus/ does not grow) in build/fuzz/run/<target>/, where libFuzzer
# also leaves its log (fuzz.log) and any crashing input (crash-*, leak-*,
# timeout-*, oom-*). At the end a table gives per target the executions, the
# coverage (cov: of the last status line), the seconds it took and whether
# it found something; the exit status is 1 when any target did.
#
# Every run has a time limit: the seconds asked for plus KL_FUZZ_GRACE
# (default 60) for start-up, the corpus and the exit. A run that passes it is
# killed and counts as a hang (one that hangs at exit leaves no artifact), as
# does a single input that runs longer than KL_FUZZ_INPUT_TIMEOUT seconds
# (default 20; libFuzzer keeps it as timeout-*). A run that ends with another
# status than libFuzzer's own (a crash at exit) counts as a failure.
#
# KL_FUZZ_PARALLEL=N runs N targets at once (default: half the cores, at most
# 8), KL_FUZZ_JOBS=N builds with N jobs (default: the cores, at most 8). With
# "-fork=1 -ignore_crashes=1" a target goes on after a finding, collecting
# every crashing input of the run.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

TARGET="${1:-all}"
SECONDS_PER_TARGET="${2:-60}"
shift $(($# < 2 ? $# : 2))
EXTRA_FLAGS=("$@")
BUILD_DIR="${KL_FUZZ_BUILD_DIR:-build/fuzz}"
CORES="$(nproc)"
DEFAULT_PARALLEL=$((CORES / 2))
DEFAULT_PARALLEL=$((DEFAULT_PARALLEL < 1 ? 1 : DEFAULT_PARALLEL > 8 ? 8 : DEFAULT_PARALLEL))
PARALLEL="${KL_FUZZ_PARALLEL:-$DEFAULT_PARALLEL}"
JOBS="${KL_FUZZ_JOBS:-$((CORES > 8 ? 8 : CORES))}"
GRACE="${KL_FUZZ_GRACE:-60}"
INPUT_TIMEOUT="${KL_FUZZ_INPUT_TIMEOUT:-20}"
RUN_LIMIT=$((SECONDS_PER_TARGET + GRACE))
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"

CC=clang CXX=clang++ cmake -S . -B "$BUILD_DIR" -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g" \
  -DKL_FUZZ=ON \
  -DKL_BUILD_TESTS=OFF \
  -DKL_BUILD_BENCH=OFF >/dev/null

if [ "$TARGET" = "all" ]; then
  mapfile -t TARGETS < <(find fuzz -mindepth 2 -name '*.cpp' -not -path 'fuzz/tools/*' \
    -printf '%f\n' | sed 's/\.cpp$//' | sort)
else
  if [ -z "$(find fuzz -mindepth 2 -name "$TARGET.cpp" -not -path 'fuzz/tools/*')" ]; then
    echo "no fuzz target fuzz/<layer>/$TARGET.cpp" >&2
    exit 2
  fi
  TARGETS=("$TARGET")
fi

cmake --build "$BUILD_DIR" -j "$JOBS" --target "${TARGETS[@]/#/fuzz_}"

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

run_target() {
  local name="$1"
  local run_dir="$BUILD_DIR/run/$name"
  rm -rf "$run_dir"
  mkdir -p "$run_dir/corpus"
  if [ -d "fuzz/corpus/$name" ]; then
    cp -r "fuzz/corpus/$name/." "$run_dir/corpus/"
  fi
  local started=$SECONDS status=0
  # libFuzzer's exit status tells a finding; the summary reads the log, the
  # status and the time taken. The limit ends a run that hangs, at exit too.
  timeout --kill-after=10 "$RUN_LIMIT" "$BUILD_DIR/fuzz/fuzz_$name" "$run_dir/corpus" \
    -max_total_time="$SECONDS_PER_TARGET" -timeout="$INPUT_TIMEOUT" -print_final_stats=1 \
    -artifact_prefix="$run_dir/" "${EXTRA_FLAGS[@]}" >"$run_dir/fuzz.log" 2>&1 || status=$?
  echo "$status $((SECONDS - started))" >"$run_dir/status"
}

running=0
for name in "${TARGETS[@]}"; do
  echo "fuzzing $name for ${SECONDS_PER_TARGET}s"
  run_target "$name" &
  running=$((running + 1))
  if [ "$running" -ge "$PARALLEL" ]; then
    wait -n
    running=$((running - 1))
  fi
done
wait

found=0
printf '\n%-28s %14s %8s %8s  %s\n' target executions cov seconds result
for name in "${TARGETS[@]}"; do
  run_dir="$BUILD_DIR/run/$name"
  log="$run_dir/fuzz.log"
  read -r status took <"$run_dir/status"
  # The final stats; in fork mode (-fork=N) the last "#N: cov: ..." line.
  execs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)"
  if [ -z "$execs" ]; then
    execs="$(sed -n 's/^#\([0-9]*\): cov:.*/\1/p' "$log" | tail -n 1)"
  fi
  cov="$(grep -o 'cov: [0-9]*' "$log" | tail -n 1 | sed 's/cov: //' || true)"
  mapfile -t artifacts < <(find "$run_dir" -maxdepth 1 -type f \( -name 'crash-*' \
    -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' \) -printf '%f\n' | sort)
  result="ok"
  if [ "${#artifacts[@]}" -gt 0 ]; then
    result="FOUND ${#artifacts[@]} inputs, e.g. $run_dir/${artifacts[0]} (log: $log)"
    found=1
  elif [ "$status" = 124 ] || [ "$status" = 137 ]; then
    result="HUNG: killed after ${RUN_LIMIT}s (log: $log)"
    found=1
  elif [ -z "$execs" ]; then
    result="FAILED: no final stats (see $log)"
    found=1
  elif [ "$status" != 0 ]; then
    result="FAILED: exit status $status (see $log)"
    found=1
  fi
  printf '%-28s %14s %8s %8s  %s\n' "$name" "${execs:-?}" "${cov:-?}" "$took" "$result"
done
exit "$found"
