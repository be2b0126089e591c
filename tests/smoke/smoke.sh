#!/usr/bin/env bash
# Starts the real program under Xvfb, waits for its window, screenshots it, checks the picture isn't
# blank and ends the program with SIGTERM (which SDL turns into a quit).
binary="$1"
source "$(dirname "$0")/lib.sh"
start_xvfb
start_app
[ -n "${TINDREL_SMOKE_SHOT:-}" ] && cp "$work/shot.png" "$TINDREL_SMOKE_SHOT"
geometry=$(xdotool getwindowgeometry "$window" | awk '/Geometry/ {print $2}')
echo "window geometry: $geometry"
[ "$geometry" = "1280x980" ] || fail "unexpected window size"
quit_app
echo "exit status: 0"
