#!/usr/bin/env bash
# Batch conversion: 1,000 legal 320x200 pictures in one `pixfold -b` run,
# on one core (-j 1) and on all of them, and peak memory against the number
# of files. Prints the figures beside their targets.
#   bench/batch.sh            release build (static, LTO) in build-bench/, as bench/run.sh
#   BUILD=dir bench/batch.sh  another build directory
#   RUNS=n bench/batch.sh     turns per command (default 5)
#   BEFORE=path/pixfold bench/batch.sh   also another pixfold (an older release build) in the same turns
# Needs: cmake, ninja, awk, GNU time (/usr/bin/time).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD:-build-bench}
runs=${RUNS:-5}
count=1000
small=100

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPIXFOLD_RELEASE=ON -DPIXFOLD_BENCH=ON >/dev/null
cmake --build "$build" --target pixfold pixfold_batch_inputs pixfold_interleave pixfold_write_floor >/dev/null
build=$(cd "$build" && pwd)
pixfold=$build/pixfold
interleave=$build/bench/pixfold_interleave
writeFloor=$build/bench/pixfold_write_floor
inputs=$build/batch-inputs
if [ ! -e "$inputs/.done" ] || [ "$build/bench/pixfold_batch_inputs" -nt "$inputs/.done" ]; then
  rm -rf "$inputs"
  "$build/bench/pixfold_batch_inputs" "$inputs" "$count"
  touch "$inputs/.done"
fi
files=("$inputs"/pic*.png)
few=("${files[@]:0:$small}")
# The same picture under 1,000 names, so that only the number of files
# differs between the memory figures.
same=$build/batch-same
if [ ! -e "$same/.done" ] || [ "$inputs/.done" -nt "$same/.done" ]; then
  rm -rf "$same"
  mkdir -p "$same"
  for ((i = 0; i < count; i++)); do ln "$inputs/pic0000.png" "$(printf '%s/same%04d.png' "$same" "$i")"; done
  touch "$same/.done"
fi
copies=("$same"/same*.png)
fewCopies=("${copies[@]:0:$small}")
cores=$(nproc)

scratch=$(mktemp -d)
# The same runs with the outputs in RAM, where no file system flush
# stands between the jobs: that shows how pixfold itself scales.
ram=$(mktemp -d -p /dev/shm 2>/dev/null || mktemp -d)
trap 'rm -rf "$scratch" "$ram"' EXIT
mkdir -p "$ram/one" "$ram/all" "$ram/split" "$ram/w1" "$ram/wall" "$scratch/w1" "$scratch/wall"
mkdir -p "$scratch/one" "$scratch/all" "$scratch/few1" "$scratch/fewall" "$scratch/m1" "$scratch/m2" "$scratch/m3" \
  "$scratch/m4"

# For comparison: the same files split into one list per core, converted
# by that many separate -j 1 processes at once. They share nothing but the
# machine, so what slows them beside each other (a fully loaded processor,
# shared caches and memory, the hypervisor) slows the jobs of -b as well;
# each also pays its own start.
split=$scratch/split.sh
{
  echo '#!/usr/bin/env bash'
  for ((k = 0; k < cores; k++)); do
    printf '%q -q -b -j 1 -td %q' "$pixfold" "$ram/split"
    for ((i = k; i < count; i += cores)); do printf ' %q' "${files[$i]}"; done
    echo ' &'
  done
  echo 'wait'
} >"$split"
chmod +x "$split"

div() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
within() { awk -v a="$1" -v b="$2" 'BEGIN { print (a <= b) ? "yes" : "NO" }'; }

echo "== machine"
echo "$cores CPUs, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//'), load $(cut -d' ' -f1-3 /proc/loadavg)"
fsOf() { df -T "$1" | awk 'NR == 2 { print $2 }'; }
echo "commit $(git rev-parse --short HEAD 2>/dev/null || echo unknown), outputs on $(fsOf "$scratch") (disk) and $(fsOf "$ram") (ram)"

echo
echo "== pixfold -q -b -td OUT, $count and $small pictures, -j 1 and all $cores cores (in turn, $runs times)"
before=${BEFORE:-}
beforeRuns=()
if [ -n "$before" ]; then
  mkdir -p "$scratch/b1" "$scratch/ball" "$ram/b1" "$ram/ball"
  beforeRuns=(-- "$before" -q -b -j 1 -td "$scratch/b1" "${files[@]}" -- "$before" -q -b -td "$scratch/ball" "${files[@]}"
              -- "$before" -q -b -j 1 -td "$ram/b1" "${files[@]}" -- "$before" -q -b -td "$ram/ball" "${files[@]}")
