#!/bin/bash
# SPDX-License-Identifier: Apache-2.0
# Builds the fuzz targets with clang and runs each over a copy of its seed
# corpus for a bounded time. Exits non-zero when any target crashes, leaks,
# trips AddressSanitizer or UndefinedBehaviorSanitizer, or times out.
#
#   fuzz/run-all.sh [BUILD_DIR] [SECONDS_PER_TARGET]
#
# BUILD_DIR defaults to build/fuzz in the repository; the time defaults to
# $FUZZ_SECONDS, else 60. The build is the fuzz preset's, the targets those
# that fuzz/CMakeLists.txt names. Needs the Debian packages clang and
# libclang-rt-dev (libFuzzer and the sanitizer runtimes of that clang).
# One input may take 10 s, times VETHDIAG_TIME_SCALE when that is set (as
# scripts/test-suite.sh sets it on a busy machine).
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
build=$(mkdir -p "${1:-$repo/build/fuzz}" && cd "${1:-$repo/build/fuzz}" && pwd)
seconds=${2:-${FUZZ_SECONDS:-60}}

# shellcheck source=../scripts/job-count.sh
source "$repo/scripts/job-count.sh"
(cd "$repo" && cmake --preset fuzz -B "$build")
cmake --build "$build" --target fuzz_targets -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(default_jobs)}"
mapfile -t targets <"$build/fuzz/targets.txt"

# LeakSanitizer is on by default under libFuzzer; say so all the same, and
# make every report end the run.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:symbolize=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}

failed=()
for target in "${targets[@]}"; do
  # The fuzzer adds what it finds to its first corpus directory: a copy,
  # so the repository's seeds stay as they are.
  work="$build/fuzz-run/$target"
  rm -rf "$work"
  mkdir -p "$work/corpus"
  cp -r "$repo/fuzz/corpus/$target/." "$work/corpus/"
  echo "== $target: ${seconds}s over $(ls "$work/corpus" | wc -l) seeds"
  status=0
  "$build/fuzz/${target}_fuzz" -max_total_time="$seconds" \
    -timeout="$((10 * ${VETHDIAG_TIME_SCALE:-1}))" -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$work/" "$work/corpus" >"$work/log" 2>&1 || status=$?
  if ((status != 0)); then
    echo "!! $target failed with status $status; log: $work/log"
    tail -n 60 "$work/log"
    ls "$work"/crash-* "$work"/leak-* "$work"/timeout-* "$work"/oom-* 2>/dev/null || true
    failed+=("$target")
  else
    grep -E '^(stat::number_of_executed_units|stat::peak_rss_mb)' "$work/log" || true
  fi
done

if ((${#failed[@]} > 0)); then
  echo "fuzzing failed: ${failed[*]}"
  exit 1
fi
echo "fuzzing passed: ${targets[*]}"
