#!/usr/bin/env bash
# Start-up of the real program under Xvfb, in English and in Japanese, beside a bare SDL2 + Dear ImGui
# window (the floor): wall time from exec to the first presented frame, resident memory right after that
# frame and one second later, and the peak.
#
#   bench/startup.sh [build dir] [runs]        (defaults: build/dev, 7 runs; the median is shown)
#
# Each run starts in an empty working folder, so no settings are loaded and the language follows LANG.
# Goals: first frame within 1.5x of the floor; resident memory after the first frame under 150 MB.
set -euo pipefail

build=$(readlink -f "${1:-build/dev}")
runs=${2:-7}
program="$build/tindrel"
floor="$build/tindrel_startup_floor"
for binary in "$program" "$floor"; do
  [ -x "$binary" ] || { echo "missing $binary (build the dev preset with benchmarks on)" >&2; exit 1; }
done

# A private Xvfb on a free display, and clean-up on exit, as the smoke tests have them.
source "$(dirname "$0")/../tests/smoke/lib.sh"
start_xvfb

kib() { awk '/^'"$1"':/ {print $2}' "/proc/$2/status" 2>/dev/null || echo 0; }

# One run: prints "first_frame_ms rss_at_first_kib rss_settled_kib peak_kib".
run_once() {
  local binary=$1 lang=$2
  local dir="$work/run"
  rm -rf "$dir"
  mkdir -p "$dir"
  local start
  start=$(date +%s%N)
  (cd "$dir" && exec env -u LC_ALL -u LANGUAGE LANG="$lang" TINDREL_REPORT_FIRST_FRAME=1 "$binary" \
     >"$dir/out" 2>"$dir/err") &
  app_pid=$!
  local stamp=""
  for _ in $(seq 1 3000); do
    stamp=$(awk '/^first-frame-ns/ {print $2}' "$dir/out" 2>/dev/null || true)
    [ -n "$stamp" ] && break
    kill -0 "$app_pid" 2>/dev/null || { echo "program exited early" >&2; cat "$dir/err" >&2; exit 1; }
    sleep 0.005
  done
  [ -n "$stamp" ] || { echo "no first frame" >&2; exit 1; }
  local at_first settled peak
  at_first=$(kib VmRSS "$app_pid")
  sleep 1
  settled=$(kib VmRSS "$app_pid")
  peak=$(kib VmHWM "$app_pid")
  kill -TERM "$app_pid"
  wait "$app_pid" 2>/dev/null || true
  app_pid=""
  echo "$(( (stamp - start) / 1000000 )) $at_first $settled $peak"
}

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR + 1) / 2)]}'; }

printf '%-22s %14s %14s %14s %10s\n' "" "first frame ms" "RSS@frame MB" "RSS+1s MB" "peak MB"
for case in "floor:$floor:C.UTF-8" "English:$program:C.UTF-8" "Japanese:$program:ja_JP.UTF-8"; do
  IFS=: read -r name binary lang <<<"$case"
  : >"$work/results"
  run_once "$binary" "$lang" >/dev/null # warm the file cache
  for _ in $(seq 1 "$runs"); do run_once "$binary" "$lang" >>"$work/results"; done
  ms=$(cut -d' ' -f1 "$work/results" | median)
  at=$(cut -d' ' -f2 "$work/results" | median)
  settled=$(cut -d' ' -f3 "$work/results" | median)
  peak=$(cut -d' ' -f4 "$work/results" | median)
  printf '%-22s %14d %14.1f %14.1f %10.1f\n' "$name" "$ms" "$(echo "$at / 1024" | bc -l)" \
    "$(echo "$settled / 1024" | bc -l)" "$(echo "$peak / 1024" | bc -l)"
  [ "$name" = floor ] && floor_ms=$ms
  [ "$name" != floor ] && echo "    ratio to floor: $(echo "scale=2; $ms / $floor_ms" | bc -l)x"
done
