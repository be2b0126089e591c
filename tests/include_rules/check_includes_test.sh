#!/usr/bin/env bash
# The include check must fail on each breach in the sample tree, at the right line, and on nothing else.
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
output=$("$here/../../scripts/check-includes" "$here/tree")
status=$?
found=$(printf '%s\n' "$output" | cut -d: -f1,2 | sort)
if [[ $status == 0 ]]; then
  echo "the check passed a tree with breaches"
  exit 1
fi
if [[ $found != "$(sort "$here/expected.txt")" ]]; then
  echo "breaches reported:"
  printf '%s\n' "$output"
  echo "expected at:"
  cat "$here/expected.txt"
  exit 1
fi
echo "all $(wc -l <"$here/expected.txt") breaches found, nothing else"
