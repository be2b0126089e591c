#!/usr/bin/env bash
# Without a display the shell can't start: the program says why on standard error and exits 1.
set -uo pipefail
binary="$1"
err=$(env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=x11 "$binary" 2>&1 >/dev/null)
status=$?
echo "status $status, stderr: $err"
[ $status -eq 1 ] || exit 1
[[ "$err" == Error:\ * ]] || exit 1
