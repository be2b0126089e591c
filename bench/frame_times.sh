#!/usr/bin/env bash
# How long the real window's UI thread is held, frame by frame, in the steps that used to stall it: the
# program under Xvfb (software GL) prints each drawn frame's time (TINDREL_FRAME_TIMES) and this script
# drives it with xdotool and reads the longest frame of each step:
#   - five pose ends of a croquis session (2 s poses, no interval; the frame that rings the bell),
#   - S with 200 drawn frames (the frame of the key, and every frame while it plays 6 s), with the
#     resident memory the playback adds,
#   - the Export JPG click with 200 and with 1000 frames (every frame until the last file is written),
#     with the peak resident memory during the export beside the frames' own bytes.
#
#   bench/frame_times.sh [binary]        (default: build/dev/tindrel)
#
# Goals: every longest frame under 33 ms; a pose end under 2x an ordinary frame; the export start of
# 1000 frames under 50 ms with its peak under 1.5x the frames' own. A busy machine makes every frame
# slower: compare with the ordinary frame printed beside them.
set -euo pipefail

binary=$(readlink -f "${1:-build/dev/tindrel}")
[ -x "$binary" ] || { echo "missing $binary" >&2; exit 1; }
here=$(dirname "$(readlink -f "$0")")
source "$here/../tests/smoke/lib.sh" # $work (current folder), start_xvfb, fail, cleanup

# References of one size with a little texture, so decoding and upload are those of photographs.
mkdir -p refs bin run
for i in 1 2 3 4 5 6 7 8; do
  convert -size 1200x1600 "plasma:" -seed "$i" refs/$i.jpg 2>/dev/null ||
    convert -size 1200x1600 xc:"rgb($((i * 30)),90,$((250 - i * 25)))" refs/$i.jpg
done

# The dialog program: the reference folder, Yes to the Small-folder question, and the folder named in
# export_to for an export. The export's answer takes a second, which tells the frame that ran the dialog
# from the others; that frame is shown without the second.
cat >bin/zenity <<EOF
#!/bin/sh
case "\$*" in
  *--question*) echo Yes; exit 0 ;;
  *JPG*) sleep 1; cat "$work/export_to"; exit 0 ;;
  *--file-selection*) echo "$work/refs"; exit 0 ;;
esac
exit 1
EOF
chmod +x bin/zenity

# Settings: help seen, 2 s poses without interval, references in order.
cat >run/tindrel_settings.json <<'EOF'
{
  "language": "English",
  "theme_mode": "Dark",
  "lightweight_mode": false,
  "help_seen": true,
  "current_tool": "Pen",
  "active_ink_color": "Black",
  "red_layer_enabled": false,
  "blue_layer_enabled": false,
  "brush_size": 6.0,
  "eraser_size": 18.0,
  "canvas_reference_overlay_enabled": false,
  "canvas_reference_overlay_alpha": 0.22,
  "onion_skin_enabled": false,
  "stroke_smoothing_enabled": true,
  "pen_pressure_enabled": false,
  "playback_fps": 12.0,
  "pose_duration_secs": 2,
  "interval_duration_secs": 0,
  "reference_folder": "",
  "recent_reference_folders": [],
  "reference_cache_max_dim": 1024,
  "reference_order_mode": "Sequential",
  "reference_limit": 50,
  "reference_unlimited": false,
  "favorite_reference_paths": [],
  "excluded_reference_paths": [],
  "reference_flip_x": false,
  "reference_rotation_quadrants": 0,
  "export_jpg_scale_percent": 100,
  "export_gif_scale_percent": 50,
  "export_format": "JpgSequence",
  "export_gif_fps": 12,
  "export_sheet_mode": "AutoWide",
  "export_sheet_width_px": 1600,
  "export_sheet_resize_basis": "Width"
}
EOF

start_xvfb
(cd run && PATH="$work/bin:$PATH" LANG=C.UTF-8 TINDREL_FRAME_TIMES=1 exec "$binary" 2>"$work/stderr.txt") &
app_pid=$!
window=""
for _ in $(seq 1 150); do
  window=$(xdotool search --onlyvisible --name '^Tindrel$' 2>/dev/null | tail -n 1 || true)
  [ -n "$window" ] && break
  kill -0 "$app_pid" 2>/dev/null || fail "program exited early"
  sleep 0.1
done
[ -n "$window" ] || fail "no window appeared"
sleep 3
window=$(xdotool search --onlyvisible --name '^Tindrel$' 2>/dev/null | tail -n 1)
window_origin # origin_x, origin_y

