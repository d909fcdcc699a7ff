#!/bin/bash
# Builds vethdiag with its tests and runs the whole suite. The end-to-end
# tests need root (they build throwaway network namespaces); without it
# they are skipped with the reason, and under CI=true they fail instead.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc)
if (( jobs > 8 )); then jobs=8; fi

cmake -S . -B build/test -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build/test -j "$jobs"
ctest --test-dir build/test --output-on-failure -j "$jobs"

# The whole suite again, built with AddressSanitizer and
# UndefinedBehaviorSanitizer. A finding ends the process at once with a
# status of its own and its report on standard error, which fails a unit
# test outright and an end-to-end test through its checks of the status and
# of an empty standard error (the end-to-end harness hands these variables
# on to the binary). Leak checking needs /proc at exit, so the one test that
# runs the binary with /proc hidden skips itself in this build.
cmake -S . -B build/asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVETHDIAG_SANITIZE=ON
cmake --build build/asan -j "$jobs"
ASAN_OPTIONS=halt_on_error=1:abort_on_error=0:detect_leaks=1:exitcode=86:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1 \
  UBSAN_OPTIONS=halt_on_error=1:abort_on_error=0:print_stacktrace=1:exitcode=87 \
  LSAN_OPTIONS=exitcode=86 \
  ctest --test-dir build/asan --output-on-failure -j "$jobs"

# The report of a world with veth peers under valgrind's memcheck: no
# error, no leak, no descriptor left open.
scripts/valgrind-check.sh build/test/src/vethdiag

# Every fuzz target over its seed corpus for a bounded time, built with
# clang, libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer.
fuzz/run-all.sh build/fuzz "${FUZZ_SECONDS:-60}"
