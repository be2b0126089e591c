#!/usr/bin/env bash
# The Windows program under Wine on a small laptop's screen (1366 x 768) at the two display scales users
# have most: 96 DPI (100 %) and 144 DPI (150 %, Wine's LogPixels). Each run: the window is whole on the
# screen with room above it for its title bar; at 150 % it has 1.5 pixels for each of its points and its
# text is 1.5 times as tall as at 100 % (rasterised at the scale, not a stretched bitmap).
# Needs WINEPREFIX (scripts/test-windows sets it up). TINDREL_SMOKE_SHOT_DIR, when set, receives the
# screenshots.
binary=$(readlink -f "$1")
source "$(dirname "$0")/lib.sh"
: "${WINEPREFIX:?set WINEPREFIX}"
export WINEDEBUG=-all
dpi_key='HKCU\Control Panel\Desktop'
# Wine takes the scale at a process's start; wineserver -w lets the processes of the last setting end.
set_dpi() {
  wineserver -w
  wine reg add "$dpi_key" /v LogPixels /t REG_DWORD /d "$1" /f >/dev/null 2>&1
  wineserver -w
}
trap 'set_dpi 96; cleanup' EXIT

screen_w=1366 screen_h=768
export TINDREL_SMOKE_SCREEN=${screen_w}x${screen_h}x24
wineserver -w
start_xvfb

# The window's inner area on the screen: sets win_x win_y win_w win_h.
window_rect() {
  eval "$(xwininfo -id "$window" | awk '/Absolute upper-left X/ {print "win_x=" $4} /Absolute upper-left Y/ {print "win_y=" $4}
                                        /^ *Width:/ {print "win_w=" $2} /^ *Height:/ {print "win_h=" $2}')"
}

# The height in pixels of the text "Pressure: fixed size" under the toolbar's first row (points 4..130
# across and 34..58 down the window, a strip holding that text alone on the panel), at the scale $1.
text_height() {
  local shot=$1 scale=$2
  local x y w h
  x=$(awk -v s="$scale" -v o="$win_x" 'BEGIN {printf "%d", o + 4 * s}')
  y=$(awk -v s="$scale" -v o="$win_y" 'BEGIN {printf "%d", o + 34 * s}')
  w=$(awk -v s="$scale" 'BEGIN {printf "%d", 126 * s}')
  h=$(awk -v s="$scale" 'BEGIN {printf "%d", 24 * s}')
  convert "$shot" -crop "${w}x${h}+${x}+${y}" +repage -fuzz 25% -trim -format '%h' info:
}

close_the_windows_way() {
  wine taskkill /im tindrel.exe >/dev/null 2>&1 || true
  for _ in $(seq 1 100); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$app_pid" 2>/dev/null && fail "the program did not end on WM_CLOSE within 10 s ($1)"
  wait "$app_pid" || fail "exit status $? ($1)"
  app_pid=""
}

# run_at DPI SCALE: starts the program at that DPI in a fresh folder and checks its window; sets $height.
run_at() {
  local dpi=$1 scale=$2
  step="setting LogPixels $dpi"
  set_dpi "$dpi"
  rm -rf "$work/run$dpi"
  mkdir -p "$work/run$dpi"
  cd "$work/run$dpi"
  launcher=wine start_app
  sleep 1
  window_rect
  import -window root "$work/scale$dpi.png"
  [ -n "${TINDREL_SMOKE_SHOT_DIR:-}" ] && cp "$work/scale$dpi.png" "$TINDREL_SMOKE_SHOT_DIR/wine-$dpi.png"
  height=$(text_height "$work/scale$dpi.png" "$scale")
  echo "LogPixels $dpi: window ${win_w}x${win_h} at ${win_x},${win_y}; text height $height px"
  [ "$win_x" -ge 0 ] && [ $((win_x + win_w)) -le $screen_w ] && [ $((win_y + win_h)) -le $screen_h ] ||
    fail "the window is not whole on the screen at LogPixels $dpi"
  # Room for the title bar: about 30 points above the inner area.
  [ "$win_y" -ge "$(awk -v s="$scale" 'BEGIN {printf "%d", 30 * s}')" ] ||
    fail "no room for the title bar above the window at LogPixels $dpi (top at $win_y)"
  close_the_windows_way "LogPixels $dpi"
  cd "$work"
}

run_at 96 1
height96=$height width96=$win_w
run_at 144 1.5
height144=$height width144=$win_w
# The window holds the same layout in points: its pixels grow with the scale, bounded by the screen.
awk -v a="$height96" -v b="$height144" 'BEGIN {r = b / a; exit !(r >= 1.35 && r <= 1.65)}' ||
  fail "the text at 150 % is $height144 px tall against $height96 px at 100 %: not about 1.5 times"
[ "$width144" -gt "$width96" ] || fail "the window at 150 % is no wider in pixels than at 100 %"
echo "wine scale: the window fits a 1366 x 768 screen at 100 % and 150 %, text ${height96} px and ${height144} px"