at() { xdotool mousemove $((origin_x + $1)) $((origin_y + $2)); }
kib() { awk '/^'"$1"':/ {print $2}' "/proc/$app_pid/status"; }
mark() { wc -c <"$work/stderr.txt"; }
# The frames printed since a mark: "count longest_ms median_ms first_ms [bell frames' ms...]". With a
# second argument, the frame that waited for the dialog has that many ms taken off, and first_ms is it.
frames_since() {
  python3 - "$work/stderr.txt" "$1" "${2:-0}" <<'PY'
import sys, statistics
data = open(sys.argv[1], 'rb').read()[int(sys.argv[2]):].decode(errors='replace')
dialog_ms = float(sys.argv[3])
times, bells, dialog = [], [], None
for line in data.split('\n'):
    if 'frame-us ' not in line:
        continue
    ms = int(line.split('frame-us ')[1]) / 1000.0
    if dialog_ms and dialog is None and ms >= dialog_ms:
        ms -= dialog_ms
        dialog = ms
    times.append(ms)
    if '\a' in line:
        bells.append(ms)
if not times:
    print('0 0 0 0'); sys.exit()
first = dialog if dialog is not None else times[0]
print(len(times), '%.1f' % max(times), '%.1f' % statistics.median(times), '%.1f' % first,
      ' '.join('%.1f' % b for b in bells))
PY
}
# Forgets the peak resident memory so far, so VmHWM reads the peak from here on.
reset_peak() { echo 5 >"/proc/$app_pid/clear_refs"; }

canvas_x=748
canvas_y=404
# One stroke across the canvas, a little different on each frame.
stroke() {
  local k=$1
  at $((canvas_x - 150)) $((canvas_y - 200 + (k % 40) * 8))
  xdotool mousedown 1
  for s in 1 2 3 4 5 6; do at $((canvas_x - 150 + s * 50)) $((canvas_y - 180 + (k % 40) * 8 + s * 30)); sleep 0.01; done
  xdotool mouseup 1
}

printf '%-34s %8s %10s %10s %8s\n' case frames "longest ms" "median ms" "first ms"

# 1. A croquis session: open the folder (the Small copies are built), Enter, five pose ends.
at 280 495
xdotool click 1
for _ in $(seq 1 300); do
  [ "$( (ls refs/Small/_thumbs 2>/dev/null || true) | wc -l)" -ge 8 ] && break
  sleep 0.1
done
sleep 2
at $((canvas_x + 300)) 900 # the pointer rests outside the canvas
start=$(mark)
xdotool key Return
for _ in $(seq 1 200); do
  [ "$(tr -cd '\a' <"$work/stderr.txt" | wc -c)" -ge 5 ] && break
  sleep 0.1
done
xdotool key Return # pauses the timer
sleep 0.3
read -r count longest median first rest <<<"$(frames_since "$start")"
read -r -a bells <<<"$rest"
worst=0
for b in "${bells[@]}"; do worst=$(python3 -c "print(max($worst, $b))"); done
printf '%-34s %8s %10s %10s %8s\n' "session (all frames)" "$count" "$longest" "$median" "$first"
printf '%-34s %8s %10s %10s   (%s)\n' "pose ends" "${#bells[@]}" "$worst" "" "${bells[*]}"
echo "    pose end / ordinary frame: $(python3 -c "print('%.1fx' % ($worst / max($median, 0.001)))")"

# 2. 200 frames, each with a stroke, then S.
frames_now=$(( $(tr -cd '\a' <"$work/stderr.txt" | wc -c) + 1 ))
for k in $(seq "$frames_now" 199); do
  xdotool key f
  sleep 0.05
  stroke "$k"
done
sleep 1
rss_before=$(kib VmRSS)
reset_peak
start=$(mark)
xdotool key s
sleep 6
xdotool key s
sleep 0.5
peak=$(kib VmHWM)
read -r count longest median first _ <<<"$(frames_since "$start")"
printf '%-34s %8s %10s %10s %8s\n' "S with 200 frames, 6 s playing" "$count" "$longest" "$median" "$first"
echo "    memory while playing: +$(( (peak - rss_before) / 1024 )) MB over $(( rss_before / 1024 )) MB" \
     "(49 frame textures: $(( 49 * 1080 * 1440 * 4 / 1048576 )) MB)"

# 3. Export JPG with 200, then with 1000 frames. The button is at the foot of the scrolled right column.
export_case() {
  local n=$1 out="$work/out-$1"
  mkdir -p "$out"
  echo "$out" >"$work/export_to"
  at 1131 744
  for _ in $(seq 1 15); do xdotool click 5; sleep 0.03; done
  sleep 0.5
  local rss_before start
  rss_before=$(kib VmRSS)
  reset_peak
  start=$(mark)
  at 1035 745
  xdotool click 1
  local files=0
  for _ in $(seq 1 1200); do
    files=$(find "$out" -name '*.jpg' | wc -l)
    [ "$files" -ge "$n" ] && break
    sleep 0.1
  done
  sleep 0.5
  local peak
  peak=$(kib VmHWM)
  read -r count longest median first _ <<<"$(frames_since "$start" 1000)"
  printf '%-34s %8s %10s %10s %8s\n' "Export JPG, $files frames written" "$count" "$longest" "$median" "$first"
  echo "    (first: the click's frame, without the second the dialog takes)"
  local own=$(( n * 1080 * 1440 / 1048576 ))
  echo "    memory: $(( rss_before / 1024 )) MB before, peak $(( peak / 1024 )) MB during;" \
       "frames' own $own MB; peak/own $(python3 -c "print('%.2f' % ($peak / 1024 / $own))")"
}
export_case 200

at "$canvas_x" "$canvas_y"
for _ in $(seq 201 1000); do
  xdotool key f
  sleep 0.03
done
sleep 1
export_case 1000

[ -n "${FRAME_TIMES_LOG:-}" ] && cp "$work/stderr.txt" "$FRAME_TIMES_LOG"
quit_app
