#!/bin/bash
# SPDX-License-Identifier: Apache-2.0
# The checks of .clang-tidy over the program's sources must report nothing.
# The unit tests beside the code are left out: they move from objects and
# set environment variables on purpose.
#
#   tests/lint/clang_tidy.sh SOURCE_DIR BUILD_DIR JOBS
#
# BUILD_DIR holds compile_commands.json (CMAKE_EXPORT_COMPILE_COMMANDS).
set -uo pipefail
cd "$1" || exit 2
git ls-files -z 'src/*.cc' ':!:*_test.cc' |
  xargs -0 run-clang-tidy -p "$2" -quiet -j "$3" >"$2/tidy-report.txt" 2>&1
status=$?
grep -E 'warning:|error:' "$2/tidy-report.txt"
exit "$status"
