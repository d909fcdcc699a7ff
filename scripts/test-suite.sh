#!/bin/bash
# SPDX-License-Identifier: Apache-2.0
# Builds vethdiag with its tests and runs the whole suite, stage by stage.
# The usage text is in usage() below (--help).
set -uo pipefail
cd "$(dirname "$0")/.." || exit 2

readonly STAGES=(checks tests asan valgrind fuzz)

usage() {
  cat <<'USAGE'
Builds vethdiag with its tests and runs the whole suite, stage by stage.

  scripts/test-suite.sh [STAGE...]
  scripts/test-suite.sh --help

Stages, each a preset of CMakePresets.json where it builds:

  checks    clang-format over every C++ file, clang-tidy over the
            program's sources in src/, shellcheck over every script, the
            layers' include directories and the manual page linters
            (build/tidy)
  tests     unit tests, lint tests, end-to-end tests, the try-it world
            and the Debian package (build/test)
  asan      the same tests but the package, built with AddressSanitizer
            and UndefinedBehaviorSanitizer (build/asan)
  valgrind  a report of a world with veth peers under memcheck (the
            binary of the tests stage)
  fuzz      every fuzz target over its seed corpus (build/fuzz),
            FUZZ_SECONDS each, default 60

Without a stage every stage runs, in this order; with stages, those only.
Every stage named runs, even after one has failed; the last line names
each stage with its result, and the status is 0 only when all passed (2
for an unknown argument, before anything is built). The end-to-end tests
need root (they build throwaway network namespaces); without it they are
skipped with the reason, and under CI=true they fail instead. The quick
loop without root: cmake --workflow --preset unit.
USAGE
}

# The build tools and ctest run this many jobs at once, unless the
# environment says otherwise.
# shellcheck source=job-count.sh
source scripts/job-count.sh
jobs=$(default_jobs)
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$jobs}
export CTEST_PARALLEL_LEVEL=${CTEST_PARALLEL_LEVEL:-$jobs}

# The tests' time limits are a quiet machine's, times this scale (and 3
# more in the sanitizer build): 2 for a machine shared with other work,
# one more for each CPU's worth of load at the start, unless the
# environment says otherwise. A limit only stops a hang.
if [[ -z ${VETHDIAG_TIME_SCALE:-} ]]; then
  read -r load _ </proc/loadavg
  VETHDIAG_TIME_SCALE=$((2 + ${load%.*} / $(nproc)))
fi
export VETHDIAG_TIME_SCALE

stage_checks() {
  cmake --workflow --preset checks
}

stage_tests() {
  cmake --workflow --preset test
}

# A finding ends the process at once with a status of its own and its
# report on standard error, which fails a unit test outright and an
# end-to-end test through its checks of the status and of an empty standard
# error (the end-to-end harness hands the sanitizer variables of the test
# preset on to the binary). The runtimes need /proc at exit and spare
# descriptors, so the tests that take those away skip themselves in this
# build, before building their world.
# The package is built once, in the tests stage.
stage_asan() {
  cmake --workflow --preset asan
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

chosen=()
for argument in "$@"; do
  case $argument in
    -h | --help)
      usage
      exit 0
      ;;
  esac
  if [[ " ${STAGES[*]} " != *" $argument "* ]]; then
    echo "test-suite: unknown stage or option: $argument (stages: ${STAGES[*]}; --help)" >&2
    exit 2
  fi
  chosen+=("$argument")
done
((${#chosen[@]} > 0)) || chosen=("${STAGES[@]}")

summary=()
failed=0
for stage in "${chosen[@]}"; do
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
