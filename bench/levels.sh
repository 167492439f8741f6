#!/usr/bin/env bash
# Levels (-map): a 4096x200 and a 1024x1024 level with a colour per cell,
# and the 1024x1024 one in 4x4 tiles, each beside the floor that only
# decodes the same PNG. Prints median wall time and peak memory.
#   bench/levels.sh            release build (static, LTO) in build-bench/, as bench/run.sh
#   BUILD=dir bench/levels.sh  another build directory
#   RUNS=n bench/levels.sh     turns per command (default 21)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD:-build-bench}
runs=${RUNS:-21}

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPIXFOLD_RELEASE=ON -DPIXFOLD_BENCH=ON >/dev/null
cmake --build "$build" --target pixfold pixfold_floor_static pixfold_interleave pixfold_level_inputs >/dev/null
build=$(cd "$build" && pwd)
pixfold=$build/pixfold
floor=$build/bench/pixfold_floor_static
interleave=$build/bench/pixfold_interleave
inputs=$build/level-inputs
if [ ! -e "$inputs/.done" ] || [ "$build/bench/pixfold_level_inputs" -nt "$inputs/.done" ]; then
  rm -rf "$inputs"
  "$build/bench/pixfold_level_inputs" "$inputs"
  touch "$inputs/.done"
fi
out=$(mktemp -d -p /dev/shm 2>/dev/null || mktemp -d)
trap 'rm -rf "$out"' EXIT

echo "commit $(git rev-parse --short HEAD 2>/dev/null || echo unknown), $(nproc) CPUs, load $(cut -d' ' -f1-3 /proc/loadavg)"
printf "%-34s %10s %10s %10s\n" run "wall ms" "x floor" "peak KB"
for level in "wide -map -cc" "square -map -cc" "chars -map -pcc" "tiles -map -cc -tile 4x4" "square -map -cc -f raw"; do
  read -r name options <<<"$level"
  read -ra opts <<<"$options"
  mapfile -t r < <("$interleave" "$runs" \
    -- "$floor" "$inputs/$name.png" \
    -- "$pixfold" -q "${opts[@]}" -o "$out/$name" "$inputs/$name.png")
  read -r floorMs _ floorPeak <<<"${r[0]}"
  read -r ms ratio peak <<<"${r[1]}"
  printf "%-34s %10s %10s %10s\n" "$name $options" "$ms" "$ratio" "$peak"
  printf "%-34s %10s %10s %10s\n" "  (floor: decode only)" "$floorMs" "1" "$floorPeak"
done
