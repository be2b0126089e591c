#!/usr/bin/env bash
# The include check must fail on each breach in the sample tree, at the right line, and on nothing else.
# Another check over another sample tree is tried the same way: CHECK TREE EXPECTED.
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
check="${1:-$here/../../scripts/check-includes}"
tree="${2:-$here/tree}"
expected="${3:-$here/expected.txt}"
output=$("$check" "$tree")
status=$?
found=$(printf '%s\n' "$output" | cut -d: -f1,2 | sort)
if [[ $status == 0 ]]; then
  echo "the check passed a tree with breaches"
  exit 1
fi
if [[ $found != "$(sort "$expected")" ]]; then
  echo "breaches reported:"
  printf '%s\n' "$output"
  echo "expected at:"
  cat "$expected"
  exit 1
fi
echo "all $(wc -l <"$expected") breaches found, nothing else"
