#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Benchmark of vethdiag against gathering the same information with iproute2.
#
#   sudo bench/run.sh [--quick] [BUILD_DIR]
#   bench/run.sh --plot OUT
#   bench/run.sh --help
#
# --quick is SIZES=10 RUNS=1: one small world, one run of each way, done in
# well under a minute; a check that the benchmark works, not a measurement.
#
# Builds vethdiag (Release-like, no tests) in BUILD_DIR, default
# ${TMPDIR:-/tmp}/vethdiag-bench-build, then for each N in $SIZES builds a
# throwaway world: a fresh network namespace and a private mount namespace
# (unshare --net --mount) with a tmpfs over /var/run/netns, holding N named
# namespaces ns1..nsN. Namespace nsK holds pK, the peer of veth vK of the
# starting namespace, with .2 of its own /24 (10.0.K.0/24 for K below 256)
# and a default route via vK's .1.
# The host's namespaces, interfaces, routes and /run/netns are never touched:
# everything lives and dies inside the world.
#
# In each world, after one warm-up of each, $RUNS runs of each in alternating
# order:
#   report    vethdiag > /dev/null
#   floor     bench/floor.c > /dev/null: a C program that makes the report's
#             system calls in the report's order and writes its bytes, with
#             the least user-space work; report / floor is what the report
#             costs beyond its system calls
#   iproute2  ip -d link; ip -4 addr; ip -4 route; then for every named
#             namespace ip -n NS -d link; ip -n NS -4 addr; ip -n NS -4 route
#             (one bash script, all output to /dev/null, timed as a whole)
# Each run's wall time, user and system CPU and peak RSS come from
# bench/measure.cc (monotonic clock and wait4's rusage, which covers every
# process of the iproute2 script). The report and the floor run next to each
# other, in turns first. Also saved per N: `strace -c -f` of one report and
# the report itself. Before the floor is timed, bench/floor-check.sh checks
# in each world that its output is byte-identical to the report's and that
# its system calls after start-up are the report's, count for count and in
# order; a world where they differ is named in a warning and its floor
# columns are not filled.
#
# Output (directory $OUT, default ${TMPDIR:-/tmp}/vethdiag-bench-DATE):
#   table.md        the table printed at the end (medians, ratio, targets)
#   performance.png median wall time against N, both ways
#   strace-N.txt    system call counts of the report per N
#   floor-N.txt     the floor check of each world
#   report-N.txt    the report of each world
#   raw/N-TOOL.txt  every sample: wall user sys (seconds) maxrss (KiB) status
#   machine.txt     CPU, kernel, tool versions, commit
#
# --plot OUT redraws the plot from the data of an earlier run.
#
# Environment: SIZES (default "10 50 100 250"), RUNS (default 5, at least 5
# is sensible), OUT, VETHDIAG_BIN (skip the build and use this binary).
# Needs root, unshare (util-linux), ip (iproute2), g++, gcc, cmake. When strace
# or gnuplot is missing it says so and installs the Debian packages strace
# and gnuplot-nox with apt-get before going on. Not part of CI.
set -euo pipefail

readonly SELF=$(readlink -f "${BASH_SOURCE[0]}")
readonly REPO=$(dirname "$(dirname "$SELF")")
readonly CLEAN_PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
SIZES=${SIZES:-"10 50 100 250"}
RUNS=${RUNS:-5}

say() { printf '%s\n' "$*" >&2; }
die() {
  say "bench: $*"
  exit 1
}

# ---------------------------------------------------------------- host side

