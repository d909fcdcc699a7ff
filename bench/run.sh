#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Benchmark of vethdiag against its floor and against gathering the same
# information with iproute2.
# The usage text is in usage() below (--help).
set -euo pipefail

SELF=$(readlink -f "${BASH_SOURCE[0]}")
BENCH=$(dirname "$SELF")
REPO=$(dirname "$BENCH")
readonly SELF BENCH REPO
readonly CLEAN_PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
SIZES=${SIZES:-"0 10 50 100 250"}
ROUNDS=${ROUNDS:-"0:201 10:201 50:51 100:31 250:31"}
IPROUTE2_ROUNDS=${IPROUTE2_ROUNDS:-11}
MODE=full
INSTALL=no
KEEP_BUILD=no

say() { printf '%s\n' "$*" >&2; }
die() {
  say "bench: $*"
  exit 1
}

# ---------------------------------------------------------------- host side

# "tool package" pairs of what the run needs.
needed_tools() {
  echo "unshare util-linux" "ip iproute2" "gcc gcc" "g++ g++" "strace strace" \
    "valgrind valgrind" "dpkg-buildflags dpkg-dev"
  [[ $MODE == quick ]] || echo "gnuplot gnuplot-nox"
  [[ -n ${VETHDIAG_BIN:-} ]] ||
    echo "dpkg-buildpackage dpkg-dev" "dh debhelper" "cmake cmake" "make make"
}

