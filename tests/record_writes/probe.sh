#!/usr/bin/env bash
# The records (the reference session, the croquis timer, the shown reference) are written only by their
# operations, and the compiler holds it: probe.cpp is compiled once, and each of its form_N functions but
# form_0 (which only reads) must raise an error on one of its own lines, while form_0 raises none.
# What the compiler can't see: the tests' door into the session is named in the program only where the
# session lets it in.
set -uo pipefail
cmake=$1
build=$2
src=$3
probe=$(dirname "$0")/probe.cpp
status=0
while IFS= read -r hit; do
  echo "$hit: the tests' door into the session, used by the program"
  status=1
done < <(grep -rn 'ReferenceSessionTestHook' "$src" | grep -v '^[^:]*reference/reference_session\.h:')

out=$("$cmake" --build "$build" --target record_probe 2>&1)
# Lines of probe.cpp the compiler blamed: its own errors, and the probe line a library template's error
# was required from.
blamed=$(grep -oE 'record_writes/probe\.cpp:[0-9]+:[0-9]+: +(error|required from here)' <<<"$out" |
         cut -d: -f2 | sort -un)
if [[ -z $blamed ]]; then
  echo "the probe raised no error on any of its lines:"
  printf '%s\n' "$out" | tail -40
  exit 1
fi
# Each form's lines run from its "void form_N(" to the line before the next form (or the file's end).
mapfile -t starts < <(grep -nE '^void form_[0-9]+\(' "$probe" | cut -d: -f1)
mapfile -t names < <(grep -oE '^void form_[0-9]+' "$probe" | sed 's/void //')
total=$(wc -l <"$probe")
for i in "${!starts[@]}"; do
  first=${starts[$i]}
  last=$total
  if (( i + 1 < ${#starts[@]} )); then last=$(( ${starts[$((i + 1))]} - 1 )); fi
  hits=0
  for line in $blamed; do
    if (( line >= first && line <= last )); then hits=$((hits + 1)); fi
  done
  if [[ ${names[$i]} == form_0 ]]; then
    if (( hits > 0 )); then
      echo "form_0, which only reads the records, raised an error:"
      grep -E "record_writes/probe\.cpp:($(echo $blamed | tr ' ' '|')):" <<<"$out"
      status=1
    fi
  elif (( hits == 0 )); then
    echo "${names[$i]} of the probe built: a record can be written from outside its operations"
    status=1
  fi
done
[[ $status == 0 ]] && echo "only the records' operations write them (${#starts[@]} forms checked)"
exit $status
