#!/usr/bin/env bash
# Minimises (unmaps, as a window manager does) and restores the real window: the program must live on,
# sleep while hidden, and draw again when shown.
binary="$1"
source "$(dirname "$0")/lib.sh"
# ctest allows 150 s; the waits add up to 20 + 90 + 3 + 10 + 10 s.
give_up_after 140
start_xvfb
start_app 90
step="unmapping the window"
xdotool windowunmap --sync "$window"
step="watching the program while minimised"
sleep 1
kill -0 "$app_pid" 2>/dev/null || fail "the program died when its window was minimised"
before=$(cpu_ticks)
sleep 2
after=$(cpu_ticks)
echo "cpu ticks while minimised: $((after - before))"
[ $((after - before)) -le 20 ] || fail "the program works while minimised"
step="mapping the window again"
xdotool windowmap --sync "$window"
wait_for 10 "drawing after the restore" screen_drawn
quit_app
echo "minimised and restored"
