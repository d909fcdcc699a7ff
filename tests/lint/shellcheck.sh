#!/bin/bash
# SPDX-License-Identifier: Apache-2.0
# Every tracked shell script, by its name (*.sh) or its first line, is
# clean under shellcheck at warning level, with the files it sources.
#
#   tests/lint/shellcheck.sh SOURCE_DIR
set -euo pipefail
cd "$1"
scripts=()
while IFS= read -r -d '' file; do
  if [[ $file == *.sh ]] || head -n 1 "$file" | grep -qE '^#!(/usr)?/bin/(env )?(ba)?sh'; then
    scripts+=("$file")
  fi
done < <(git ls-files -z)
shellcheck --external-sources --source-path=SCRIPTDIR --severity=warning "${scripts[@]}"
