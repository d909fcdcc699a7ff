#!/bin/bash
# SPDX-License-Identifier: Apache-2.0
# Checks that a request body is held to its layout when it compiles: one
# that fits its room without padding builds, one with padding bytes of its
# own or one past the room does not, each refused by its own check.
#
#   tests/lint/request_bodies.sh COMPILER INCLUDE_DIRS
#
# INCLUDE_DIRS (of the exchange's library) is separated by "|".
set -euo pipefail

compiler=$1
IFS='|' read -ra dirs <<<"$2"
flags=()
for dir in "${dirs[@]}"; do flags+=(-I "$dir"); done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Compiles a request with BODY (a type's definition, named Body); its
# diagnostics are left in $work/err.
compile() {
  cat >"$work/probe.cc" <<PROBE
#include "netstate/rtnl/rtnl.h"
$1
vethdiag::RtnlRequest probe() { return {1, 2, 3, Body{}}; }
PROBE
  "$compiler" -std=c++20 -fsyntax-only "${flags[@]}" "$work/probe.cc" 2>"$work/err"
}

failed=0
# BODY is refused with the check whose message is MESSAGE.
refused() {
  if compile "$1"; then
    echo "FAILED: compiled: $1"
    failed=1
  elif ! grep -q "$2" "$work/err"; then
    echo "FAILED: refused otherwise than by \"$2\": $1"
    cat "$work/err"
    failed=1
  fi
}

if ! compile 'struct Body { std::uint32_t fields[12]; };'; then
  echo "FAILED: a body that fits its room does not compile:"
  cat "$work/err"
  failed=1
fi
refused 'struct Body { std::uint8_t family; std::uint32_t index; };' 'no padding bytes of its own'
refused 'struct Body { std::uint32_t fields[13]; };' 'fits its room'
((failed == 0)) && echo "bodies are held to their layout when they compile"
