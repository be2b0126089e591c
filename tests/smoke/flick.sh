#!/usr/bin/env bash
# Draws a quick flick on the real window (press and every motion in one burst) and checks that the line
# is drawn whole: its start, its corner and its middle, not one dot where the burst ended.
binary="$1"
source "$(dirname "$0")/lib.sh"
# ctest allows 150 s; the waits add up to 20 + 90 + 1 + 10 s.
give_up_after 140
start_xvfb
start_app 90
window_origin
# Points on the page, below the Help window: a straight flick and an L.
sx=$((origin_x + 640)); sy=$((origin_y + 400))
xdotool mousemove $sx $sy mousedown 1 mousemove $((sx + 20)) $((sy + 20)) mousemove $((sx + 60)) $((sy + 60)) \
  mousemove $((sx + 100)) $((sy + 100)) mousemove $((sx + 120)) $((sy + 120)) mouseup 1
lx=$((origin_x + 800)); ly=$((origin_y + 300))
xdotool mousemove $lx $ly mousedown 1 mousemove $((lx + 30)) $ly mousemove $((lx + 60)) $ly \
  mousemove $((lx + 60)) $((ly + 30)) mousemove $((lx + 60)) $((ly + 60)) mouseup 1
xdotool mousemove $((origin_x + 10)) $((origin_y + 10))
sleep 0.5
import -window root "$work/shot.png"
[ -n "${TINDREL_SMOKE_SHOT:-}" ] && cp "$work/shot.png" "$TINDREL_SMOKE_SHOT"
inked() { [ "$(darkest "$work/shot.png" "$1" "$2")" -lt 20000 ] || fail "no ink at $3"; }
blank() { [ "$(darkest "$work/shot.png" "$1" "$2")" -gt 50000 ] || fail "ink where there should be none: $3"; }
inked $sx $sy "the start of the flick"
inked $((sx + 60)) $((sy + 60)) "the middle of the flick"
inked $((sx + 120)) $((sy + 120)) "the end of the flick"
inked $lx $ly "the start of the L"
inked $((lx + 60)) $ly "the corner of the L"
inked $((lx + 60)) $((ly + 45)) "the upright of the L"
blank $((lx + 30)) $((ly + 30)) "inside the L's corner"
quit_app
echo "flick drawn whole"
