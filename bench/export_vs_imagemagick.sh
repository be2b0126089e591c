#!/usr/bin/env bash
# Side by side: our GIF encoder against ImageMagick's `convert` on the same composed frames (24 frames of
# a three-ink and a black-only drawing at 100% and 50%), then the JPG sequence of 200 frames and the sprite
# sheets, each benchmark in a process of its own so its peak memory is its own.
#
#   bench/export_vs_imagemagick.sh [path/to/tindrel_bench]
#
# Times are CPU seconds (user + system) as well as wall seconds: on a busy machine the wall time says
# little. ImageMagick runs once with its default threads and once limited to one thread, like our encoder.
set -euo pipefail

bench_bin=$(readlink -f "${1:-build/dev/tindrel_bench}")
root=${BENCH_DIR:-/tmp/tindrel-export-vs-im}
[ -x "$bench_bin" ] || { echo "no benchmark binary at $bench_bin" >&2; exit 1; }
command -v convert >/dev/null || { echo "ImageMagick's convert is missing" >&2; exit 1; }
rm -rf "$root"
mkdir -p "$root"

echo "== ours: GIF of 24 frames (per frame), frames reduced on every processor (/0) and on one (/1) =="
TINDREL_EXPORT_FRAMES_DIR="$root" /usr/bin/time -f 'all four sets, all processors: %U s user, %S s system, %e s wall' \
  "$bench_bin" --benchmark_filter='ExportGifFrames/[0-9]+/[01]/0/' --benchmark_counters_tabular=true
TINDREL_EXPORT_FRAMES_DIR="$root" "$bench_bin" --benchmark_filter='ExportGifFrames/[0-9]+/[01]/1/' --benchmark_counters_tabular=true
for dir in "$root"/s*; do
  cmp -s "$dir/tindrel.gif" "$dir/tindrel_serial.gif" || echo "$(basename "$dir"): the parallel file differs from the serial one" >&2
done

echo
echo "== ImageMagick convert on the same composed frames =="
printf '%-12s %-8s %10s %10s %12s %12s\n' set threads cpu_ms/fr wall_ms/fr im_bytes our_bytes
for dir in "$root"/s*; do
  set_name=$(basename "$dir")
  for threads in default 1; do
    limit=()
    [ "$threads" = 1 ] && limit=(-limit thread 1)
    out="$dir/im_$threads.gif"
    /usr/bin/time -f '%U %S %e' -o "$dir/time" convert "${limit[@]}" -delay 8 -dispose Background "$dir"/f*.png "$out"
    read -r user sys wall <"$dir/time"
    printf '%-12s %-8s %10.0f %10.0f %12d %12d\n' "$set_name" "$threads" \
      "$(echo "($user + $sys) * 1000 / 24" | bc -l)" "$(echo "$wall * 1000 / 24" | bc -l)" \
      "$(stat -c %s "$out")" "$(stat -c %s "$dir/tindrel.gif")"
  done
  echo "   colours per frame, ImageMagick: $(identify -format '%k ' "$dir/im_default.gif" | cut -d' ' -f1-6) ..."
  echo "   colours per frame, ours:        $(identify -format '%k ' "$dir/tindrel.gif" | cut -d' ' -f1-6) ..."
done
if command -v gifski >/dev/null; then
  echo "gifski found: $(gifski --version)"
else
  echo "gifski: not installed (it is not a Debian package), so no comparison with it"
fi

echo
echo "== where our GIF time goes: quantiser and composition alone, one frame =="
"$bench_bin" --benchmark_filter='ExportGifIndexFrame|ExportComposeFrame'

echo
echo "== 200 frames per format, and sprite sheets (each in its own process) =="
for filter in 'Export200Frames/0/1' 'Export200Frames/1/0' 'Export200Frames/1/1' 'Export200Frames/2/1' \
              'ExportSpriteSheet/1$' 'ExportSpriteSheet/16$' 'ExportSpriteSheet/49$' 'ExportSpriteSheet/100$'; do
  "$bench_bin" --benchmark_filter="$filter" 2>/dev/null | grep -E '^Export'
done