require_tools() {
  [[ $EUID -eq 0 ]] || die "must run as root (namespaces and veths are created)"
  local tool
  for tool in unshare ip g++ gcc cmake; do
    command -v "$tool" >/dev/null || die "$tool not found"
  done
  local missing=()
  command -v strace >/dev/null || missing+=(strace)
  command -v gnuplot >/dev/null || missing+=(gnuplot-nox)
  if ((${#missing[@]})); then
    say "bench: installing ${missing[*]} with apt-get (strace counts system calls, gnuplot draws the plot)"
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
  fi
}

build_binaries() {
  local build=$1
  if [[ -n ${VETHDIAG_BIN:-} ]]; then
    BIN=$(readlink -f "$VETHDIAG_BIN")
  else
    cmake -S "$REPO" -B "$build" -DVETHDIAG_TESTS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build "$build" --target vethdiag -j "$(nproc)" >/dev/null
    BIN=$(readlink -f "$build/src/vethdiag")
  fi
  [[ -x $BIN ]] || die "no vethdiag binary at $BIN"
  MEASURE=$build/bench-measure
  mkdir -p "$build"
  g++ -std=c++20 -O2 -Wall -Wextra -Werror -o "$MEASURE" "$REPO/bench/measure.cc"
  FLOOR=$build/bench-floor
  gcc -std=c11 -O2 -Wall -Wextra -Werror -o "$FLOOR" "$REPO/bench/floor.c"
}

record_machine() {
  {
    echo "date: $(date -u '+%Y-%m-%d %H:%M UTC')"
    echo "nproc: $(nproc)"
    echo "cpu: $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)"
    echo "kernel: $(uname -srm)"
    echo "iproute2: $(ip -V)"
    local commit dirty=""
    commit=$(git -C "$REPO" rev-parse --short HEAD 2>/dev/null || echo unknown)
    [[ -z $(git -C "$REPO" status --porcelain -- src CMakeLists.txt 2>/dev/null) ]] ||
      dirty=" (with uncommitted changes in src/)"
    echo "commit: $commit$dirty"
    echo "binary: $BIN"
    echo "runs per N and way: $RUNS"
    echo "load at start: $(cut -d' ' -f1-3 /proc/loadavg)"
  } >"$OUT/machine.txt"
}

# Live network namespaces, as the kernel's slab cache counts them; empty when
# that count cannot be read.
netns_objects() { awk '$1 == "net_namespace" {print $2}' /proc/slabinfo 2>/dev/null; }

# A world's namespaces are torn down by the kernel after the world has
# exited, in the background and under locks that every link dump also takes;
# measuring the next world meanwhile would time that teardown too. Wait until
# the count of live namespaces has stopped falling for two seconds (at most
# two minutes; other users of the machine may keep it moving).
settle_netns() {
  local previous current steady=0 i
  previous=$(netns_objects)
  if [[ -z $previous ]]; then
    sleep 5
    return
  fi
  for ((i = 0; i < 240 && steady < 4; i++)); do
    sleep 0.5
    current=$(netns_objects)
    if ((current < previous)); then steady=0; else steady=$((steady + 1)); fi
    previous=$current
  done
}

run_worlds() {
  local n
  for n in $SIZES; do
    settle_netns
    say "bench: world with $n namespaces"
    unshare --net --mount --propagation private -- \
      bash "$SELF" --world "$n" "$OUT" "$BIN" "$MEASURE" "$FLOOR"
  done
}

# ------------------------------------------------------------- inside a world

# ip and vethdiag both use /var/run/netns. Mounting over it (or, where it does
# not exist, over the directory /var/run points to) in this private mount
# namespace hides the host's named namespaces and keeps ours off the host.
private_netns_dir() {
  if [[ -d /var/run/netns ]]; then
    mount -t tmpfs -o mode=0755 bench-netns /var/run/netns
  else
    mount -t tmpfs -o mode=0755 bench-run "$(readlink -f /var/run)"
    mkdir /var/run/netns
  fi
}

# The first three bytes of pair K's /24.
subnet() { echo "10.$(($1 >> 8)).$(($1 & 255))"; }

build_world() {
  local n=$1 dir=$2 k
  {
    echo "link set lo up"
    for ((k = 1; k <= n; k++)); do
      echo "netns add ns$k"
      echo "link add v$k type veth peer name p$k netns ns$k"
      echo "addr add $(subnet "$k").1/24 dev v$k"
      echo "link set v$k up"
    done
  } >"$dir/world.batch"
  ip -batch "$dir/world.batch"
  for ((k = 1; k <= n; k++)); do
    printf '%s\n' "addr add $(subnet "$k").2/24 dev p$k" "link set p$k up" \
      "route add default via $(subnet "$k").1" | ip -n "ns$k" -batch -
  done
}

# The administrator's way, written out command by command so that the loop
# itself costs nothing measurable; one bash process runs it all.
write_iproute2_script() {
  local script=$1 ns
  {
    echo "ip -d link"
    echo "ip -4 addr"
    echo "ip -4 route"
    for ns in $(ls /var/run/netns); do
      echo "ip -n $ns -d link"
      echo "ip -n $ns -4 addr"
      echo "ip -n $ns -4 route"
    done
  } >"$script"
}

measure_report() {
  env -i PATH="$CLEAN_PATH" "$MEASURE" "$1" "$BIN" >/dev/null || true
}

measure_floor() {
  env -i PATH="$CLEAN_PATH" "$MEASURE" "$1" "$FLOOR" >/dev/null || true
}

# Checks the floor against the report in this world; its samples are taken
# only when it passes (raw/N-floor.ok marks that).
check_floor() {
  local n=$1
  if bash "$REPO/bench/floor-check.sh" "$BIN" "$FLOOR" "$OUT" "$n"; then
    : >"$OUT/raw/$n-floor.ok"
  else
    say "bench: WARNING: the floor differs from the report at N=$n; not timed"
  fi
}

measure_iproute2() {
  env -i PATH="$CLEAN_PATH" "$MEASURE" "$1" bash "$2" >/dev/null 2>>"$3" || true
}

world() {
  local n=$1
  OUT=$2 BIN=$3 MEASURE=$4 FLOOR=$5
  local dir
  dir=$(mktemp -d)
  private_netns_dir
  build_world "$n" "$dir"
  write_iproute2_script "$dir/iproute2.sh"

  env -i PATH="$CLEAN_PATH" "$BIN" >"$OUT/report-$n.txt" || true
  local found
  found=$(grep -c 'Peer in namespace:' "$OUT/report-$n.txt" || true)
  echo "$found" >"$OUT/raw/$n-peers.txt"
  ((found == n)) || say "bench: WARNING: report found $found of $n peers"

  env -i PATH="$CLEAN_PATH" strace -c -f -o "$OUT/strace-$n.txt" "$BIN" >/dev/null
  check_floor "$n"

  local report=$OUT/raw/$n-report.txt iproute2=$OUT/raw/$n-iproute2.txt
  local errors=$OUT/raw/$n-iproute2.stderr floor=/dev/null
  [[ -e $OUT/raw/$n-floor.ok ]] && floor=$OUT/raw/$n-floor.txt
  measure_report /dev/null
  measure_floor /dev/null
  measure_iproute2 /dev/null "$dir/iproute2.sh" "$errors"
  local r
  for ((r = 1; r <= RUNS; r++)); do
    if ((r % 2)); then
      measure_report "$report"
      measure_floor "$floor"
      measure_iproute2 "$iproute2" "$dir/iproute2.sh" "$errors"
    else
      measure_iproute2 "$iproute2" "$dir/iproute2.sh" "$errors"
      measure_floor "$floor"
      measure_report "$report"
    fi
  done
  rm -rf "$dir"
}

# ---------------------------------------------------------------- summary

# Median of column $2 of file $1 (the middle value; mean of the two middle
# ones for an even count).
median() {
  awk -v c="$2" '{print $c}' "$1" | sort -g |
    awk '{v[NR] = $1} END {if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2}'
}

# The floor's columns: wall, user, sys (ms), user share, maxrss, and the
# median over the runs of report wall / floor wall of the same run; dashes
# when the floor was not timed in that world.
floor_columns() {
  local n=$1 rep=$OUT/raw/$1-report.txt flo=$OUT/raw/$1-floor.txt
  if [[ ! -s $flo ]]; then
    echo "| - | - | - | - | - | - |"
    return
  fi
  local fw fu fs fm ratio
  fw=$(median "$flo" 1) fu=$(median "$flo" 2) fs=$(median "$flo" 3) fm=$(median "$flo" 4)
  paste -d' ' "$rep" "$flo" | awk '{print $1 / $6}' >"$OUT/raw/$n-ratio.txt"
  ratio=$(median "$OUT/raw/$n-ratio.txt" 1)
  awk -v fw="$fw" -v fu="$fu" -v fs="$fs" -v fm="$fm" -v ratio="$ratio" 'BEGIN {
      share = (fu + fs > 0) ? 100 * fu / (fu + fs) : 0
      printf "| %.2f | %.2f | %.2f | %.1f%% | %d | %.3f |\n", fw * 1e3, fu * 1e3, fs * 1e3, share, fm, ratio
    }'
}

summarise() {
  local table=$OUT/table.md data=$OUT/wall.dat n
  {
    echo "| N | peers found | report wall ms | report user ms | report sys ms | report user share | report maxrss KiB | iproute2 wall ms | iproute2 user ms | iproute2 sys ms | iproute2 maxrss KiB | wall ratio iproute2/report | floor wall ms | floor user ms | floor sys ms | floor user share | floor maxrss KiB | report / floor |"
    echo "|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|"
  } >"$table"
  : >"$data"
  for n in $SIZES; do
    local rep=$OUT/raw/$n-report.txt ipr=$OUT/raw/$n-iproute2.txt
    local rw ru rs rm iw iu is im
    rw=$(median "$rep" 1) ru=$(median "$rep" 2) rs=$(median "$rep" 3) rm=$(median "$rep" 4)
    iw=$(median "$ipr" 1) iu=$(median "$ipr" 2) is=$(median "$ipr" 3) im=$(median "$ipr" 4)
    awk -v n="$n" -v p="$(cat "$OUT/raw/$n-peers.txt")" \
      -v rw="$rw" -v ru="$ru" -v rs="$rs" -v rm="$rm" \
      -v iw="$iw" -v iu="$iu" -v is="$is" -v im="$im" 'BEGIN {
        share = (ru + rs > 0) ? 100 * ru / (ru + rs) : 0
        printf "| %d | %d | %.2f | %.2f | %.2f | %.1f%% | %d | %.2f | %.2f | %.2f | %d | %.2f ",
          n, p, rw * 1e3, ru * 1e3, rs * 1e3, share, rm, iw * 1e3, iu * 1e3, is * 1e3, im, iw / rw
      }' >>"$table"
    floor_columns "$n" >>"$table"
    local fw="?"
    [[ -s $OUT/raw/$n-floor.txt ]] && fw=$(awk -v a="$(median "$OUT/raw/$n-floor.txt" 1)" 'BEGIN {print a * 1e3}')
    echo "$n $(awk -v a="$rw" -v b="$iw" 'BEGIN {print a * 1e3, b * 1e3}') $fw" >>"$data"
  done
  check_targets >>"$table"
  check_statuses
}

check_targets() {
  echo
  echo "Targets (medians of $RUNS runs):"
  awk -F'|' 'NR > 2 && $2 + 0 > 0 {
      n = $2 + 0; rw = $4 + 0; iw = $9 + 0; share = $7 + 0; rss = $8 + 0; ratio = $19
      printf "- N=%d: report faster than iproute2: %s (%.2f ms vs %.2f ms)\n", n, rw < iw ? "met" : "MISSED", rw, iw
      limit = (n <= 10) ? 1.05 : 1.02
      if (ratio ~ /-/) printf "- N=%d: report / floor at most %.2f: NOT MEASURED (floor check failed)\n", n, limit
      else printf "- N=%d: report / floor at most %.2f: %s (%.3f)\n", n, limit, ratio + 0 <= limit ? "met" : "MISSED", ratio
      printf "- N=%d: report peak RSS at most 4 MiB: %s (%d KiB)\n", n, rss <= 4096 ? "met" : "MISSED", rss
      if (n == 100) {
        printf "- N=100: report user CPU at most 5%% of its CPU: %s (%.1f%%)\n", share <= 5 ? "met" : "MISSED", share
      }
    }' "$OUT/table.md"
}

