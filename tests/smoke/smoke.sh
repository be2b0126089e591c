#!/usr/bin/env bash
# Starts the real program under Xvfb, waits for its window, screenshots it, checks the picture isn't
# blank and ends the program with SIGTERM (which SDL turns into a quit).
set -euo pipefail
binary="$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# Let the server pick a free display number: other X servers may run on this machine.
Xvfb -displayfd 3 -screen 0 1400x1080x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 1 100); do [ -s "$work/display" ] && break; sleep 0.1; done
display_number=$(head -n 1 "$work/display")
[ -n "$display_number" ] || { echo "Xvfb did not start"; exit 1; }
trap 'kill $xvfb_pid 2>/dev/null || true; rm -rf "$work"' EXIT
export DISPLAY=":$display_number"
for _ in $(seq 1 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done 2>/dev/null || true
sleep 0.5

LANG=C.UTF-8 "$binary" 2>"$work/stderr.txt" &
app_pid=$!
window=""
for _ in $(seq 1 150); do
  window=$(xdotool search --onlyvisible --name '^Tindrel$' 2>/dev/null | head -n 1 || true)
  [ -n "$window" ] && break
  if ! kill -0 $app_pid 2>/dev/null; then echo "program exited early"; cat "$work/stderr.txt"; exit 1; fi
  sleep 0.1
done
[ -n "$window" ] || { echo "no window appeared"; kill $app_pid; exit 1; }
# The first frame comes after the font atlas is built, which takes a while in a sanitizer build on a busy
# machine: look again until the picture shows something, within a bound.
colours=0
for _ in $(seq 1 120); do
  sleep 0.5
  import -window root "$work/shot.png"
  colours=$(convert "$work/shot.png" -format '%k' info:)
  [ "$colours" -gt 8 ] && break
  kill -0 $app_pid 2>/dev/null || { echo "program exited early"; cat "$work/stderr.txt"; exit 1; }
done
[ -n "${TINDREL_SMOKE_SHOT:-}" ] && cp "$work/shot.png" "$TINDREL_SMOKE_SHOT"
echo "screenshot colours: $colours"
[ "$colours" -gt 8 ] || { echo "screenshot looks blank"; kill $app_pid; exit 1; }
geometry=$(xdotool getwindowgeometry "$window" | awk '/Geometry/ {print $2}')
echo "window geometry: $geometry"
[ "$geometry" = "1280x980" ] || { echo "unexpected window size"; kill $app_pid; exit 1; }

kill -TERM $app_pid
status=0
wait $app_pid || status=$?
echo "exit status: $status"
[ $status -eq 0 ] || { cat "$work/stderr.txt"; exit 1; }
