# Shared by the smoke tests that drive the real window: a private Xvfb, the program in a fresh working
# directory, and a few checks on screenshots. Source it with the binary's path in $binary.
set -euo pipefail
work=$(mktemp -d)
xvfb_pid=""
app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work"

fail() { echo "FAIL: $*"; [ -f "$work/stderr.txt" ] && cat "$work/stderr.txt"; exit 1; }

start_xvfb() {
  # Let the server pick a free display number: other X servers may run on this machine.
  Xvfb -displayfd 3 -screen 0 1400x1080x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 1 100); do [ -s "$work/display" ] && break; sleep 0.1; done
  local number
  number=$(head -n 1 "$work/display")
  [ -n "$number" ] || fail "Xvfb did not start"
  export DISPLAY=":$number"
  for _ in $(seq 1 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
}

# Starts the program (through $launcher when set, e.g. wine) and waits until its window shows a drawn
# frame; sets $window.
start_app() {
  LANG=C.UTF-8 ${launcher:-} "$binary" 2>"$work/stderr.txt" &
  app_pid=$!
  window=""
  for _ in $(seq 1 150); do
    window=$(xdotool search --onlyvisible --name '^Tindrel$' 2>/dev/null | head -n 1 || true)
    [ -n "$window" ] && break
    kill -0 "$app_pid" 2>/dev/null || fail "program exited early"
    sleep 0.1
  done
  [ -n "$window" ] || fail "no window appeared"
  local colours=0
  for _ in $(seq 1 120); do
    sleep 0.5
    import -window root "$work/shot.png"
    colours=$(convert "$work/shot.png" -format '%k' info:)
    [ "$colours" -gt 8 ] && break
    kill -0 "$app_pid" 2>/dev/null || fail "program exited early"
  done
  [ "$colours" -gt 8 ] || fail "the window stays blank"
  # The renderer may replace the first window it was given: look the window up again now that it drew.
  window=$(xdotool search --onlyvisible --name '^Tindrel$' 2>/dev/null | tail -n 1 || true)
  [ -n "$window" ] || fail "the window went away"
}

# Screen position of a point given in window coordinates.
window_origin() {
  eval "$(xdotool getwindowgeometry --shell "$window")"
  origin_x=$X
  origin_y=$Y
}

# The darkest channel value (0..65535) in a square of 2r+1 pixels around a screen point of a screenshot.
darkest() {
  local shot=$1 x=$2 y=$3 r=${4:-2}
  convert "$shot" -crop "$((2 * r + 1))x$((2 * r + 1))+$((x - r))+$((y - r))" -colorspace Gray -format '%[min]' info: |
    cut -d. -f1
}

# CPU time (clock ticks) the program has used so far.
cpu_ticks() { awk '{print $14 + $15}' "/proc/$app_pid/stat"; }

quit_app() {
  kill -TERM "$app_pid"
  local status=0
  wait "$app_pid" || status=$?
  app_pid=""
  [ $status -eq 0 ] || fail "exit status $status"
}
