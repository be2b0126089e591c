#!/usr/bin/env bash
# Side by side: our Small build (Small copy + 64 x 64 thumbnail + cache PNG per image, on N threads of one
# process) against `vipsthumbnail --size 1024` making the 1024 copies with N parallel processes.
#
#   bench/small_build_vs_vips.sh [path/to/tindrel_bench]
#
# Environment: N (parallel threads/processes, default: every processor), COUNT (images, default 48), RUNS (default 3, the
# best run of each side counts), BENCH_DIR (default /tmp/tindrel-small-vs-vips; generated images are kept
# there between runs). Each vips process runs single-threaded (VIPS_CONCURRENCY=1) so that both sides use
# N cores, and takes an equal share of the images, so its start-up (about 0.1 s) is paid N times, not once
# per image.
set -euo pipefail

bench_bin=${1:-build/dev/tindrel_bench}
bench_bin=$(readlink -f "$bench_bin")
N=${N:-$(nproc)}
COUNT=${COUNT:-48}
RUNS=${RUNS:-3}
root=${BENCH_DIR:-/tmp/tindrel-small-vs-vips}
bases=6
per_process=$(( (COUNT + N - 1) / N ))
convert_bin=/usr/bin/convert
[ -x "$convert_bin" ] || convert_bin=convert

[ -x "$bench_bin" ] || { echo "no benchmark binary at $bench_bin" >&2; exit 1; }
command -v vipsthumbnail >/dev/null || { echo "vipsthumbnail is missing (libvips-tools)" >&2; exit 1; }

mkdir -p "$root/bases" "$root/src"

# Photo-like 6000 x 4000 JPEGs at quality 90 with 4:2:0 chroma, as cameras and phones write them:
# smooth fractal shapes with sensor-like grain. A few distinct ones, copied to COUNT names.
missing=()
for b in $(seq 1 $bases); do [ -s "$root/bases/base$b.jpg" ] || missing+=("$b"); done
if [ ${#missing[@]} -gt 0 ]; then
  echo "generating ${#missing[@]} source images (6000 x 4000, quality 90) ..."
  printf '%s\n' "${missing[@]}" | xargs -P "$N" -I{} "$convert_bin" -seed {} -size 1500x1000 plasma:fractal \
    -blur 0x1 -resize '6000x4000!' -attenuate 0.3 +noise Gaussian -sampling-factor 4:2:0 -quality 90 \
    "$root/bases/base{}.jpg"
fi
for i in $(seq 1 "$COUNT"); do
  dst=$(printf '%s/src/img_%03d.jpg' "$root" "$i")
  [ -s "$dst" ] || cp "$root/bases/base$(( (i - 1) % bases + 1 )).jpg" "$dst"
done
# Drop extra images from a larger earlier run.
find "$root/src" -maxdepth 1 -name 'img_*.jpg' | sort | tail -n +"$((COUNT + 1))" | xargs -r rm -f
# Both sides read from the page cache.
cat "$root"/src/*.jpg > /dev/null

now_ms() { date +%s%N | awk '{ printf "%.1f", $1 / 1000000 }'; }

run_ours() {
  rm -rf "$root/src/Small" "$root/work"
  mkdir -p "$root/work"
  local t0 t1
  t0=$(now_ms)
  (cd "$root/work" && TINDREL_SMALL_BUILD_DIR="$root/src" TINDREL_SMALL_BUILD_THREADS="$N" \
    "$bench_bin" --benchmark_filter='^SmallBuildFolder' > "$root/ours.log" 2>&1)
  t1=$(now_ms)
  local made
  made=$(find "$root/src/Small" -maxdepth 1 -name '*.jpg' | wc -l)
  [ "$made" -eq "$COUNT" ] || { echo "ours made $made copies, expected $COUNT" >&2; cat "$root/ours.log" >&2; exit 1; }
  awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.1f", b - a }'
}

run_vips() {
  rm -rf "$root/vips"
  mkdir -p "$root/vips"
  local t0 t1
  t0=$(now_ms)
  find "$root/src" -maxdepth 1 -name 'img_*.jpg' -print0 |
    VIPS_CONCURRENCY=${VIPS_CONCURRENCY:-1} xargs -0 -P "$N" -n "$per_process" \
      vipsthumbnail --size 1024 -o "$root/vips/%s.jpg"
  t1=$(now_ms)
  local made
  made=$(find "$root/vips" -maxdepth 1 -name '*.jpg' | wc -l)
  [ "$made" -eq "$COUNT" ] || { echo "vips made $made copies, expected $COUNT" >&2; exit 1; }
  awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.1f", b - a }'
}

best_ours=""
best_vips=""
echo "images: $COUNT x 6000x4000 q90, parallel: $N, runs: $RUNS, cores: $(nproc), load: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-5s %14s %14s\n' run "ours (ms)" "vips (ms)"
for r in $(seq 1 "$RUNS"); do
  o=$(run_ours)
  v=$(run_vips)
  printf '%-5s %14s %14s\n' "$r" "$o" "$v"
  best_ours=$(awk -v a="$o" -v b="$best_ours" 'BEGIN { print (b == "" || a < b) ? a : b }')
  best_vips=$(awk -v a="$v" -v b="$best_vips" 'BEGIN { print (b == "" || a < b) ? a : b }')
done
printf '%-5s %14s %14s\n' best "$best_ours" "$best_vips"
awk -v o="$best_ours" -v v="$best_vips" -v n="$COUNT" 'BEGIN {
  printf "per image: ours %.1f ms, vips %.1f ms (wall time / images)\n", o / n, v / n
  printf "ratio ours / vips: %.2f (target <= 1.20)\n", o / v
}'
sample=$(printf '%s/src/Small/img_%03d.jpg' "$root" 1)
echo "ours: $(vipsheader "$sample") plus $(find "$root/src/Small/_thumbs" -name '*.jpg' | wc -l) thumbnails and $(find "$root/work/reference_cache" -name '*.png' | wc -l) cache PNGs"
echo "vips: $(vipsheader "$root/vips/img_001.jpg")"
echo "ours, last run: $(grep -o 'images_per_s=[^ ]*\|peak_rss_MB=[^ ]*' "$root/ours.log" | tr '\n' ' ')"
