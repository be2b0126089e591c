#!/usr/bin/env bash
# Side by side: our Small build (Small copy + 64 x 64 thumbnail + cache PNG per image, on N threads of one
# process) against `vipsthumbnail --size 1024` making the 1024 copies with N parallel processes, on one or
# more generated image sets.
#
#   bench/small_build_vs_vips.sh [SET ...] [path/to/tindrel_bench]
#
# Sets (default: all four):
#   large   48 photos of 6000 x 4000, JPEG quality 90, 4:2:0 chroma (camera files)
#   medium  200 photos of 2000 x 1500, JPEG quality 90, 4:2:0 chroma (phone and web sizes)
#   turned  200 phone portraits: as medium, with Exif orientation 6 (stored on their side; both sides
#           turn them upright, 768 x 1024)
#   png     100 photo-like PNGs of 2000 x 1500, 8-bit RGB (exports and screenshots)
#
# Environment: N (parallel threads/processes, default: every processor), RUNS (default 3, the best run of
# each side counts), BENCH_DIR (default /tmp/tindrel-small-vs-vips; generated images are kept there
# between runs). Each vips process runs single-threaded (VIPS_CONCURRENCY=1) so that both sides use N
# cores, and takes an equal share of the images, so its start-up (about 0.1 s) is paid N times, not once
# per image. Peak memory: ours is the benchmark process's peak resident size; vips's is the largest
# single process's, times the number of processes that ran at once.
set -euo pipefail

sets=()
bench_bin=build/dev/tindrel_bench
for arg in "$@"; do
  case "$arg" in
    large|medium|turned|png) sets+=("$arg") ;;
    all) sets+=(large medium turned png) ;;
    *) bench_bin=$arg ;;
  esac
