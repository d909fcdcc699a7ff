#!/bin/bash
# SPDX-License-Identifier: Apache-2.0
# Checks what one library's include directories let it reach: a header of
# each layer it may use must be found through them, and a header of every
# other layer must not.
#
#   tests/lint/include_layers.sh COMPILER SOURCE_DIR INCLUDE_DIRS MAY_USE MAY_NOT_USE
#
# INCLUDE_DIRS is separated by "|", the layer lists (directories of
# SOURCE_DIR) by ",". Each probe is a file of one #include outside the tree,
# preprocessed with those directories alone.
set -euo pipefail

compiler=$1 source_dir=$2
IFS='|' read -ra dirs <<<"$3"
IFS=',' read -ra may_use <<<"$4"
IFS=',' read -ra may_not_use <<<"${5:-}"

flags=()
for dir in "${dirs[@]}"; do flags+=(-I "$dir"); done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failed=0
# Preprocesses a file that includes the first header of LAYER; its standard
# error is left in $work/err.
probe() {
  local header
  header=$(cd "$source_dir" && ls "$1"/*.h | head -n 1)
  printf '#include "%s"\n' "$header" >"$work/probe.cc"
  "$compiler" -std=c++20 -E -o /dev/null "${flags[@]}" "$work/probe.cc" 2>"$work/err"
}

for layer in "${may_use[@]}"; do
  if ! probe "$layer"; then
    echo "FAILED: $layer/ is not reachable:"
    cat "$work/err"
    failed=1
  fi
done
for layer in "${may_not_use[@]}"; do
  if probe "$layer"; then
    echo "FAILED: $layer/ is reachable"
    failed=1
  elif ! grep -q "$layer/.*No such file" "$work/err"; then
    echo "FAILED: the probe of $layer/ failed for another reason:"
    cat "$work/err"
    failed=1
  fi
done
((failed == 0)) && echo "reaches ${may_use[*]}; not ${may_not_use[*]:-anything else}"
