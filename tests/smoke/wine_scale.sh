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
theme_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Themes\Personalize'
trap 'set_dpi 96; wine reg delete "$theme_key" /v AppsUseLightTheme /f >/dev/null 2>&1 || true; cleanup' EXIT

# The Japanese face where Windows keeps it, as on the machines the program is for (and as wine_smoke.sh has it).
fonts="$WINEPREFIX/drive_c/windows/Fonts"
noto=/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc
mkdir -p "$fonts"
cmp -s "$noto" "$fonts/YuGothR.ttc" || cp "$noto" "$fonts/YuGothR.ttc"

screen_w=1366 screen_h=768
export TINDREL_SMOKE_SCREEN=${screen_w}x${screen_h}x24
wineserver -w
# The dark theme: light text on the panels, which text_height counts.
wine reg add "$theme_key" /v AppsUseLightTheme /t REG_DWORD /d 0 /f >/dev/null 2>&1
start_xvfb

# The window's inner area on the screen: sets win_x win_y win_w win_h.
window_rect() {
  eval "$(xwininfo -id "$window" | awk '/Absolute upper-left X/ {print "win_x=" $4} /Absolute upper-left Y/ {print "win_y=" $4}
                                        /^ *Width:/ {print "win_w=" $2} /^ *Height:/ {print "win_h=" $2}')"
}

# The size in pixels ("width height") of the label "New" of the toolbar's first button (the one widget
# whose place doesn't change with the window's width): its bright text in the top-left 45 x 34 points of
# the window, on the dark theme's panel and button.
label_size() {
  local shot=$1 scale=$2
  local w h
  w=$(awk -v s="$scale" 'BEGIN {printf "%d", 45 * s}')
  h=$(awk -v s="$scale" 'BEGIN {printf "%d", 34 * s}')
  convert "$shot" -crop "${w}x${h}+${win_x}+${win_y}" +repage -colorspace Gray -threshold 60% -trim \
    -format '%w %h' info:
}

close_the_windows_way() {
  wine taskkill /im tindrel.exe >/dev/null 2>&1 || true
  for _ in $(seq 1 100); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$app_pid" 2>/dev/null && fail "the program did not end on WM_CLOSE within 10 s ($1)"
  wait "$app_pid" || fail "exit status $? ($1)"
  app_pid=""
}

# run_at DPI SCALE: starts the program at that DPI in a fresh folder and checks its window; sets $width
# and $height, the label's size.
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
  read -r width height <<<"$(label_size "$work/scale$dpi.png" "$scale")"
  echo "LogPixels $dpi: window ${win_w}x${win_h} at ${win_x},${win_y}; the label New ${width}x${height} px"
  [ "$win_x" -ge 0 ] && [ $((win_x + win_w)) -le $screen_w ] && [ $((win_y + win_h)) -le $screen_h ] ||
    fail "the window is not whole on the screen at LogPixels $dpi"
  # Room for the title bar: about 30 points above the inner area.
  [ "$win_y" -ge "$(awk -v s="$scale" 'BEGIN {printf "%d", 30 * s}')" ] ||
    fail "no room for the title bar above the window at LogPixels $dpi (top at $win_y)"
  close_the_windows_way "LogPixels $dpi"
  cd "$work"
}

run_at 96 1
width96=$width height96=$height window96=$win_w
run_at 144 1.5
width144=$width height144=$height window144=$win_w
# Text made at the scale: 1.5 times as wide and as tall (a cap height of 9 px is rounded to whole pixels
# by the hinting, hence the wider margin for the height).
ratio_within() { awk -v a="$1" -v b="$2" -v lo="$3" -v hi="$4" 'BEGIN {r = b / a; exit !(r >= lo && r <= hi)}'; }
ratio_within "$width96" "$width144" 1.4 1.6 ||
  fail "the label at 150 % is $width144 px wide against $width96 px at 100 %: not about 1.5 times"
ratio_within "$height96" "$height144" 1.25 1.75 ||
  fail "the text at 150 % is $height144 px tall against $height96 px at 100 %: not about 1.5 times"
[ "$window144" -gt "$window96" ] || fail "the window at 150 % is no wider in pixels than at 100 %"
echo "wine scale: the window fits a 1366 x 768 screen at 100 % and 150 %; the label New ${width96}x${height96} px" \
  "and ${width144}x${height144} px"
