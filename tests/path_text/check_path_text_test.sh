#!/usr/bin/env bash
# The path-text check must fail on each breach in the sample tree (the lines marked "// breach"), and on
# nothing else: not the helpers' own file, not paths built from literals, wide text or other paths.
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Commands as the build writes them with precompiled headers: GCC's -include of a header whose .gch clang
# can't read; the check reads each file without it.
mkdir -p "$work/pch"
echo '#include <string>' >"$work/pch/cmake_pch.hxx"
echo 'not a precompiled header' >"$work/pch/cmake_pch.hxx.gch"
{
  echo "["
  first=1
  for file in "$here/tree/src/sample.cpp" "$here/tree/src/platform/path_text.cpp"; do
    [[ $first == 1 ]] || echo ","
    first=0
    printf '{\n  "directory": "%s",\n  "command": "c++ -std=c++20 -Winvalid-pch -include %s -c %s -o /dev/null",\n  "file": "%s"\n}\n' \
      "$work" "$work/pch/cmake_pch.hxx" "$file" "$file"
  done
  echo "]"
} >"$work/compile_commands.json"
output=$("$here/../../scripts/check-path-text" "$work" "$here/tree")
status=$?
if [[ $status != 1 ]]; then
  echo "the check ended with status $status on a tree with breaches:"
  printf '%s\n' "$output"
  exit 1
fi
found=$(printf '%s\n' "$output" | grep -E '^src/' | cut -d: -f1,2 | sort -u)
expected=$(grep -n '// breach' "$here/tree/src/sample.cpp" | cut -d: -f1 | sed 's|^|src/sample.cpp:|' | sort -u)
if [[ $found != "$expected" ]]; then
  echo "breaches reported:"
  printf '%s\n' "$output"
  echo "expected at:"
  printf '%s\n' "$expected"
  exit 1
fi

# A clang-query that crashes, or ends with a failure without a word, fails the check: its silence is no
# proof that the tree is clean.
mkdir -p "$work/bin"
for way in 'kill -SEGV $$' 'exit 1'; do
  printf '#!/bin/sh\n%s\n' "$way" >"$work/bin/clang-query"
  chmod +x "$work/bin/clang-query"
  output=$(PATH="$work/bin:$PATH" "$here/../../scripts/check-path-text" "$work" "$here/tree")
  status=$?
  if [[ $status != 2 ]]; then
    echo "with a clang-query that does '$way', the check ended with status $status:"
    printf '%s\n' "$output"
    exit 1
  fi
done
echo "all $(printf '%s\n' "$expected" | wc -l) breaches found, nothing else; a failing clang-query fails the check"