require_tools() {
  [[ $EUID -eq 0 ]] || die "must run as root (namespaces and veths are created)"
  local tool package missing=() packages=()
  while read -r tool package; do
    command -v "$tool" >/dev/null || { missing+=("$tool") && packages+=("$package"); }
  done < <(needed_tools | tr ' ' '\n' | paste -d' ' - -)
  ((${#missing[@]})) || return 0
  local command="apt-get install --no-install-recommends ${packages[*]}"
  if [[ $INSTALL == no ]]; then
    say "bench: missing: ${missing[*]}"
    say "bench: install with: $command (or run with --install)"
    exit 1
  fi
  say "bench: installing: $command"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${packages[@]}"
}

# The working tree as the package build sees it: tracked and untracked
# files, ignored ones (build trees) left out.
copy_source_tree() {
  local tree=$1
  rm -rf "$tree"
  mkdir -p "$tree"
  git -C "$REPO" ls-files -z --cached --others --exclude-standard |
    (cd "$REPO" && tar --null --ignore-failed-read -T - -cf - 2>/dev/null) | tar -xf - -C "$tree"
}

build_package_binary() {
  local build=$1
  copy_source_tree "$build/source"
  rm -rf "$build"/*.deb "$build"/*.ddeb "$build"/*.buildinfo "$build"/*.changes "$build/package"
  say "bench: building the package (dpkg-buildpackage, nocheck; log in $OUT/build.log)"
  (cd "$build/source" && DEB_BUILD_OPTIONS="nocheck parallel=6" \
    dpkg-buildpackage -b -uc -us -Pnocheck) >"$OUT/build.log" 2>&1 ||
    die "the package build failed, see $OUT/build.log"
  local debs=("$build"/vethdiag_*.deb)
  local deb=${debs[0]}
  dpkg-deb -x "$deb" "$build/package"
  BIN=$build/package/usr/bin/vethdiag
  BIN_ORIGIN="the package's ($(basename "$deb"), built by dpkg-buildpackage)"
}

build_binaries() {
  local build=$1
  mkdir -p "$build"
  if [[ -n ${VETHDIAG_BIN:-} ]]; then
    BIN=$(readlink -f "$VETHDIAG_BIN")
    BIN_ORIGIN="VETHDIAG_BIN, not the package's build"
  else
    build_package_binary "$build"
  fi
  [[ -x $BIN ]] || die "no vethdiag binary at $BIN"
  local tool
  for tool in measure stats; do
    g++ -std=c++20 -O2 -Wall -Wextra -Werror -o "$build/bench-$tool" "$BENCH/$tool.cc"
  done
  MEASURE=$build/bench-measure STATS=$build/bench-stats FLOOR=$build/bench-floor
  # The floor with the package's flags: what dpkg-buildflags gives
  # debian/rules, whose DEB_BUILD_MAINT_OPTIONS it reads.
  local options kind words flags=()
  options=$(sed -n 's/^export DEB_BUILD_MAINT_OPTIONS = //p' "$REPO/debian/rules")
  for kind in CPPFLAGS CFLAGS LDFLAGS; do
    read -ra words < <(DEB_BUILD_MAINT_OPTIONS=$options dpkg-buildflags --get "$kind")
    flags+=("${words[@]}")
  done
  gcc -std=c11 -Wall -Wextra -Werror "${flags[@]}" -o "$FLOOR" "$BENCH/floor.c"
}

# The shared libraries the binary names, comma-separated.
needed_libraries() {
  readelf -d "$1" | sed -n 's/.*Shared library: \[\(.*\)\]/\1/p' | paste -sd, -
}

# shared (libstdc++ loaded), static (linked in: its terminate handler's
# text is in the binary) or none (the program's own few pieces).
cxx_runtime_linkage() {
  if [[ $(needed_libraries "$1") == *libstdc++* ]]; then
    echo shared
  elif grep -qa 'terminate called' "$1"; then
    echo static
  else
    echo none
  fi
}

load_average() { cut -d' ' -f1-3 /proc/loadavg; }

# Prints the load average, warning when it is above the number of CPUs.
report_load() {
  local when=$1 load
  load=$(load_average)
  say "bench: load average at $when: $load ($(nproc) CPUs)"
  if awk -v l="${load%% *}" -v c="$(nproc)" 'BEGIN {exit !(l > c)}'; then
    say "bench: WARNING: the load average is above the number of CPUs; expect many flagged rounds"
  fi
}

# The last commit that changed the program's own sources or its package:
# what the measured binary is built from, whatever the benchmark's commits.
program_commit() {
  git -C "$REPO" log -1 --format=%h -- src debian 2>/dev/null || echo unknown
}

record_run() {
  local dirty=""
  [[ -z $(git -C "$REPO" status --porcelain -- src debian 2>/dev/null) ]] || dirty=yes
  {
    echo "date=$(date -u '+%Y-%m-%d %H:%M UTC')"
    echo "stamp=$(date -u '+%Y%m%d-%H%M')"
    echo "commit=$(program_commit)"
    echo "head=$(git -C "$REPO" rev-parse --short HEAD 2>/dev/null || echo unknown)"
    echo "uncommitted=${dirty:-no}"
    echo "mode=$MODE"
    echo "sizes=${SIZES// /,}"
    echo "binary=$BIN_ORIGIN"
    echo "cxx_runtime=$(cxx_runtime_linkage "$BIN")"
    echo "needed=$(needed_libraries "$BIN")"
    echo "nproc=$(nproc)"
    echo "cpu=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)"
    echo "kernel=$(uname -srm)"
    echo "iproute2=$(ip -V | sed 's/.*iproute2-//; s/[, ].*//')"
    echo "load_start=$(load_average)"
  } >"$OUT/summary.txt"
}

# Rounds against the floor for a world of N namespaces.
rounds_for() {
  local pair
  for pair in $ROUNDS; do
    [[ ${pair%%:*} == "$1" ]] && echo "${pair#*:}" && return
  done
  echo 31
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
    say "bench: world with $n namespaces: $(rounds_for "$n") rounds against the floor," \
      "$IPROUTE2_ROUNDS against iproute2 (load $(load_average))"
    unshare --net --mount --propagation private -- \
      bash "$SELF" --world "$n" "$(rounds_for "$n")" "$OUT" "$BIN" "$MEASURE" "$FLOOR"
  done
}

# ------------------------------------------------------------- inside a world

# A tmpfs over /run, with /var/run/netns in it, in this private mount
# namespace only.
# shellcheck source=../scripts/private-netns-dir.sh
source "$REPO/scripts/private-netns-dir.sh"

# The first three bytes of pair K's /24.
subnet() { echo "10.$(($1 >> 8)).$(($1 & 255))"; }

build_world() {
  local n=$1 batch=$2 k
  {
    echo "link set lo up"
    for ((k = 1; k <= n; k++)); do
      echo "netns add ns$k"
      echo "link add v$k type veth peer name p$k netns ns$k"
      echo "addr add $(subnet "$k").1/24 dev v$k"
      echo "link set v$k up"
    done
  } >"$batch"
  ip -batch "$batch"
  for ((k = 1; k <= n; k++)); do
    printf '%s\n' "addr add $(subnet "$k").2/24 dev p$k" "link set p$k up" \
      "route add default via $(subnet "$k").1" | ip -n "ns$k" -batch -
  done
}

# The administrator's way, written out command by command so that the loop
# itself costs nothing measurable; one bash process runs it all.
write_iproute2_script() {
  local script=$1 ns
  shopt -s nullglob
  {
    echo "ip -d link"
    echo "ip -4 addr"
    echo "ip -4 route"
    for ns in /var/run/netns/*; do
      ns=${ns##*/}
      echo "ip -n $ns -d link"
      echo "ip -n $ns -4 addr"
      echo "ip -n $ns -4 route"
    done
  } >"$script"
}

clean_env() { env -i PATH="$CLEAN_PATH" "$@"; }

# The report once, to keep and to count the peers it found.
keep_report() {
  local n=$1 found
  clean_env "$BIN" >"$OUT/report-$n.txt" || true
  found=$(grep -c 'Peer in namespace:' "$OUT/report-$n.txt" || true)
  echo "$found" >"$OUT/raw/$n-peers.txt"
  ((found == n)) || say "bench: WARNING: report found $found of $n peers"
}

# The floor is timed only in a world where it passes its check.
measure_floor() {
  local n=$1 rounds=$2
  if bash "$BENCH/floor-check.sh" "$BIN" "$FLOOR" "$OUT" "$n"; then
    clean_env "$MEASURE" "$rounds" "$OUT/raw/$n-floor.txt" "$BIN" -- "$FLOOR"
  else
    say "bench: WARNING: the floor differs from the report at N=$n; not timed"
  fi
}

# The instructions one report and one floor execute in user space, counted
# by callgrind: the same on a busy machine as on a quiet one.
count_instructions() {
  local n=$1 program counts=()
  for program in "$BIN" "$FLOOR"; do
    clean_env valgrind --tool=callgrind --callgrind-out-file=/dev/null "$program" >/dev/null \
      2>"$OUT/raw/$n-callgrind.log" || true
    counts+=("$(sed -n 's/.*Collected : //p' "$OUT/raw/$n-callgrind.log")")
  done
  echo "ir_report=${counts[0]} ir_floor=${counts[1]}" >"$OUT/raw/$n-instructions.txt"
}

measure_iproute2() {
  local n=$1 script=$OUT/raw/$1-iproute2.sh
  write_iproute2_script "$script"
  clean_env "$MEASURE" "$IPROUTE2_ROUNDS" "$OUT/raw/$n-iproute2.txt" bash "$script" -- "$BIN" \
    2>>"$OUT/raw/$n-iproute2.stderr"
}

world() {
  local n=$1 rounds=$2
  OUT=$3 BIN=$4 MEASURE=$5 FLOOR=$6
  private_netns_dir bench-netns
  build_world "$n" "$OUT/raw/$n-world.batch"
  keep_report "$n"
  clean_env strace -c -f -o "$OUT/strace-$n.txt" "$BIN" >/dev/null
  count_instructions "$n"
  measure_floor "$n" "$rounds"
  measure_iproute2 "$n"
  load_average >"$OUT/raw/$n-load-end.txt"
}

# ---------------------------------------------------------------- summary

# "sc_NAME=CALLS" for each system call of strace -c's table, and the total.
system_call_fields() {
  awk '$4 ~ /^[0-9]+$/ && $NF ~ /^[a-z0-9_]+$/ {printf " sc_%s=%s", $NF, $4}' "$1"
}

summary_line() {
  local n=$1 raw=$OUT/raw/$1 check=failed
  grep -q '^system call order: same' "$OUT/floor-$n.txt" 2>/dev/null &&
    grep -q '^output: identical' "$OUT/floor-$n.txt" && check=passed
  printf 'n=%s peers=%s floor_check=%s load_end=%s' "$n" "$(cat "$raw-peers.txt")" "$check" \
    "$(tr ' ' , <"$raw-load-end.txt")"
  system_call_fields "$OUT/strace-$n.txt"
  [[ -s $raw-instructions.txt ]] && printf ' %s' "$(cat "$raw-instructions.txt")"
  [[ -s $raw-floor.txt ]] && printf ' %s' "$("$STATS" "$raw-floor.txt" floor)"
  [[ -s $raw-iproute2.txt ]] && printf ' %s' "$("$STATS" "$raw-iproute2.txt" ip)"
  echo
}

summarise() {
  local n
  for n in $SIZES; do summary_line "$n" >>"$OUT/summary.txt"; done
  echo "load_end=$(load_average)" >>"$OUT/summary.txt"
  awk -v section=table -f "$BENCH/figures.awk" "$OUT/summary.txt" >"$OUT/table.md"
  awk -v section=plot -f "$BENCH/figures.awk" "$OUT/summary.txt" >"$OUT/wall.dat"
  ! find "$OUT/raw" -name '*-iproute2.stderr' -size +0 | grep -q . ||
    say "bench: WARNING: the iproute2 way wrote errors, see $OUT/raw/*-iproute2.stderr"
}

# "LOW:HIGH" padding the range of the given columns of wall.dat by a factor
# on either side, so that one point or one value still makes a range.
data_range() {
  awk -v columns="$1" -v pad="$2" '
    BEGIN {split(columns, c, ",")}
    {for (i in c) if ($c[i] != "?") {v = $c[i] + 0; if (!n++ || v < lo) lo = v; if (v > hi) hi = v}}
    END {printf "%g:%g\n", lo / pad, hi * pad}' "$OUT/wall.dat"
}

# Linear axes show where the curves stand; from two N on, a second panel
# with log-log axes shows how each grows (slope 1 for linear cost, slope 2
# for quadratic).
plot() {
  local xr yr panels=1 loglog=""
  xr=$(data_range 1 1.25) yr=$(data_range 2,3,4 1.5)
  if (($(grep -c . "$OUT/wall.dat") >= 2)); then
    panels=2
    loglog=$(printf '%s\n' "set logscale xy" "set yrange [${yr}]" 'set title "log-log"' replot)
  fi
  gnuplot <<EOF_PLOT
set terminal pngcairo size 1200,520 font "sans,10"
set output "$OUT/performance.png"
set multiplot layout 1,${panels} title "Median wall time of one full listing"
set xlabel "N named namespaces (each holding the peer of one of N veths)"
set ylabel "wall time (ms)"
set key top left
set grid
set datafile missing "?"
set xrange [${xr}]
set yrange [0:${yr#*:}]
plot "$OUT/wall.dat" using 1:2 with linespoints lw 2 pt 7 title "vethdiag", \\
     "$OUT/wall.dat" using 1:3 with linespoints lw 2 pt 5 title "iproute2: 3 + 3N ip commands", \\
     "$OUT/wall.dat" using 1:4 with linespoints lw 1 pt 6 dt 2 title "floor: the same system calls from C"
${loglog}
unset multiplot
EOF_PLOT
}

usage() {
  cat <<'USAGE'
Benchmark of vethdiag against its floor and against gathering the same
information with iproute2.

  bench/run.sh [--quick] [--install] [--keep-build] [BUILD_DIR]   (as root)
  bench/run.sh --plot OUT
  bench/run.sh --help

--quick    SIZES=10, 21 rounds against the floor and 3 against iproute2:
           a check that the benchmark works. It prints the figures but no
           verdicts on the targets, and draws no plot without gnuplot.
           It took 69 s on this project's test machine (15 CPUs, load
           average 25), most of it the package build; the run ends by
           saying how long it took.
--install  install the missing tools with apt-get --no-install-recommends;
           without it a missing tool is named, with the command that
           installs it, and the run stops (exit 1).
--keep-build
           keep the default BUILD_DIR after the run and print its path (a
           BUILD_DIR given is always kept).
--plot OUT redraw OUT/performance.png from the data of an earlier run.

The binary under test is the one the Debian package ships: the working
tree (tracked and untracked files, not ignored ones) is copied to
BUILD_DIR/source (default BUILD_DIR: a new directory of each run,
${TMPDIR:-/tmp}/vethdiag-bench-build.XXXXXX from mktemp -d, so that two
runs at once do not meet), built there with dpkg-buildpackage (nocheck)
and the binary taken out of the .deb. VETHDIAG_BIN=PATH measures that
binary instead. Which one was measured, and the libraries it needs, is
printed and recorded.

For each N in $SIZES a throwaway world: a fresh network namespace and a
private mount namespace (unshare --net --mount) with a tmpfs over /run,
holding N named namespaces ns1..nsN in /var/run/netns (N = 0: start-up
and the starting namespace alone). Namespace nsK holds
pK, the peer of veth vK of the starting namespace, with .2 of its own /24
(10.0.K.0/24 for K below 256) and a default route via vK's .1. The host's
namespaces, interfaces, routes and /run/netns are never touched.

In each world, bench/measure.cc runs two programs side by side in rounds,
alternating which runs first, and records wall time, user and system CPU,
peak RSS and page faults of every run (wait4's rusage):
  report / floor     vethdiag against bench/floor.c, a C program that makes
                     the report's system calls in the report's order and
                     writes its bytes with the least user-space work; first
                     bench/floor-check.sh checks that in this world (output
                     byte-identical, system calls the same in count and
                     order), and a world where it fails is not timed
  iproute2 / report  ip -d link; ip -4 addr; ip -4 route; then for every
                     named namespace ip -n NS -d link, -4 addr, -4 route
                     (one bash script, output to /dev/null) against vethdiag
valgrind's callgrind counts the instructions of one report and one floor
in user space, a figure no other work on the machine changes.
bench/stats.cc then gives the median of the per-round ratios with a 95 %
bootstrap interval, and flags the rounds in which either program waited
off the CPU for more than a fifth of its wall time (other work on the
machine holds the kernel's locks); the figures are given over all rounds
and over the unflagged ones. The load average is printed at the start and
the end, with a warning when it is above the number of CPUs.

Output (directory $OUT, default ${TMPDIR:-/tmp}/vethdiag-bench-DATE):
  summary.txt     every figure of the run, key=value (bench/render-doc.sh
                  turns it into docs/performance.md)
  table.md        the full tables and the verdicts (the terminal gets the
                  main columns)
  performance.png median wall time against N, the three programs (with
                  a log-log panel from two N on)
  strace-N.txt    system call counts of one report per N
  floor-N.txt     the floor check of each world
  report-N.txt    the report of each world
  raw/            every round of every pair, the worlds' ip batches
  build.log       the package build

Environment: SIZES (default "0 10 50 100 250"); ROUNDS, rounds against
the floor as N:R pairs (default "0:201 10:201 50:51 100:31 250:31", 31
for an N not named); IPROUTE2_ROUNDS (default 11); OUT; VETHDIAG_BIN.
Needs root, util-linux, iproute2, gcc, g++, strace, valgrind, gnuplot (--quick
plots only where it is installed), and for the package build dpkg-dev,
debhelper and cmake. Not part of CI.
USAGE
}

parse_arguments() {
  while (($#)); do
    case $1 in
      --quick)
        MODE=quick SIZES=10 ROUNDS=10:21 IPROUTE2_ROUNDS=3
        ;;
      --install) INSTALL=yes ;;
      --keep-build) KEEP_BUILD=yes ;;
      -*)
        say "bench: unknown option: $1"
        usage >&2
        exit 2
        ;;
      *)
        [[ -z ${BUILD_DIR:-} ]] || {
          say "bench: one BUILD_DIR only"
          exit 2
        }
        BUILD_DIR=$1
        ;;
    esac
    shift
  done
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
      plot
      return
      ;;
  esac
  parse_arguments "$@"
  export IPROUTE2_ROUNDS
  report_load start
  require_tools
  OUT=${OUT:-${TMPDIR:-/tmp}/vethdiag-bench-$(date +%Y%m%d-%H%M%S)}
  mkdir -p "$OUT/raw"
  OUT=$(readlink -f "$OUT")
  rm -f "$OUT"/raw/*
  # The default build directory is this run's own, so that runs at once do
  # not build over each other; what the run makes there goes with it.
  if [[ -n ${BUILD_DIR:-} ]]; then
    BUILD=$BUILD_DIR
  else
    BUILD=$(mktemp -d "${TMPDIR:-/tmp}/vethdiag-bench-build.XXXXXX")
    [[ $KEEP_BUILD == yes ]] || trap 'rm -rf "$BUILD"' EXIT
  fi
  build_binaries "$BUILD"
  say "bench: measuring $BIN: $BIN_ORIGIN, C++ runtime $(cxx_runtime_linkage "$BIN")" \
    "(needs $(needed_libraries "$BIN"))"
  record_run
  run_worlds
  summarise
  if command -v gnuplot >/dev/null; then
    plot
  else
    say "bench: no gnuplot, so no plot (apt-get install --no-install-recommends gnuplot-nox," \
      "then bench/run.sh --plot $OUT)"
  fi
  awk -v section=terminal -f "$BENCH/figures.awk" "$OUT/summary.txt"
  report_load end
  say "bench: full tables in $OUT/table.md; results in $OUT"
  [[ -n ${BUILD_DIR:-} || $KEEP_BUILD == no ]] || say "bench: the build is kept in $BUILD"
  [[ $MODE == quick ]] ||
    say "bench: bench/render-doc.sh $OUT puts them into docs/performance.md"
  say "bench: took $((SECONDS / 60)) min $((SECONDS % 60)) s"
}

main "$@"
