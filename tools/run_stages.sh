#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Runs the test stages one after the other, each to its end even when an earlier one failed, and
# closes with one summary: every stage with its result and time, then the total. Exits non-zero
# when any stage failed.
#   tools/run_stages.sh NAME=COMMAND ...
set -u

names=()
results=()
times=()
failed=0
started_all=$(date +%s)
for stage in "$@"; do
  name=${stage%%=*}
  command=${stage#*=}
  echo "==== stage $name: $command"
  started=$(date +%s)
  if bash -c "$command"; then result=passed; else result=FAILED; failed=$((failed + 1)); fi
  names+=("$name")
  results+=("$result")
  times+=($(($(date +%s) - started)))
  echo "==== stage $name: $result"
done

echo
echo "==== Summary of the test stages"
for i in "${!names[@]}"; do
  echo "stage ${names[$i]}: ${results[$i]} in ${times[$i]} s"
done
echo "Total: $((${#names[@]} - failed)) of ${#names[@]} stages passed, $failed failed, in $(($(date +%s) - started_all)) s"
[ "$failed" -eq 0 ]
