#!/usr/bin/env bash
# The Windows program under Wine at the display scales users have most, on a small laptop's screen
# (1366 x 768): 96 DPI (100 %), 120 (125 %) and 144 (150 %, Wine's LogPixels); and at 120 on a screen large
# enough for the whole window (1920 x 1080). Each run: the window is whole on the screen with room above it
# for its title bar. At 150 % the window has 1.5 pixels for each of its points (the toolbar's first button
# is 1.5 times as large as at 100 %) and its text is rasterised at them, not stretched: the label "New" is
# about 1.5 times as large, with edges as crisp as at 100 % (a stretched label has more grey edge pixels for
# its strokes). At 125 % the window shrunk to fit the small screen draws its text as the whole window on
# the large screen does.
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

wineserver -w
# The dark theme: light text on the button, which the label's box is found by.
wine reg add "$theme_key" /v AppsUseLightTheme /t REG_DWORD /d 0 /f >/dev/null 2>&1

# use_screen W H: the X server from now on, one of that size (Wine's desktop binds to the display it
# started with: the processes of the last one end first).
use_screen() {
  screen_w=$1 screen_h=$2
  export TINDREL_SMOKE_SCREEN=${screen_w}x${screen_h}x24
  wineserver -w
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
    xvfb_pid=""
  fi
  rm -f "$work/display" # or the last server's number would be read as the new one's
  start_xvfb
}

# The window's inner area on the screen: sets win_x win_y win_w win_h, or fails (never keeps an earlier
# run's values).
window_rect() {
  local info
  win_x="" win_y="" win_w="" win_h=""
  info=$(xwininfo -id "$window" 2>&1) || fail "xwininfo could not read the window ($1): $info"
  eval "$(awk '/Absolute upper-left X/ {print "win_x=" $4} /Absolute upper-left Y/ {print "win_y=" $4}
               /^ *Width:/ {print "win_w=" $2} /^ *Height:/ {print "win_h=" $2}' <<<"$info")"
  [ -n "$win_x" ] && [ -n "$win_y" ] && [ -n "$win_w" ] && [ -n "$win_h" ] ||
    fail "xwininfo gave no position and size for the window ($1): $info"
}

# The top-left 45 x 34 points of the window at a scale: the toolbar's first button, "New" (the one widget
# whose place doesn't change with the window's width), on the dark theme's panel.
corner() {
  local shot=$1 scale=$2 out=$3
  local w h
  w=$(awk -v s="$scale" 'BEGIN {printf "%d", 45 * s}')
  h=$(awk -v s="$scale" 'BEGIN {printf "%d", 34 * s}')
  convert "$shot" -crop "${w}x${h}+${win_x}+${win_y}" +repage "$out"
}

# The box ("width height x y", pixels) of the button: its blue on the grey panel.
button_box() { convert "$1" -fx '(b - r) > 0.15' -colorspace Gray -threshold 50% -trim -format '%w %h %X %Y' info:; }

# The box ("width height x y") of the label: its bright text on the button.
label_box() { convert "$1" -colorspace Gray -threshold 60% -trim -format '%w %h %X %Y' info:; }

# The label's grey edge pixels and ink pixels, and the first per thousand of the second ("grey ink
# thousandths"): within the label's box, pixels between a quarter and three quarters of the way from its
# darkest to its brightest, against those beyond. Glyphs rasterised at more pixels have the same thin grey
# rim round larger strokes, so fewer for their ink; a stretched label's rim grows with it, and blurs.
edge_per_ink() {
  local box
  box=$(convert "$1" -colorspace Gray -threshold 60% -trim -format '%wx%h%X%Y' info:)
  convert "$1" -crop "$box" +repage -colorspace Gray -depth 8 txt:- | awk -F'[(),]' '
    NR > 1 { v[NR] = $3 + 0; if (min == "" || v[NR] < min) min = v[NR]; if (v[NR] > max) max = v[NR] }
    END { lo = min + (max - min) / 4; hi = max - (max - min) / 4
          for (i in v) { if (v[i] > lo && v[i] < hi) grey++; else if (v[i] >= hi) ink++ }
          printf "%d %d %d\n", grey, ink, ink ? 1000 * grey / ink : 1000000 }'
}

close_the_windows_way() {
  wine taskkill /im tindrel.exe >/dev/null 2>&1 || true
  for _ in $(seq 1 100); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$app_pid" 2>/dev/null && fail "the program did not end on WM_CLOSE within 10 s ($1)"
  wait "$app_pid" || fail "exit status $? ($1)"
  app_pid=""
}

