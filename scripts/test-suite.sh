#!/bin/bash
# Builds vethdiag with its tests and runs the whole suite. The end-to-end
# tests need root (they build throwaway network namespaces); without it
# they are skipped with the reason, and under CI=true they fail instead.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc)
if (( jobs > 8 )); then jobs=8; fi

cmake -S . -B build/test -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build/test -j "$jobs"
ctest --test-dir build/test --output-on-failure -j "$jobs"