fi
mapfile -t r < <("$interleave" "$runs" \
  -- "$pixfold" -q -b -j 1 -td "$scratch/one" "${files[@]}" \
  -- "$pixfold" -q -b -td "$scratch/all" "${files[@]}" \
  -- "$pixfold" -q -b -j 1 -td "$scratch/few1" "${few[@]}" \
  -- "$pixfold" -q -b -td "$scratch/fewall" "${few[@]}" \
  -- "$pixfold" -q -b -j 1 -td "$ram/one" "${files[@]}" \
  -- "$pixfold" -q -b -td "$ram/all" "${files[@]}" \
  -- "$split" "${beforeRuns[@]}")
read -r oneMs _ onePeak <<<"${r[0]}"
read -r allMs _ allPeak <<<"${r[1]}"
read -r fewOneMs _ fewOnePeak <<<"${r[2]}"
read -r fewAllMs _ fewAllPeak <<<"${r[3]}"
read -r ramOneMs _ ramOnePeak <<<"${r[4]}"
read -r ramAllMs _ ramAllPeak <<<"${r[5]}"
read -r splitMs _ _ <<<"${r[6]}"
[ "$(ls "$scratch/all" | wc -l)" = "$count" ] || { echo "bench/batch.sh: not every picture was written" >&2; exit 1; }

printf "%-22s %10s %14s %10s\n" run "wall ms" "pictures/s" "peak KB"
printf "%-22s %10s %14s %10s\n" "$count files, -j 1" "$oneMs" "$(div "$count" "$(div "$oneMs" 1000)")" "$onePeak"
printf "%-22s %10s %14s %10s\n" "$count files, -j $cores" "$allMs" "$(div "$count" "$(div "$allMs" 1000)")" "$allPeak"
printf "%-22s %10s %14s %10s\n" "$small files, -j 1" "$fewOneMs" "$(div "$small" "$(div "$fewOneMs" 1000)")" "$fewOnePeak"
printf "%-22s %10s %14s %10s\n" "$small files, -j $cores" "$fewAllMs" "$(div "$small" "$(div "$fewAllMs" 1000)")" "$fewAllPeak"
printf "%-22s %10s %14s %10s\n" "$count files, -j 1, ram" "$ramOneMs" "$(div "$count" "$(div "$ramOneMs" 1000)")" "$ramOnePeak"
printf "%-22s %10s %14s %10s\n" "$count files, -j $cores, ram" "$ramAllMs" "$(div "$count" "$(div "$ramAllMs" 1000)")" "$ramAllPeak"
printf "%-22s %10s %14s\n" "$cores processes, ram" "$splitMs" "$(div "$count" "$(div "$splitMs" 1000)")"
echo "(the last: the files split into $cores lists, one -j 1 process each, all at once, sharing nothing:" \
  "$(div "$ramOneMs" "$splitMs")x the -j 1 run)"
