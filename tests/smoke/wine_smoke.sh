#!/usr/bin/env bash
# The Windows program under Wine on Xvfb, on a prefix that looks like a Japanese Windows machine (a Japanese
# face in the font folder as YuGothR.ttc, the first name the program tries). First run, from no settings:
# its window appears and draws, a stroke dragged with xdotool inks the page, the theme follows the registry
# value Windows keeps for it, the settings file is written, and WM_CLOSE ends the program with status 0.
# Second run, in Japanese with a reference folder named 参照 in its settings: the window draws Japanese
# text and the folder's reference, the save dialog offers the default name, and standard error (the pose
# bell) reaches the console of this console program.
# Needs WINEPREFIX (scripts/test-windows sets it up).
binary="$1"
source "$(dirname "$0")/lib.sh"
: "${WINEPREFIX:?set WINEPREFIX}"
export WINEDEBUG=-all
theme_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Themes\Personalize'
set_theme() { wine reg add "$theme_key" /v AppsUseLightTheme /t REG_DWORD /d "$1" /f >/dev/null 2>&1; }
forget_theme() { wine reg delete "$theme_key" /v AppsUseLightTheme /f >/dev/null 2>&1 || true; }
trap 'forget_theme; cleanup' EXIT

# A console program, so a console opened with it receives standard error (Windows CUI, not GUI).
subsystem=$(x86_64-w64-mingw32-objdump -p "$binary" | sed -n 's/^Subsystem[[:space:]]*//p')
echo "subsystem: $subsystem"
[[ $subsystem == *"Windows CUI"* ]] || fail "tindrel.exe is not a console program ($subsystem)"

# The Japanese face where Windows keeps it.
fonts="$WINEPREFIX/drive_c/windows/Fonts"
noto=/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc
mkdir -p "$fonts"
cmp -s "$noto" "$fonts/YuGothR.ttc" || cp "$noto" "$fonts/YuGothR.ttc"

# Wine's desktop process binds to the display it was started with: let any earlier session of this prefix
# (one without a display, such as the test program's) end first.
wineserver -w
start_xvfb
set_theme 1
started=$(date +%s%N)
launcher=wine start_app
echo "first drawn frame after $(( ($(date +%s%N) - started) / 1000000 )) ms"
window_origin

# The grey of the panel background beside the page (0 black .. 65535 white).
panel_grey() {
  import -window root "$work/theme.png"
  darkest "$work/theme.png" $((origin_x + $1)) $((origin_y + $2)) 1
}
probe_x=6; probe_y=120
light=$(panel_grey $probe_x $probe_y)
set_theme 0
xdotool mousemove $((origin_x + 300)) $((origin_y + 300)); sleep 0.3
xdotool mousemove $((origin_x + 310)) $((origin_y + 310)); sleep 0.5
dark=$(panel_grey $probe_x $probe_y)
echo "panel grey: light theme $light, dark theme $dark"
[ "$light" -gt 52000 ] || fail "the light theme is not light ($light)"
[ "$dark" -lt 13000 ] || fail "the dark theme is not dark ($dark)"
set_theme 1

# A stroke on the page, below the Help window.
sx=$((origin_x + 640)); sy=$((origin_y + 400))
xdotool mousemove $sx $sy sleep 0.2 mousedown 1 sleep 0.1 mousemove $((sx + 40)) $((sy + 40)) sleep 0.1 \
  mousemove $((sx + 80)) $((sy + 80)) sleep 0.1 mouseup 1
xdotool mousemove $((origin_x + 10)) $((origin_y + 10))
sleep 0.5
import -window root "$work/stroke.png"
[ -n "${TINDREL_SMOKE_SHOT:-}" ] && cp "$work/stroke.png" "$TINDREL_SMOKE_SHOT"
[ "$(darkest "$work/stroke.png" $((sx + 40)) $((sy + 40)))" -lt 20000 ] || fail "the stroke left no ink"

# The window closed the Windows way (WM_CLOSE, not a kill) ends the program cleanly within 10 s.
close_the_windows_way() { # which run
  wine taskkill /im tindrel.exe >/dev/null 2>&1 || true
  for _ in $(seq 1 100); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$app_pid" 2>/dev/null && fail "the program did not end on WM_CLOSE within 10 s ($1)"
  local status=0
  wait "$app_pid" || status=$?
  app_pid=""
  [ $status -eq 0 ] || fail "exit status $status ($1)"
}
# By then the settings file has been written in the working folder.
close_the_windows_way "first run"
[ -s tindrel_settings.json ] || fail "no settings file"
grep -q '"theme_mode"' tindrel_settings.json || fail "the settings file lacks the theme"
echo "wine smoke: window, theme, stroke and settings file all fine"

