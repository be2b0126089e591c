#!/usr/bin/env bash
# The Windows program under Wine on Xvfb: its window appears and draws, a stroke dragged with xdotool inks
# the page, the theme follows the registry value Windows keeps for it, the settings file is written, and
# WM_CLOSE ends the program with status 0.
# Needs WINEPREFIX (scripts/test-windows sets it up).
binary="$1"
source "$(dirname "$0")/lib.sh"
: "${WINEPREFIX:?set WINEPREFIX}"
export WINEDEBUG=-all
theme_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Themes\Personalize'
set_theme() { wine reg add "$theme_key" /v AppsUseLightTheme /t REG_DWORD /d "$1" /f >/dev/null 2>&1; }
forget_theme() { wine reg delete "$theme_key" /v AppsUseLightTheme /f >/dev/null 2>&1 || true; }
trap 'forget_theme; cleanup' EXIT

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

# The window closed the Windows way (WM_CLOSE, not a kill) ends the program cleanly; by then the
# settings file has been written in the working folder.
wine taskkill /im tindrel.exe >/dev/null 2>&1 || true
for _ in $(seq 1 100); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$app_pid" 2>/dev/null && fail "the program did not end on WM_CLOSE"
status=0
wait "$app_pid" || status=$?
app_pid=""
[ $status -eq 0 ] || fail "exit status $status"
[ -s tindrel_settings.json ] || fail "no settings file"
grep -q '"theme_mode"' tindrel_settings.json || fail "the settings file lacks the theme"
echo "wine smoke: window, theme, stroke and settings file all fine"
