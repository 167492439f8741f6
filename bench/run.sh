#!/usr/bin/env bash
# Builds the benchmarks if needed, draws the inputs, runs everything and
# prints the figures, each beside its target. pixfold is the release build
# (static, link-time optimised), as installed.
#   bench/run.sh            release build in build-bench/
#   BUILD=dir bench/run.sh  another build directory
#   QUICK=1 bench/run.sh    fewer runs, for a first look
#   BEFORE=path/pixfold bench/run.sh   also another pixfold (an older release build) in the same turns
# Needs the build packages and Google Benchmark (libbenchmark-dev), which it
# installs when missing (as root or with sudo; scripts/deps.sh), and awk.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=${BUILD:-build-bench}
quick=${QUICK:-0}

scripts/deps.sh libbenchmark-dev
command -v awk >/dev/null || { echo "bench/run.sh: awk is missing" >&2; exit 1; }

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPIXFOLD_RELEASE=ON -DPIXFOLD_BENCH=ON >/dev/null
cmake --build "$build" --target pixfold pixfold_floor pixfold_floor_static pixfold_floor_fast pixfold_decode pixfold_bench \
  pixfold_bench_inputs pixfold_interleave >/dev/null
build=$(cd "$build" && pwd)
pixfold=$build/pixfold
floor=$build/bench/pixfold_floor
floorStatic=$build/bench/pixfold_floor_static
floorFast=$build/bench/pixfold_floor_fast
before=${BEFORE:-}
decode=$build/bench/pixfold_decode
# Runs commands in turn: "RUNS -- cmd args -- cmd args ..." prints one line
# per command: median ms, median ratio to the first command, peak KB.
interleave=$build/bench/pixfold_interleave
inputs=$build/bench-inputs
if [ ! -e "$inputs/.done" ] || [ "$build/bench/pixfold_bench_inputs" -nt "$inputs/.done" ]; then
  rm -rf "$inputs"
  "$build/bench/pixfold_bench_inputs" "$inputs"
  touch "$inputs/.done"
fi

# Outputs go to a scratch directory on the build's disk and, where there is
# one, on a RAM file system, so that the cost of writing files shows on its own.
scratch=$(mktemp -d "$build/scratch.XXXXXX")
ram=
if [ -d /dev/shm ] && [ -w /dev/shm ]; then ram=$(mktemp -d /dev/shm/pixfold-bench.XXXXXX); fi
trap 'rm -rf "$scratch" ${ram:+"$ram"}' EXIT
mkdir -p "$scratch/out"

if [ "$quick" = 1 ]; then
  bench_flags=(--benchmark_repetitions=5 --benchmark_min_time=0.05)
  picture_runs=40
  animation_runs=2
else
  bench_flags=()
  picture_runs=400
  animation_runs=7
fi

# a / b with three decimals.
div() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }
# Whether a <= b, as yes or no.
within() { awk -v a="$1" -v b="$2" 'BEGIN { print (a <= b) ? "yes" : "NO" }'; }
# The larger of a and b.
larger() { awk -v a="$1" -v b="$2" 'BEGIN { print (a > b) ? a : b }'; }

echo "== machine"
echo "$(nproc) CPUs, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//'), load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "commit $(git -C "$root" rev-parse --short HEAD 2>/dev/null || echo unknown)," \
  "outputs on $(df -T "$scratch" | awk 'NR == 2 { print $2 }')${ram:+ and on $(df -T "$ram" | awk 'NR == 2 { print $2 }')}"

echo
echo "== in one process: decode, then analysis + conversion + encoding into memory"
"$build/bench/pixfold_bench" --inputs="$inputs" "${bench_flags[@]}" 2>/dev/null | tee "$scratch/inprocess.txt" |
  sed -n '/^medians/,$p'
worst_inprocess=$(awk '/^(koala|hires|mccharset) / { if ($4 > w) w = $4 } END { print w }' "$scratch/inprocess.txt")

echo
echo "== whole process: pixfold -q -o OUT FILE beside the C floor (libpng alone), the same floor linked"
echo "   statically, the fast floor (pixfold's libdeflate PNG reader alone, static) and pixfold's own decoders"
echo "   (dynamic libstdc++). The commands in turn, $picture_runs times; median wall time, median of the ratios to"
echo "   the floor, peak memory. ram/static and */fast: the ratio to the floor over that floor's ratio."
printf "%-15s %8s %8s %8s %8s %8s %8s %8s %9s %9s %10s %10s %8s %10s\n" input "floor ms" "fast ms" "disk ms" "ram ms" \
  "disk/flr" "ram/flr" "fast/flr" "disk/fast" "ram/fast" "static/flr" "ram/static" "dec/flr" "pixfold KB"
