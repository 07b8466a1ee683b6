#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Runs every fuzz target of a fuzz build for a bounded time from its committed seed inputs and
# prints how many inputs each executed. New inputs go to a scratch folder in the build, never
# into the committed corpus; a crash leaves its input under <build>/fuzz-artifacts and fails.
#   tests/fuzz/run_fuzzers.sh BUILD_DIR [SECONDS_PER_TARGET]
set -euo pipefail
build=$(cd "$1" && pwd)
seconds=${2:-15}
source_dir=$(cd "$(dirname "$0")" && pwd)
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
# Leaks are findings too; halt on the first report of any sanitizer.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
[ -x /usr/bin/llvm-symbolizer-14 ] && export ASAN_SYMBOLIZER_PATH=/usr/bin/llvm-symbolizer-14
artifacts="$build/fuzz-artifacts"
# What a target makes for itself stays in the build too.
export TMPDIR="$build/fuzz-tmp"
mkdir -p "$artifacts" "$TMPDIR"
status=0
start=$(date +%s)
for folder in "$source_dir"/*/; do
  name=$(basename "$folder")
  target="$build/tests/fuzz/${name}_fuzz"
  [ -x "$target" ] || { echo "fuzz: $target is missing" >&2; exit 1; }
  scratch="$build/fuzz-scratch/$name"
  rm -rf "$scratch"
  mkdir -p "$scratch"
  log="$build/fuzz-$name.log"
  if "$target" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
      -artifact_prefix="$artifacts/$name-" "$scratch" "$folder/corpus" >"$log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    coverage=$(grep -o 'cov: [0-9]*' "$log" | tail -n 1 || true)
    echo "fuzz $name: $runs executions in ${seconds} s ($coverage)"
  else
    echo "fuzz $name: FAILED (log: $log)"
    tail -n 60 "$log"
    status=1
  fi
done
echo "fuzz: all targets in $(( $(date +%s) - start )) s"
exit $status