# run_at DPI SCALE: starts the program at that DPI in a fresh folder and checks its window; sets $label
# and $button (their boxes, "width height x y") and $edges ("grey ink thousandths").
run_at() {
  local dpi=$1 scale=$2
  local name="LogPixels $dpi on ${screen_w}x${screen_h}"
  step="setting LogPixels $dpi"
  set_dpi "$dpi"
  rm -rf "$work/run$dpi"
  mkdir -p "$work/run$dpi"
  cd "$work/run$dpi"
  launcher=wine start_app
  sleep 1
  window_rect "$name"
  local shot="$work/scale$dpi-$screen_w.png" cut="$work/corner$dpi-$screen_w.png"
  import -window root "$shot"
  [ -n "${TINDREL_SMOKE_SHOT_DIR:-}" ] && cp "$shot" "$TINDREL_SMOKE_SHOT_DIR/wine-$dpi-$screen_w.png"
  corner "$shot" "$scale" "$cut"
  label=$(label_box "$cut")
  button=$(button_box "$cut")
  edges=$(edge_per_ink "$cut")
  echo "$name: window ${win_w}x${win_h} at ${win_x},${win_y}; the label New ${label% * *} px" \
    "(at ${label#* * }), its button ${button% * *} px (at ${button#* * }); grey edge, ink pixels: ${edges% *}"
  [ "$win_x" -ge 0 ] && [ $((win_x + win_w)) -le $screen_w ] && [ $((win_y + win_h)) -le $screen_h ] ||
    fail "the window is not whole on the screen at $name"
  # Room for the title bar: about 30 points above the inner area.
  [ "$win_y" -ge "$(awk -v s="$scale" 'BEGIN {printf "%d", 30 * s}')" ] ||
    fail "no room for the title bar above the window at $name (top at $win_y)"
  close_the_windows_way "$name"
  cd "$work"
}

use_screen 1366 768
run_at 96 1
label96=$label button96=$button edges96=$edges window96=$win_w
run_at 144 1.5
label144=$label button144=$button edges144=$edges window144=$win_w
run_at 120 1.25
label120=$label

# 1.5 pixels a point: the button, laid out in points, is 1.5 times as large and as far from the corner
# (to the pixel its edges' rounding allows).
scaled_by() { # BOX100 BOX SCALE: each figure of BOX is SCALE times BOX100's, within a pixel
  local a b i
  read -ra a <<<"$1"
  read -ra b <<<"$2"
  for i in 0 1 2 3; do
    awk -v x="${a[$i]}" -v y="${b[$i]}" -v s="$3" 'BEGIN {d = y - x * s; exit !(d >= -1 && d <= 1)}' || return 1
  done
}
scaled_by "$button96" "$button144" 1.5 ||
  fail "the button at 150 % is ${button144% * *} px at ${button144#* * } against ${button96% * *} px at ${button96#* * } at 100 %: not 1.5 pixels a point"
[ "$window144" -gt "$window96" ] || fail "the window at 150 % is no wider in pixels than at 100 %"
# Text made at the scale: 1.5 times as wide and as tall (a cap height of 9 px is rounded to whole pixels
# by the hinting, hence the wider margin for the height), with less grey at its edges for its ink than at
# 100 %: a label made at 100 % and stretched has as much or more.
ratio_within() { awk -v a="$1" -v b="$2" -v lo="$3" -v hi="$4" 'BEGIN {r = b / a; exit !(r >= lo && r <= hi)}'; }
read -r width96 height96 _ <<<"$label96"
read -r width144 height144 _ <<<"$label144"
ratio_within "$width96" "$width144" 1.4 1.6 ||
  fail "the label at 150 % is $width144 px wide against $width96 px at 100 %: not about 1.5 times"
ratio_within "$height96" "$height144" 1.25 1.75 ||
  fail "the text at 150 % is $height144 px tall against $height96 px at 100 %: not about 1.5 times"
[ "${edges144##* }" -lt $(( ${edges96##* } * 95 / 100 )) ] ||
  fail "the label at 150 % has ${edges144##* } grey edge pixels per thousand ink pixels against ${edges96##* } at 100 %: stretched, not rasterised at the scale"

# The same scale on a screen that holds the whole window: the shrunk window's text is the same.
use_screen 1920 1080
run_at 120 1.25
[ "${label120% * *}" = "${label% * *}" ] ||
  fail "the label at 125 % is ${label120% * *} px on a 1366 x 768 screen against ${label% * *} px on a 1920 x 1080 one"
echo "wine scale: the window fits a 1366 x 768 screen at 100 %, 125 % and 150 %; the label New ${width96}x${height96} px" \
  "and ${width144}x${height144} px, at 125 % $(tr ' ' x <<<"${label120% * *}") px on both screens"