check_statuses() {
  local f
  for f in "$OUT"/raw/*-report.txt "$OUT"/raw/*-floor.txt "$OUT"/raw/*-iproute2.txt; do
    [[ -e $f ]] || continue
    awk -v f="$f" '$5 != 0 {print "bench: WARNING: nonzero exit status " $5 " in " f; exit}' "$f" >&2
  done
}

# Two panels: linear axes show where the curves stand, log-log axes show
# how each grows (slope 1 for linear cost, slope 2 for quadratic).
plot() {
  gnuplot <<EOF
set terminal pngcairo size 1200,520 font "sans,10"
set output "$OUT/performance.png"
set multiplot layout 1,2 title "Median wall time of one full listing, ${RUNS} runs each"
set xlabel "N named namespaces (each holding the peer of one of N veths)"
set ylabel "wall time (ms)"
set key top left
set grid
set datafile missing "?"
set xtics (10, 50, 100, 250)
plot "$OUT/wall.dat" using 1:2 with linespoints lw 2 pt 7 title "vethdiag", \\
     "$OUT/wall.dat" using 1:3 with linespoints lw 2 pt 5 title "iproute2: 3 + 3N ip commands", \\
     "$OUT/wall.dat" using 1:4 with linespoints lw 1 pt 6 dt 2 title "floor: the same system calls from C"
set logscale xy
set xrange [8:320]
set title "log-log"
replot
unset multiplot
EOF
}

usage() {
  sed -n '2,/^set -euo/{/^set -euo/d;s/^# \{0,1\}//;p}' "$SELF"
}

main() {
  case ${1:-} in
    -h | --help)
      usage
      return
      ;;
    --world)
      shift
      world "$@"
      return
      ;;
    --plot)
      [[ $# -eq 2 ]] || die "usage: bench/run.sh --plot OUT"
      OUT=$(readlink -f "$2")
      RUNS=$(sed -n 's/^runs per N and way: //p' "$OUT/machine.txt")
      plot
      return
      ;;
    --quick)
      shift
      SIZES=10 RUNS=1
      ;;
  esac
  if [[ ${1:-} == -* ]] || (($# > 1)); then
    say "bench: unknown arguments: $*"
    usage >&2
    exit 2
  fi
  export RUNS
  require_tools
  build_binaries "${1:-${TMPDIR:-/tmp}/vethdiag-bench-build}"
  OUT=${OUT:-${TMPDIR:-/tmp}/vethdiag-bench-$(date +%Y%m%d-%H%M%S)}
  mkdir -p "$OUT/raw"
  OUT=$(readlink -f "$OUT")
  rm -f "$OUT"/raw/*
  record_machine
  run_worlds
  echo "load at end: $(cut -d' ' -f1-3 /proc/loadavg)" >>"$OUT/machine.txt"
  summarise
  plot
  cat "$OUT/table.md"
  say "bench: results in $OUT"
}

main "$@"
