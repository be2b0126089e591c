#!/usr/bin/env bash
# Minimises (unmaps, as a window manager does) and restores the real window: the program must live on,
# sleep while hidden, and draw again when shown.
binary="$1"
source "$(dirname "$0")/lib.sh"
start_xvfb
start_app
xdotool windowunmap --sync "$window"
sleep 1
kill -0 "$app_pid" 2>/dev/null || fail "the program died when its window was minimised"
before=$(cpu_ticks)
sleep 2
after=$(cpu_ticks)
echo "cpu ticks while minimised: $((after - before))"
[ $((after - before)) -le 20 ] || fail "the program works while minimised"
xdotool windowmap --sync "$window"
colours=0
for _ in $(seq 1 40); do
  sleep 0.25
  import -window root "$work/shot.png"
  colours=$(convert "$work/shot.png" -format '%k' info:)
  [ "$colours" -gt 8 ] && break
done
kill -0 "$app_pid" 2>/dev/null || fail "the program died when its window was restored"
[ "$colours" -gt 8 ] || fail "nothing drawn after the restore"
quit_app
echo "minimised and restored"
