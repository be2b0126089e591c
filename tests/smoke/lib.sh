# Shared by the smoke tests that drive the real window: a private Xvfb, the program in a fresh working
# directory, and a few checks on screenshots. Source it with the binary's path in $binary.
#
# Every wait is bounded in seconds (wait_for), and give_up_after sets a watchdog for the whole script, so a
# test says what it was waiting for before ctest's timeout ends it without a word: keep each script's
# give_up_after below its TIMEOUT in CMakeLists.txt.
#
# TINDREL_SMOKE_FONT_PATH, when set, is the X server's core font path (Xvfb -fp), e.g. "built-ins" for a
# server without core fonts, or a folder of Type1 fonts with its fonts.dir for one with them.
set -euo pipefail
work=$(mktemp -d)
xvfb_pid=""
app_pid=""
watchdog_pid=""
step="starting"
cleanup() {
  [ -n "$watchdog_pid" ] && kill "$watchdog_pid" 2>/dev/null || true
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work"

# A script may define on_fail to show more of what happened (a log of its stand-in programs, say).
fail() {
  echo "FAIL: $*"
  [ -f "$work/stderr.txt" ] && tr -d '\a' <"$work/stderr.txt" | tail -n 20
  if declare -F on_fail >/dev/null; then on_fail || true; fi
  exit 1
}

# The whole script gets this many seconds; then it fails, naming the step it was at.
give_up_after() {
  local seconds=$1
  trap 'fail "still $step after the '"$seconds"' s this test allows itself"' USR1
  # The sleep is ended with the watchdog, and neither holds ctest's output pipe open.
  ( trap 'kill $sleeper 2>/dev/null; exit 0' TERM
    sleep "$seconds" & sleeper=$!
    wait $sleeper && kill -USR1 $$ ) >/dev/null 2>&1 &
  watchdog_pid=$!
}

# wait_for SECONDS WHAT COMMAND...: runs COMMAND every 0.2 s until it succeeds; fails with "WHAT" when it
# has not within SECONDS. WHAT names the awaited thing ("the window"), so a failure reads "no ...".
wait_for() {
  local seconds=$1 what=$2
  shift 2
  step="waiting for $what"
  local end=$(( ${EPOCHREALTIME/./} + seconds * 1000000 ))
  until "$@"; do
    [ "${EPOCHREALTIME/./}" -lt $end ] || fail "no $what within $seconds s"
    sleep 0.2
  done
}

# Fails at once when the program is gone; for use inside wait_for conditions.
app_alive() { kill -0 "$app_pid" 2>/dev/null || fail "the program exited early ($step)"; }

start_xvfb() {
  local fonts=()
  [ -n "${TINDREL_SMOKE_FONT_PATH:-}" ] && fonts=(-fp "$TINDREL_SMOKE_FONT_PATH")
  # Let the server pick a free display number: other X servers may run on this machine. -noreset: by
  # default the server resets when its last client leaves, and a client that connects while it does (the
  # program, just after xdpyinfo below has left) is dropped: SDL then found no X server and fell back to
  # drawing nowhere.
  Xvfb -displayfd 3 -screen 0 "${TINDREL_SMOKE_SCREEN:-1400x1080x24}" -noreset -nolisten tcp "${fonts[@]}" \
    3>"$work/display" >/dev/null 2>&1 &
  xvfb_pid=$!
  wait_for 10 "display number from Xvfb" test -s "$work/display"
  export DISPLAY=":$(head -n 1 "$work/display")"
  wait_for 10 "answer from Xvfb" eval 'xdpyinfo >/dev/null 2>&1'
}

find_window() {
  app_alive
  window=$(xdotool search --onlyvisible --name '^Tindrel$' 2>/dev/null | head -n 1 || true)
  [ -n "$window" ]
}
screen_drawn() {
  app_alive
  import -window root "$work/shot.png"
  [ "$(convert "$work/shot.png" -format '%k' info:)" -gt 8 ]
}

# Starts the program (through $launcher when set, e.g. wine) and waits until its window shows a drawn
# frame; sets $window. It gets $1 seconds for that (75 by default; the first frame waits for the font atlas).
start_app() {
  local seconds=${1:-75}
  LANG=C.UTF-8 ${launcher:-} "$binary" 2>"$work/stderr.txt" &
  app_pid=$!
  window=""
  local end=$((SECONDS + seconds))
  wait_for "$seconds" "window" find_window
  wait_for $((end - SECONDS > 2 ? end - SECONDS : 2)) "drawn frame in the window" screen_drawn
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

app_ended() { ! kill -0 "$app_pid" 2>/dev/null; }

# Ends the program the way a desktop's quit does (SIGTERM, which SDL turns into a quit) and requires a
# clean exit within 10 s.
quit_app() {
  kill -TERM "$app_pid"
  wait_for 10 "exit after SIGTERM" app_ended
  local status=0
  wait "$app_pid" || status=$?
  app_pid=""
  [ $status -eq 0 ] || fail "exit status $status"
}
