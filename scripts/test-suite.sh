#!/bin/bash
# SPDX-License-Identifier: Apache-2.0
# Builds vethdiag with its tests and runs the whole suite, stage by stage:
#
#   checks    clang-format over every C++ file, clang-tidy over the
#             program's sources in src/ (build/tidy)
#   tests     unit tests, manual page linters, end-to-end tests, the try-it
#             world and the Debian package (build/test)
#   asan      the same tests but the package, built with AddressSanitizer
#             and UndefinedBehaviorSanitizer (build/asan)
#   valgrind  a report of a world with veth peers under memcheck
#   fuzz      every fuzz target over its seed corpus (build/fuzz),
#             FUZZ_SECONDS each, default 60
#
# Every stage runs, even after one has failed; the last line names each
# stage with its result, and the status is 0 only when all passed. The
# end-to-end tests need root (they build throwaway network namespaces);
# without it they are skipped with the reason, and under CI=true they fail
# instead.
set -uo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc)
if (( jobs > 8 )); then jobs=8; fi

# Formatting and the checks of .clang-tidy; both must report nothing. The
# unit tests beside the code are left out of clang-tidy: they move from
# objects and set environment variables on purpose.
stage_checks() {
  git ls-files -z '*.cc' '*.h' | xargs -0 clang-format --dry-run -Werror &&
    cmake -S . -B build/tidy -DCMAKE_EXPORT_COMPILE_COMMANDS=ON -DVETHDIAG_TESTS=OFF >/dev/null &&
    git ls-files -z 'src/*.cc' ':!:*_test.cc' |
    xargs -0 run-clang-tidy -p build/tidy -quiet -j "$jobs" >build/tidy/report.txt 2>&1
  local status=$?
  grep -E 'warning:|error:' build/tidy/report.txt
  return "$status"
}

stage_tests() {
  cmake -S . -B build/test -DCMAKE_BUILD_TYPE=RelWithDebInfo &&
    cmake --build build/test -j "$jobs" &&
    ctest --test-dir build/test --output-on-failure -j "$jobs"
}

# A finding ends the process at once with a status of its own and its
# report on standard error, which fails a unit test outright and an
# end-to-end test through its checks of the status and of an empty standard
# error (the end-to-end harness hands these variables on to the binary).
# Leak checking needs /proc at exit, so the one test that runs the binary
# with /proc hidden skips itself in this build. The package is built once,
# in the first stage.
stage_asan() {
  cmake -S . -B build/asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVETHDIAG_SANITIZE=ON \
    -DVETHDIAG_PACKAGE_TESTS=OFF &&
    cmake --build build/asan -j "$jobs" &&
    ASAN_OPTIONS=halt_on_error=1:abort_on_error=0:detect_leaks=1:exitcode=86:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1 \
      UBSAN_OPTIONS=halt_on_error=1:abort_on_error=0:print_stacktrace=1:exitcode=87 \
      LSAN_OPTIONS=exitcode=86 \
      ctest --test-dir build/asan --output-on-failure -j "$jobs"
}

# The report of a world with veth peers under valgrind's memcheck: no
# error, no leak, no descriptor left open.
stage_valgrind() {
  [[ -x build/test/src/vethdiag ]] || { echo "no build/test/src/vethdiag: the tests stage did not build it"; return 1; }
  scripts/valgrind-check.sh build/test/src/vethdiag
}

# Built with clang, libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer.
stage_fuzz() {
  fuzz/run-all.sh build/fuzz "${FUZZ_SECONDS:-60}"
}

summary=()
failed=0
for stage in checks tests asan valgrind fuzz; do
  echo "=== $stage"
  start=$SECONDS
  if "stage_$stage"; then result=passed; else result=FAILED; failed=1; fi
  elapsed=$((SECONDS - start))
  summary+=("$stage $result ($((elapsed / 60))m$((elapsed % 60))s)")
  echo "=== $stage $result"
done

line="test-suite:"
for entry in "${summary[@]}"; do line+=" $entry,"; done
echo "${line%,}"
exit "$failed"
