#!/bin/bash
# SPDX-License-Identifier: Apache-2.0
# Every tracked C++ file is formatted as .clang-format says.
#
#   tests/lint/clang_format.sh SOURCE_DIR
set -euo pipefail
cd "$1"
git ls-files -z '*.cc' '*.h' | xargs -0 clang-format --dry-run -Werror
