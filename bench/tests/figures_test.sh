#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The verdicts on the targets: met only when the whole interval meets the
# target, missed only when the whole interval misses it, judged on the
# unflagged rounds only when there are enough of them, and none at all for
# a --quick run.
#
#   figures_test.sh FIGURES_AWK
set -euo pipefail

figures=$1
failures=0

# A world of N namespaces whose report / floor wall ratio is V [LO, HI] over
# all rounds, and CV [CLO, CHI] over C unflagged ones.
world() {
  local n=$1 v=$2 lo=$3 hi=$4 c=$5 cv=$6 clo=$7 chi=$8
  echo "n=$n peers=$n floor_check=passed floor_rounds=31 floor_flagged=$((31 - c))" \
    "floor_wall=$v floor_wall_lo=$lo floor_wall_hi=$hi floor_clean_rounds=$c" \
    "floor_clean_wall=$cv floor_clean_wall_lo=$clo floor_clean_wall_hi=$chi floor_a_rss=1900" \
    "floor_a_wall=2 floor_b_wall=1 ip_wall=3 ip_wall_lo=0.9 ip_wall_hi=5 ip_rounds=11"
}

verdicts() { printf '%s\n' "$@" | awk -v section=terminal -f "$figures"; }

expect() {
  local what=$1 output=$2 line=$3
  grep -qF -- "$line" <<<"$output" && return
  printf 'FAIL: %s: no line with "%s" in:\n%s\n' "$what" "$line" "$output"
  failures=$((failures + 1))
}

out=$(verdicts mode=full "$(world 10 1.2 1.1 1.3 20 1.02 1.01 1.029)")
expect "interval below the target" "$out" "at most 1.03: met (1.020 [1.010, 1.029], 20 unflagged rounds)"
expect "interval holding 1" "$out" "faster than the iproute2 way: UNDECIDED"
expect "peak RSS above 1.5 MiB" "$out" "report peak RSS at most 1536 KiB: MISSED (1900 KiB"
out=$(verdicts mode=full "$(world 0 1.2 1.1 1.3 20 1.04 1.01 1.049)")
expect "start-up alone" "$out" "N = 0: report / floor wall time at most 1.05: met (1.040 [1.010, 1.049]"

# Instructions are counted exactly: met or missed, never undecided.
out=$(verdicts mode=full "$(world 100 1.2 1.1 1.3 20 1.01 1.00 1.02) ir_report=1300 ir_floor=1000")
expect "instructions at the limit" "$out" \
  "report / floor instructions at most 1.3: met (1.300: 1300 against 1000)"
out=$(verdicts mode=full "$(world 10 1.2 1.1 1.3 20 1.01 1.00 1.02) ir_report=1700 ir_floor=1000")
expect "instructions above the limit" "$out" \
  "report / floor instructions at most 1.6: MISSED by 0.100 (1.700: 1700 against 1000)"
out=$(verdicts mode=full "$(world 100 1.2 1.1 1.3 20 1.01 1.00 1.02) ir_report=1 ir_floor=1" \
  "$(world 250 1.2 1.1 1.3 20 1.01 1.00 1.02)")
expect "instructions not counted in this world" "$out" \
  "N = 250: report / floor instructions at most 1.3: NOT MEASURED"

out=$(verdicts mode=full "$(world 100 1.2 1.1 1.3 20 1.04 1.01 1.05)")
expect "interval holding the target" "$out" "at most 1.02: UNDECIDED (1.040 [1.010, 1.050], 20 unflagged rounds)"
out=$(verdicts mode=full "$(world 100 1.2 1.1 1.3 20 1.04 1.03 1.05)")
expect "interval above the target" "$out" "at most 1.02: MISSED by 0.020 [0.010, 0.030]"
out=$(verdicts mode=full "$(world 250 1.01 1.00 1.03 9 1.5 1.4 1.6)")
expect "too few unflagged rounds" "$out" \
  "at most 1.02: UNDECIDED (1.010 [1.000, 1.030], all 31 rounds: too few unflagged)"
out=$(verdicts mode=full "$(world 50 1.2 1.1 1.3 20 1.04 1.03 1.05)")
[[ $out != *"wall time at most"* ]] || {
  echo "FAIL: a wall-time verdict for N = 50, which has no target: $out"
  failures=$((failures + 1))
}
out=$(verdicts mode=quick "$(world 10 1.2 1.1 1.3 20 1.04 1.01 1.049)")
[[ $out != *met* && $out != *MISSED* ]] || {
  echo "FAIL: verdicts in a --quick run: $out"
  failures=$((failures + 1))
}

exit $((failures > 0))