done
[ ${#sets[@]} -gt 0 ] || sets=(large medium turned png)
bench_bin=$(readlink -f "$bench_bin")
N=${N:-$(nproc)}
RUNS=${RUNS:-3}
root=${BENCH_DIR:-/tmp/tindrel-small-vs-vips}
bases=6
convert_bin=/usr/bin/convert
[ -x "$convert_bin" ] || convert_bin=convert

[ -x "$bench_bin" ] || { echo "no benchmark binary at $bench_bin" >&2; exit 1; }
command -v vipsthumbnail >/dev/null || { echo "vipsthumbnail is missing (libvips-tools)" >&2; exit 1; }

now_ms() { date +%s%N | awk '{ printf "%.1f", $1 / 1000000 }'; }

# Photo-like sources: smooth fractal shapes with sensor-like grain. A few distinct ones per set, copied to
# COUNT names.
prepare_set() {
  local set=$1 dir=$2 count=$3 size=$4 ext=$5
  local base_dir="$dir/bases" src="$dir/src"
  mkdir -p "$base_dir" "$src"
  local missing=() b
  for b in $(seq 1 $bases); do [ -s "$base_dir/base$b.$ext" ] || missing+=("$b"); done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "generating ${#missing[@]} $set source images ($size $ext) ..."
    local encode=(-sampling-factor 4:2:0 -quality 90)
    [ "$ext" = png ] && encode=(-alpha off -define png:color-type=2 -depth 8)
    printf '%s\n' "${missing[@]}" | xargs -P "$N" -I{} "$convert_bin" -seed {} -size 1500x1000 plasma:fractal \
      -blur 0x1 -resize "$size!" -attenuate 0.3 +noise Gaussian "${encode[@]}" "$base_dir/base{}.$ext"
    if [ "$set" = turned ]; then
      # An Exif block right after the start marker, as a phone writes it: orientation 6, the photo stored
      # a quarter turn anticlockwise of how it stands.
      for b in "${missing[@]}"; do
        f="$base_dir/base$b.$ext"
        { head -c 2 "$f"
          printf '\xff\xe1\x00\x22Exif\x00\x00II*\x00\x08\x00\x00\x00\x01\x00\x12\x01\x03\x00\x01\x00\x00\x00\x06\x00\x00\x00\x00\x00\x00\x00'
          tail -c +3 "$f"; } > "$f.tmp" && mv "$f.tmp" "$f"
      done
    fi
  fi
  local i dst
  for i in $(seq 1 "$count"); do
    dst=$(printf '%s/img_%03d.%s' "$src" "$i" "$ext")
    [ -s "$dst" ] || cp "$base_dir/base$(( (i - 1) % bases + 1 )).$ext" "$dst"
  done
  # Drop extra images from a larger earlier run.
  find "$src" -maxdepth 1 -name "img_*.$ext" | sort | tail -n +"$((count + 1))" | xargs -r rm -f
  # Both sides read from the page cache.
  cat "$src"/img_* > /dev/null
}

run_ours() {
  local dir=$1 count=$2
  rm -rf "$dir/src/Small" "$dir/work"
  mkdir -p "$dir/work"
  local t0 t1
  t0=$(now_ms)
  (cd "$dir/work" && TINDREL_SMALL_BUILD_DIR="$dir/src" TINDREL_SMALL_BUILD_THREADS="$N" \
    "$bench_bin" --benchmark_filter='^SmallBuildFolder' > "$dir/ours.log" 2>&1)
  t1=$(now_ms)
  local made
  made=$(find "$dir/src/Small" -maxdepth 1 -name '*.jpg' | wc -l)
  [ "$made" -eq "$count" ] || { echo "ours made $made copies, expected $count" >&2; cat "$dir/ours.log" >&2; exit 1; }
  awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.1f", b - a }'
}

run_vips() {
  local dir=$1 count=$2
  local per_process=$(( (count + N - 1) / N ))
  rm -rf "$dir/vips" "$dir/vips-mem"
  mkdir -p "$dir/vips" "$dir/vips-mem"
  local t0 t1
  t0=$(now_ms)
  find "$dir/src" -maxdepth 1 -name 'img_*' -print0 |
    VIPS_CONCURRENCY=${VIPS_CONCURRENCY:-1} xargs -0 -P "$N" -n "$per_process" \
      sh -c 'out=$1; shift; /usr/bin/time -f %M -o "$0/$$.kb" vipsthumbnail --size 1024 -o "$out/%s.jpg" "$@"' \
        "$dir/vips-mem" "$dir/vips"
  t1=$(now_ms)
  local made
  made=$(find "$dir/vips" -maxdepth 1 -name '*.jpg' | wc -l)
  [ "$made" -eq "$count" ] || { echo "vips made $made copies, expected $count" >&2; exit 1; }
  awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.1f", b - a }'
}

summary=()
echo "parallel: $N, runs: $RUNS, cores: $(nproc), load: $(cut -d' ' -f1-3 /proc/loadavg)"
for set in "${sets[@]}"; do
  case "$set" in
    large) count=48; size=6000x4000; ext=jpg; label="48 x 6000x4000 JPEG q90" ;;
    medium) count=200; size=2000x1500; ext=jpg; label="200 x 2000x1500 JPEG q90" ;;
    turned) count=200; size=2000x1500; ext=jpg; label="200 x 2000x1500 JPEG q90, Exif orientation 6" ;;
    png) count=100; size=2000x1500; ext=png; label="100 x 2000x1500 RGB PNG" ;;
  esac
  dir="$root/$set"
  prepare_set "$set" "$dir" "$count" "$size" "$ext"
  echo
  echo "set $set: $label"
  printf '%-5s %14s %14s\n' run "ours (ms)" "vips (ms)"
  best_ours=""
  best_vips=""
  for r in $(seq 1 "$RUNS"); do
    o=$(run_ours "$dir" "$count")
    v=$(run_vips "$dir" "$count")
    printf '%-5s %14s %14s\n' "$r" "$o" "$v"
    best_ours=$(awk -v a="$o" -v b="$best_ours" 'BEGIN { print (b == "" || a < b) ? a : b }')
    best_vips=$(awk -v a="$v" -v b="$best_vips" 'BEGIN { print (b == "" || a < b) ? a : b }')
  done
  printf '%-5s %14s %14s\n' best "$best_ours" "$best_vips"
  sample=$(find "$dir/src/Small" -maxdepth 1 -name '*.jpg' | sort | head -n 1)
  echo "ours: $(vipsheader "$sample") plus $(find "$dir/src/Small/_thumbs" -name '*.jpg' | wc -l) thumbnails and $(find "$dir/work/reference_cache" -name '*.png' | wc -l) cache PNGs"
  echo "vips: $(vipsheader "$(find "$dir/vips" -name '*.jpg' | sort | head -n 1)")"
  ours_mb=$(grep -o 'peak_rss_MB=[0-9.]*[kMG]\?' "$dir/ours.log" | head -n 1 | cut -d= -f2)
  vips_mb=$(cat "$dir"/vips-mem/*.kb | awk -v n="$N" 'max < $1 { max = $1 } END { printf "%.0f", max * n / 1024 }')
  summary+=("$(awk -v s="$set" -v o="$best_ours" -v v="$best_vips" -v n="$count" -v om="$ours_mb" -v vm="$vips_mb" 'BEGIN {
    printf "ratio %-6s ours/vips %.2f  (ours %.0f ms, vips %.0f ms, %.1f vs %.1f ms per image; peak memory ours %s MB, vips ~%s MB)",
      s, o / v, o, v, o / n, v / n, om, vm }')")
done
echo
printf '%s\n' "${summary[@]}"
