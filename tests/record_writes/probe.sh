#!/usr/bin/env bash
# The records (the reference session, the croquis timer, the shown reference) are written only by their
# operations, and the compiler holds it: each form of tests/record_writes/probe.cpp that writes one from
# outside fails to build, for an error on the probe's own line, while the form that only reads builds.
# What the compiler can't see: the tests' door into the session is named in the program only where the
# session lets it in.
set -uo pipefail
cmake=$1
build=$2
forms=$3
src=$4
status=0
while IFS= read -r hit; do
  echo "$hit: the tests' door into the session, used by the program"
  status=1
done < <(grep -rn 'ReferenceSessionTestHook' "$src" | grep -v '^[^:]*reference/reference_session\.h:')
if ! out=$("$cmake" --build "$build" --target record_probe_0 2>&1); then
  echo "the probe that only reads the records did not build:"
  printf '%s\n' "$out"
  exit 1
fi
for ((form = 1; form <= forms; ++form)); do
  if out=$("$cmake" --build "$build" --target "record_probe_$form" 2>&1); then
    echo "form $form of the probe built: a record can be written from outside its operations"
    status=1
  elif ! grep -qE 'record_writes/probe\.cpp:[0-9]+:[0-9]+: +(error|required from here)' <<<"$out"; then
    echo "form $form of the probe failed, but not on its own line:"
    printf '%s\n' "$out"
    status=1
  fi
done
[[ $status == 0 ]] && echo "only the records' operations write them"
exit $status
