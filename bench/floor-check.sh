#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Checks the benchmark's floor program against the report in the current
# network namespace, which must be a benchmark world (bench/run.sh calls it
# inside each of its worlds):
#
#   bench/floor-check.sh REPORT_BIN FLOOR_BIN OUT_DIR TAG
#
# 1. Output: both run with standard output to a file and a clean
#    environment; the two files must be byte-identical.
# 2. System calls: both run under `strace -f`; from the opening of
#    /proc/thread-self/ns/net on (what comes before is process start-up:
#    dynamic loading, the standard descriptors and SIGPIPE) the count of every system call must
#    be the same. Calls that only serve the heap (brk, mmap, munmap, mremap,
#    and the getrandom of malloc's first call, which draws its key) are
#    counted apart and reported, not compared: the floor has no heap.
#    The sequence of calls (names only, heap calls left out) must be the
#    same too.
#
# Writes OUT_DIR/floor-TAG.txt (the comparison table, the heap calls) and
# OUT_DIR/floor-report-TAG.txt; exits 1 on any difference.
set -euo pipefail

readonly CLEAN_PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
readonly HEAP_CALLS='^(brk|mmap|munmap|mremap|getrandom)$'

[[ $# -eq 4 ]] || {
  echo "usage: bench/floor-check.sh REPORT_BIN FLOOR_BIN OUT_DIR TAG" >&2
  exit 2
}
report=$1 floor=$2 out=$3 tag=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The names of the system calls after start-up, one a line, in order.
sequence_after_startup() {
  awk '
    !started && /openat\(AT_FDCWD, "\/proc\/thread-self\/ns\/net"/ { started = 1 }
    !started { next }
    { sub(/^[0-9]+ +/, "") }
    /^(\+\+\+|---)/ { next }
    /^<\.\.\. / { next }
    { sub(/\(.*/, ""); print }' "$1"
}

# Their counts, one "name count" a line.
calls_after_startup() { sequence_after_startup "$1" | sort | uniq -c | awk '{print $2, $1}'; }

env -i PATH="$CLEAN_PATH" "$report" >"$work/report.out" || true
env -i PATH="$CLEAN_PATH" "$floor" >"$work/floor.out" || true
env -i PATH="$CLEAN_PATH" strace -f -o "$work/report.trace" "$report" >/dev/null || true
env -i PATH="$CLEAN_PATH" strace -f -o "$work/floor.trace" "$floor" >/dev/null || true
cp "$work/report.out" "$out/floor-report-$tag.txt"

status=0
{
  if cmp -s "$work/report.out" "$work/floor.out"; then
    echo "output: identical ($(wc -c <"$work/report.out") bytes)"
  else
    echo "output: DIFFERENT"
    diff "$work/report.out" "$work/floor.out" | head -n 20
    status=1
  fi
  calls_after_startup "$work/report.trace" >"$work/report.calls"
  calls_after_startup "$work/floor.trace" >"$work/floor.calls"
  join -a 1 -a 2 -e 0 -o 0,1.2,2.2 "$work/report.calls" "$work/floor.calls" >"$work/joined"
  echo
  echo "system calls after start-up: name report floor"
  awk -v heap="$HEAP_CALLS" '$1 !~ heap' "$work/joined"
  if awk -v heap="$HEAP_CALLS" '$1 !~ heap && $2 != $3 {bad = 1} END {exit !bad}' "$work/joined"; then
    echo "system calls: DIFFERENT"
    status=1
  else
    echo "system calls: same counts"
  fi
  if cmp -s <(sequence_after_startup "$work/report.trace" | grep -Ev "$HEAP_CALLS") \
    <(sequence_after_startup "$work/floor.trace" | grep -Ev "$HEAP_CALLS"); then
    echo "system call order: same"
  else
    echo "system call order: DIFFERENT"
    status=1
  fi
  echo
  echo "heap calls after start-up, not compared: name report floor"
  awk -v heap="$HEAP_CALLS" '$1 ~ heap' "$work/joined"
} >"$out/floor-$tag.txt"
if ((status)); then
  echo "bench: floor check $tag FAILED, see $out/floor-$tag.txt" >&2
fi
exit "$status"