[ -n "$before" ] && beforeRows=()
worst_disk=0 worst_ram=0 worst_peak=0
for name in koala hires mccharset mcsprites koala-p4 koala-p8 screenshot; do
  file=$inputs/$name.png
  # The output replaces the one of the run before, as in a build.
  commands=(-- "$floor" "$file" -- "$pixfold" -q -o "$scratch/out/$name.prg" "$file" -- "$decode" "$file"
            -- "$floorStatic" "$file" -- "$floorFast" "$file")
  [ -n "$ram" ] && commands+=(-- "$pixfold" -q -o "$ram/$name.prg" "$file")
  if [ -n "$before" ]; then
    commands+=(-- "$before" -q -o "$scratch/out/before-$name.prg" "$file")
    [ -n "$ram" ] && commands+=(-- "$before" -q -o "$ram/before-$name.prg" "$file")
  fi
  mapfile -t r < <("$interleave" "$picture_runs" "${commands[@]}")
  read -r floorMs _ _ <<<"${r[0]}"
  read -r diskMs disk pixfoldKB <<<"${r[1]}"
  read -r _ decodeRatio _ <<<"${r[2]}"
  read -r _ staticRatio _ <<<"${r[3]}"
  read -r fastMs fastRatio _ <<<"${r[4]}"
  ramMs=- onram=- ramStatic=- ramFast=-
  if [ -n "$ram" ]; then
    read -r ramMs onram _ <<<"${r[5]}"
    ramStatic=$(div "$onram" "$staticRatio")
    ramFast=$(div "$onram" "$fastRatio")
  fi
  printf "%-15s %8s %8s %8s %8s %8s %8s %8s %9s %9s %10s %10s %8s %10s\n" "$name.png" "$floorMs" "$fastMs" "$diskMs" \
    "$ramMs" "$disk" "$onram" "$fastRatio" "$(div "$disk" "$fastRatio")" "$ramFast" "$staticRatio" "$ramStatic" \
    "$decodeRatio" "$pixfoldKB"
  if [ -n "$before" ]; then
    beforeRam=-
    if [ -n "$ram" ]; then
      read -r _ beforeDisk _ <<<"${r[6]}"
      read -r _ beforeRam _ <<<"${r[7]}"
    else
      read -r _ beforeDisk _ <<<"${r[5]}"
    fi
    beforeRows+=("$(printf "%-15s %12s %12s %12s %12s" "$name.png" "$beforeDisk" "$disk" "$beforeRam" "$onram")")
  fi
  worst_disk=$(larger "$disk" "$worst_disk")
  [ -n "$ram" ] && worst_ram=$(larger "$onram" "$worst_ram")
  worst_peak=$(larger "$pixfoldKB" "$worst_peak")
done
if [ -n "$before" ]; then
  echo
  echo "== $before (before) and this pixfold (after) in the same turns, ratios to the libpng floor"
  printf "%-15s %12s %12s %12s %12s\n" input "disk before" "disk after" "ram before" "ram after"
  printf "%s\n" "${beforeRows[@]}"
fi

echo
echo "== koala animation: pixfold -q on all frames, outputs on disk (in turn with decode-only, $animation_runs times;"
echo "   the GIF against pixfold's decoder, the PNG files against the C floor)"
printf "%-16s %7s %10s %10s %10s %10s %11s\n" input frames "decode ms" "total ms" "ms/frame" "pix/dec" "peak KB"
declare -A perFrame peakOf
for form in gif png; do
  for frames in 50 500; do
    if [ "$form" = gif ]; then
      files=("$inputs/anim$frames.gif")
      label="anim$frames.gif"
    else
      files=()
      for ((i = 0; i < frames; i++)); do files+=("$(printf '%s/frames/frame%03d.png' "$inputs" "$i")"); done
      label="$frames PNG files"
    fi
    reference=$floor
    [ "$form" = gif ] && reference=$decode
    mapfile -t r < <("$interleave" "$animation_runs" -- "$reference" "${files[@]}" -- "$pixfold" -q -o "$scratch/out/anim.prg" "${files[@]}")
    read -r decodeMs _ _ <<<"${r[0]}"
    read -r totalMs ratio peakKB <<<"${r[1]}"
    perFrame[$form$frames]=$(div "$totalMs" "$frames")
    peakOf[$form$frames]=$peakKB
    printf "%-16s %7d %10s %10s %10s %10s %11s\n" "$label" "$frames" "$decodeMs" "$totalMs" "${perFrame[$form$frames]}" \
      "$ratio" "$peakKB"
    rm -f "$scratch"/out/*
  done
done

echo
echo "== targets"
echo "analysis+conversion+encoding <= 0.5x decode, 320x200 pictures: worst $worst_inprocess: $(within "$worst_inprocess" 0.5)"
echo "pixfold -q pic.png <= 1.15x the C floor, outputs on disk: worst $worst_disk: $(within "$worst_disk" 1.15)"
[ -n "$ram" ] && echo "pixfold -q pic.png <= 1.05x the C floor, outputs in RAM: worst $worst_ram: $(within "$worst_ram" 1.05)"
echo "pixfold -q pic.png <= 0.95x the C floor (libpng), outputs on disk: worst $worst_disk: $(within "$worst_disk" 0.95)"
[ -n "$ram" ] && echo "pixfold -q pic.png <= 0.80x the C floor (libpng), outputs in RAM: worst $worst_ram: $(within "$worst_ram" 0.80)"
echo "single picture peak < 8 MB: worst ${worst_peak} KB: $(within "$worst_peak" 8191)"
for form in gif png; do
  growth=$(div "${perFrame[${form}500]}" "${perFrame[${form}50]}")
  echo "500-frame koala animation ($form) < 150 MB: ${peakOf[${form}500]} KB: $(within "${peakOf[${form}500]}" 153599);" \
    "time per frame at 500 / at 50 = $growth: $(within "$growth" 1.2)"
done