# --- The second run: in Japanese, with a reference folder named 参照 (and its Small copies) in the settings.
mkdir -p 参照/Small exports
convert -size 600x800 xc:'#e02020' 参照/a.jpg
convert -size 600x800 xc:'#20c040' 参照/b.jpg
cp 参照/a.jpg 参照/b.jpg 参照/Small/
# The folder as Wine shows it (the host's root is drive Z:), written as JSON text.
folder_text="Z:$(pwd | sed 's|/|\\\\|g')\\\\参照"
# Every field, as the program writes them (it refuses a file that lacks one): Japanese, dark, a 2 s pose
# right away (no interval), two references in order.
cat >tindrel_settings.json <<SETTINGS
{
  "language": "Japanese", "theme_mode": "Dark", "lightweight_mode": false, "help_seen": true,
  "current_tool": "Pen", "active_ink_color": "Black", "red_layer_enabled": false, "blue_layer_enabled": false,
  "brush_size": 2.5, "eraser_size": 18.0, "canvas_reference_overlay_enabled": false,
  "canvas_reference_overlay_alpha": 0.22, "onion_skin_enabled": false, "stroke_smoothing_enabled": true,
  "pen_pressure_enabled": true, "playback_fps": 12.0, "pose_duration_secs": 2, "interval_duration_secs": 0,
  "reference_folder": "$folder_text", "recent_reference_folders": [], "reference_cache_max_dim": 1024,
  "reference_order_mode": "Sequential", "reference_limit": 2, "reference_unlimited": false,
  "favorite_reference_paths": [], "excluded_reference_paths": [], "reference_flip_x": false,
  "reference_rotation_quadrants": 0, "export_jpg_scale_percent": 100, "export_gif_scale_percent": 10,
  "export_format": "Gif", "export_gif_fps": 12, "export_sheet_mode": "AutoWide", "export_sheet_width_px": 1600,
  "export_sheet_resize_basis": "Width"
}
SETTINGS
launcher=wine start_app
window_origin
[ -e tindrel_settings.json.rejected ] && fail "the program refused the settings: $(cat tindrel_settings.json.rejected)"

# The folder reopens at start and its first reference shows in the reference view.
view_x=$((origin_x + 280)); view_y=$((origin_y + 500))
shown=no pixel=""
for _ in $(seq 1 60); do
  import -window root "$work/japanese.png"
  pixel=$(convert "$work/japanese.png" -format "%[fx:int(255*p{$view_x,$view_y}.r)],%[fx:int(255*p{$view_x,$view_y}.g)]" info:)
  IFS=, read -r red green <<<"$pixel"
  if { [ "$red" -gt 180 ] && [ "$green" -lt 80 ]; } || { [ "$green" -gt 150 ] && [ "$red" -lt 80 ]; }; then
    shown=yes
    break
  fi
  sleep 0.5
done
[ -n "${TINDREL_SMOKE_SHOT_JA:-}" ] && cp "$work/japanese.png" "$TINDREL_SMOKE_SHOT_JA"
[ "$shown" = yes ] || fail "the reference of the folder 参照 did not show within 30 s (view centre $pixel)"

# The toolbar's first buttons (新規 最近 反転 左回転 右回転 回転リセット) drawn with the Japanese face: a
# kanji is far more ink than the "?" the toolkit draws for a character its fonts lack (about 1000 bright
# pixels against 300 in this strip).
ink=$(convert "$work/japanese.png" -crop "420x30+$origin_x+$((origin_y + 2))" +repage -colorspace Gray \
  -threshold 50% -format '%[fx:int(mean*w*h)]' info:)
echo "bright pixels of the toolbar's Japanese labels: $ink"
[ "$ink" -gt 650 ] || fail "the toolbar's labels are not drawn in Japanese ($ink bright pixels)"

# The save dialog of Export GIF (GIF出力) offers the default name: Return alone saves under it.
xdotool mousemove $((origin_x + 1025)) $((origin_y + 795)) click 1
dialog=""
for _ in $(seq 1 100); do
  dialog=$(xdotool search --onlyvisible --name '^Save' 2>/dev/null | head -n 1 || true)
  [ -n "$dialog" ] && break
  sleep 0.2
done
[ -n "$dialog" ] || fail "the save dialog did not open within 20 s of clicking Export GIF"
sleep 1
import -window root "$work/save.png"
[ -n "${TINDREL_SMOKE_SHOT_SAVE:-}" ] && cp "$work/save.png" "$TINDREL_SMOKE_SHOT_SAVE"
xdotool windowactivate "$dialog" 2>/dev/null || true
xdotool key Return
saved=""
for _ in $(seq 1 100); do
  saved=$( (ls exports 2>/dev/null || true) | grep -E '^Tindrel_[0-9]{6}_[0-9]{4}\.gif$' || true)
  [ -n "$saved" ] && break
  sleep 0.2
done
[ -n "$saved" ] || fail "Return in the save dialog saved nothing within 20 s: its file name was not the default one"
echo "saved under the offered name: $saved"

# Enter starts a 2 s pose; its end rings the bell on standard error.
xdotool mousemove $((origin_x + 700)) $((origin_y + 300))
xdotool key Return
rang=no
for _ in $(seq 1 100); do
  if grep -q $'\a' "$work/stderr.txt" 2>/dev/null; then rang=yes; break; fi
  sleep 0.2
done
[ "$rang" = yes ] || fail "no bell reached standard error within 20 s of starting the session"

close_the_windows_way "second run"
echo "wine smoke: Japanese text, the folder 参照, the save dialog's default name and standard error all fine"
