#!/usr/bin/env bash
# A kernel that includes the AppState record or the toolkit does not compile. Each probe is built as a
# kernel is (CMakeLists.txt): the two that reach upwards must fail for want of the toolkit's header, and
# one that includes kernels must build, so a failure means the layer and not a broken probe.
set -uo pipefail
cmake=$1
build=$2
if ! out=$("$cmake" --build "$build" --target kernel_probe_kernel 2>&1); then
  echo "a probe that includes only kernels did not build:"
  printf '%s\n' "$out"
  exit 1
fi
for probe in app_state imgui; do
  if out=$("$cmake" --build "$build" --target "kernel_probe_$probe" 2>&1); then
    echo "kernel_probe_$probe built: a kernel can reach the toolkit"
    exit 1
  fi
  if ! grep -q 'imgui\.h' <<<"$out"; then
    echo "kernel_probe_$probe failed, but not for the toolkit's header:"
    printf '%s\n' "$out"
    exit 1
  fi
done
echo "kernels compile on their own and can't include the AppState record or the toolkit"
