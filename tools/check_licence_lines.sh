#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Checks that every tracked source file names its licence in an SPDX line near its top, so that a
# new file cannot ship without one.
#   tools/check_licence_lines.sh [source folder]
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"
missing=()
while IFS= read -r file; do
  head -n 3 "$file" | grep -q 'SPDX-License-Identifier: ' || missing+=("$file")
done < <(git ls-files '*.cpp' '*.h' '*.c' '*.py' '*.sh' '*.cmake.in' 'CMakeLists.txt' '*/CMakeLists.txt' 'Makefile' '.ci/run' 'packaging/scatter.1' 'packaging/scatter.desktop' 'packaging/*.metainfo.xml')
if [ ${#missing[@]} -gt 0 ]; then
  echo "no SPDX licence line in the first three lines of:"
  printf '  %s\n' "${missing[@]}"
  exit 1
fi
echo "every source file names its licence"
