#!/usr/bin/env bash
# Starts the real program under Xvfb, waits for its window, screenshots it, checks the picture isn't
# blank and ends the program with SIGTERM (which SDL turns into a quit).
binary="$1"
source "$(dirname "$0")/lib.sh"
# ctest allows 150 s; the waits add up to 20 + 90 + 10 s.
give_up_after 140
start_xvfb
start_app 90
[ -n "${TINDREL_SMOKE_SHOT:-}" ] && cp "$work/shot.png" "$TINDREL_SMOKE_SHOT"
geometry=$(xdotool getwindowgeometry "$window" | awk '/Geometry/ {print $2}')
echo "window geometry: $geometry"
[ "$geometry" = "1280x980" ] || fail "unexpected window size"
quit_app
echo "window shown at its size, drawn, and ended cleanly"