if [ -n "$before" ]; then
  echo
  echo "== $before (before) in the same turns, $count files"
  printf "%-22s %10s %10s %14s %14s\n" run "before ms" "after ms" "before pic/s" "after pic/s"
  k=7
  for row in "disk, -j 1:$oneMs" "disk, -j $cores:$allMs" "ram, -j 1:$ramOneMs" "ram, -j $cores:$ramAllMs"; do
    read -r beforeMs _ _ <<<"${r[$k]}"
    afterMs=${row##*:}
    printf "%-22s %10s %10s %14s %14s\n" "${row%:*}" "$beforeMs" "$afterMs" "$(div "$count" "$(div "$beforeMs" 1000)")" \
      "$(div "$count" "$(div "$afterMs" 1000)")"
    k=$((k + 1))
  done
fi

echo
echo "== peak memory: one picture under $count and under $small names ($runs times)"
mapfile -t m < <("$interleave" "$runs" \
  -- "$pixfold" -q -b -j 1 -td "$scratch/m1" "${copies[@]}" \
  -- "$pixfold" -q -b -j 1 -td "$scratch/m2" "${fewCopies[@]}" \
  -- "$pixfold" -q -b -td "$scratch/m3" "${copies[@]}" \
  -- "$pixfold" -q -b -td "$scratch/m4" "${fewCopies[@]}")
read -r _ _ sameOne <<<"${m[0]}"
read -r _ _ sameFewOne <<<"${m[1]}"
read -r _ _ sameAll <<<"${m[2]}"
read -r _ _ sameFewAll <<<"${m[3]}"
printf "%-22s %10s %10s\n" "" "$count files" "$small files"
printf "%-22s %10s %10s\n" "-j 1, peak KB" "$sameOne" "$sameFewOne"
printf "%-22s %10s %10s\n" "-j $cores, peak KB" "$sameAll" "$sameFewAll"

# The file system alone: the same number of outputs of a koala .prg's size
# written and renamed over the last run's, with no conversion. A batch
# cannot end sooner than this; on a journalling disk it hardly gets faster
# with more threads, so it bounds the speed-up there.
echo
echo "== the file system alone: $count files of 10,003 bytes written and renamed over, no conversion ($runs times)"
mapfile -t w < <("$interleave" "$runs" \
  -- "$writeFloor" 1 "$count" 10003 "$scratch/w1" \
  -- "$writeFloor" "$cores" "$count" 10003 "$scratch/wall" \
  -- "$writeFloor" 1 "$count" 10003 "$ram/w1" \
  -- "$writeFloor" "$cores" "$count" 10003 "$ram/wall")
read -r diskW1 _ _ <<<"${w[0]}"
read -r diskWall _ _ <<<"${w[1]}"
read -r ramW1 _ _ <<<"${w[2]}"
read -r ramWall _ _ <<<"${w[3]}"
printf "%-22s %10s %10s\n" "" "disk ms" "ram ms"
printf "%-22s %10s %10s\n" "1 thread" "$diskW1" "$ramW1"
printf "%-22s %10s %10s\n" "$cores threads" "$diskWall" "$ramWall"
echo "so the speed-up on disk cannot exceed $(div "$oneMs" "$diskWall") (-j 1 time / the file system's time at $cores threads)"

# Processor time of one more run each: what the work costs, whatever else
# the machine does meanwhile (wall time shows only the cores left free).
cpu() { /usr/bin/time -f "%e %U %S" "$@" 2>&1 >/dev/null | tail -1; }
read -r oneWall oneUser oneSys <<<"$(cpu "$pixfold" -q -b -j 1 -td "$scratch/one" "${files[@]}")"
read -r allWall allUser allSys <<<"$(cpu "$pixfold" -q -b -td "$scratch/all" "${files[@]}")"
read -r ramOneWall ramOneUser ramOneSys <<<"$(cpu "$pixfold" -q -b -j 1 -td "$ram/one" "${files[@]}")"
read -r ramAllWall ramAllUser ramAllSys <<<"$(cpu "$pixfold" -q -b -td "$ram/all" "${files[@]}")"
echo
echo "== processor time of one run of $count files (load $(cut -d' ' -f1 /proc/loadavg))"
printf "%-22s %10s %10s %10s\n" run "wall s" "user s" "sys s"
printf "%-22s %10s %10s %10s\n" "-j 1" "$oneWall" "$oneUser" "$oneSys"
printf "%-22s %10s %10s %10s\n" "-j $cores" "$allWall" "$allUser" "$allSys"
printf "%-22s %10s %10s %10s\n" "-j 1, ram" "$ramOneWall" "$ramOneUser" "$ramOneSys"
printf "%-22s %10s %10s %10s\n" "-j $cores, ram" "$ramAllWall" "$ramAllUser" "$ramAllSys"

speedup=$(div "$oneMs" "$allMs")
ramSpeedup=$(div "$ramOneMs" "$ramAllMs")
goal=$(awk -v c="$cores" 'BEGIN { printf "%.2f", 0.8 * c }')
# Bytes of peak memory per file beyond the first $small: what the names
# cost (command line, parsed copy, each file's status). A picture is
# 192,000 bytes of pixels, so anything kept per picture would show at once.
perFile() { awk -v a="$1" -v b="$2" -v n="$((count - small))" 'BEGIN { printf "%.0f", (a - b) * 1024 / n }'; }
growth1=$(perFile "$sameOne" "$sameFewOne")
growthAll=$(perFile "$sameAll" "$sameFewAll")
echo
echo "== targets"
echo "speed-up on $cores cores >= 0.8 x cores = $goal, outputs in ram: $ramSpeedup: $(within "$goal" "$ramSpeedup")"
echo "speed-up on $cores cores >= 0.8 x cores = $goal, outputs on disk: $speedup: $(within "$goal" "$speedup")"
# With many jobs the peak also depends on how much each thread's malloc
# arena happened to hold, which varies by about 1 MB from run to run.
echo "peak memory per file from $small to $count names (the names only, no picture kept):" \
  "-j 1 $growth1 bytes (<= 1024): $(within "$growth1" 1024);" \
  "-j $cores $growthAll bytes (<= 2048, arenas vary): $(within "$growthAll" 2048)"
