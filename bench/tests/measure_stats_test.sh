#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The paired runner keeps each program's columns in place whichever ran
# first, and the summary forms its medians, ratios, intervals and flags as
# documented.
#
#   measure_stats_test.sh MEASURE STATS
set -euo pipefail

measure=$1 stats=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

expect() {
  local what=$1 line=$2 field
  shift 2
  for field in "$@"; do
    [[ " $line " == *" $field "* ]] && continue
    echo "FAIL: $what: no $field in: $line"
    failures=$((failures + 1))
  done
}

# A exits 0, B exits 3: the status columns must say so in every round.
"$measure" 4 "$work/pairs" true -- sh -c 'exit 3'
expect "rounds alternate" "$(cut -d' ' -f1-2 "$work/pairs" | paste -sd' ')" "1 a 2 b 3 a 4 b"
statuses=$(awk '{print $11, $20}' "$work/pairs" | sort -u)
[[ $statuses == "0 3" ]] || {
  echo "FAIL: status columns moved with the order: $statuses"
  failures=$((failures + 1))
}

# Columns per program: wall user sys maxrss minflt majflt nvcsw nivcsw status.
run() { echo "$1 $2 $3 1000 100 0 1 1 ${4:-0}"; }
{
  echo "1 a $(run 0.020 0.002 0.016) $(run 0.010 0.001 0.008)"
  echo "2 b $(run 0.030 0.004 0.024) $(run 0.010 0.001 0.008)"
  echo "3 a $(run 0.040 0.002 0.0305) $(run 0.020 0.001 0.0155)"
  echo "4 b $(run 0.020 0.004 0.016) $(run 0.010 0.001 0.008 1)"
} >"$work/rounds"
line=$("$stats" "$work/rounds" p)
# Off the CPU in round 3: A 7.5 ms of 40, B 3.5 ms of 20, both under a
# fifth; no round is flagged until A waits 9 ms.
expect "summary" "$line" p_rounds=4 p_flagged=0 p_failed=1 p_a_wall=25.000 p_b_wall=10.000 \
  p_wall=2.0000 p_user=3.0000 p_clean_rounds=4
sed -i '3s/0.040 0.002 0.0305/0.040 0.002 0.029/' "$work/rounds"
line=$("$stats" "$work/rounds" p)
expect "flagged" "$line" p_flagged=1 p_clean_rounds=3 p_clean_wall=2.0000 p_clean_wall_lo=2.0000 \
  p_clean_wall_hi=3.0000 p_a_rss=1000

# A divisor of zero gives "-", not a number.
echo "1 a $(run 0.010 0 0.009) $(run 0.010 0 0.009)" >"$work/zero"
expect "no user time" "$("$stats" "$work/zero" z)" z_user=- z_wall=1.0000

exit $((failures > 0))
