#!/usr/bin/env bash
# Animations of 50, 500 and 5,000 frames, as one GIF and as separate PNG
# files: peak memory (the target: under 40 MB at every length) and time
# per frame (the target: at 5,000 frames within 1.1x of that at 50).
#   bench/animation.sh            Release build in build-bench/
#   BUILD=dir bench/animation.sh  another build directory
#   RUNS=n bench/animation.sh     runs per command (default 3)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD:-build-bench}
runs=${RUNS:-3}
lengths=(50 500 5000)

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPIXFOLD_BENCH=ON >/dev/null
cmake --build "$build" --target pixfold pixfold_animation_inputs pixfold_interleave >/dev/null
build=$(cd "$build" && pwd)
inputs=$build/animation-inputs
if [ ! -e "$inputs/.done" ] || [ "$build/bench/pixfold_animation_inputs" -nt "$inputs/.done" ]; then
  rm -rf "$inputs"
  "$build/bench/pixfold_animation_inputs" "$inputs" "${lengths[@]}"
  touch "$inputs/.done"
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

div() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }
within() { awk -v a="$1" -v b="$2" 'BEGIN { print (a <= b) ? "yes" : "NO" }'; }

echo "== machine: $(nproc) CPUs, load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "== koala animation: pixfold -q -o OUT on all frames, outputs on disk ($runs runs, medians)"
printf "%-18s %7s %10s %10s %11s\n" input frames "total ms" "ms/frame" "peak KB"
declare -A perFrame peak
for form in gif png; do
  for frames in "${lengths[@]}"; do
    if [ "$form" = gif ]; then
      files=("$inputs/anim$frames.gif")
      label="anim$frames.gif"
    else
      files=()
      for ((i = 0; i < frames; i++)); do files+=("$(printf '%s/frames/frame%04d.png' "$inputs" "$i")"); done
      label="$frames PNG files"
    fi
    mapfile -t r < <("$build/bench/pixfold_interleave" "$runs" -- "$build/pixfold" -q -o "$scratch/anim.prg" "${files[@]}")
    read -r totalMs _ peakKB <<<"${r[0]}"
    perFrame[$form$frames]=$(div "$totalMs" "$frames")
    peak[$form$frames]=$peakKB
    printf "%-18s %7d %10s %10s %11s\n" "$label" "$frames" "$totalMs" "${perFrame[$form$frames]}" "$peakKB"
    rm -f "$scratch"/*
  done
done

# With -preview the animation's GIF grows with its length; it waits in a
# spool on its way to the file, so the peak should not.
echo "== the GIF with -preview (the animated preview as well)"
printf "%-18s %7s %10s %10s %11s\n" input frames "total ms" "ms/frame" "peak KB"
for frames in "${lengths[@]}"; do
  mapfile -t r < <("$build/bench/pixfold_interleave" "$runs" -- "$build/pixfold" -q -p -o "$scratch/anim.prg" \
    "$inputs/anim$frames.gif")
  read -r totalMs _ peakKB <<<"${r[0]}"
  peak[preview$frames]=$peakKB
  printf "%-18s %7d %10s %10s %11s\n" "anim$frames.gif -p" "$frames" "$totalMs" "$(div "$totalMs" "$frames")" "$peakKB"
  rm -f "$scratch"/*
done

echo "== targets"
for form in gif png; do
  worst=0
  for frames in "${lengths[@]}"; do worst=$(awk -v a="${peak[$form$frames]}" -v b="$worst" 'BEGIN { print (a > b) ? a : b }'); done
  growth=$(div "${perFrame[${form}5000]}" "${perFrame[${form}50]}")
  echo "$form: peak < 40 MB at every length: worst $worst KB: $(within "$worst" 40959);" \
    "time per frame at 5000 / at 50 = $growth: $(within "$growth" 1.1)"
done
echo "gif -p: peak < 40 MB at every length: ${peak[preview5000]} KB at 5000 frames:" \
  "$(within "${peak[preview5000]}" 40959)"
