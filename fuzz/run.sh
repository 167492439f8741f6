#!/usr/bin/env bash
# Runs every fuzz target for TIME seconds and reports executions and
# findings.
#
#   fuzz/run.sh TIME [WORKERS] [TARGET...]
#
# WORKERS processes per target (default 3) share one corpus, so a run of
# four targets takes 4*WORKERS cores. Builds $FUZZ_BUILD (default
# build-fuzz/) with clang++-14 first. Corpora grow in its corpus/ from one
# run to the next; crash, leak, timeout and out-of-memory inputs land in its
# findings/TARGET/, and the report lists those of this run; the logs of each
# run stay in its logs/DATE-TIME/. Exits 1 when anything was found.
set -euo pipefail

time=${1:?usage: fuzz/run.sh TIME [WORKERS] [TARGET...]}
workers=${2:-3}
shift $(( $# >= 2 ? 2 : 1 ))
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(load png gif pipeline flags)

root=$(cd "$(dirname "$0")/.." && pwd)
build=${FUZZ_BUILD:-$root/build-fuzz}
cxx=${CXX:-clang++-14}
"$root/scripts/deps.sh" clang-14 libclang-rt-14-dev

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DPIXFOLD_FUZZ=ON -DPIXFOLD_TESTS=OFF >/dev/null
ninja -C "$build" >/dev/null

rm -rf "$build/seeds"
"$build/fuzz/make_seeds" "$build/seeds"

max_len() {
  case $1 in
    flags) echo 1024 ;;
    *) echo 131072 ;;
  esac
}

# Each run keeps its logs in a directory of its own.
logs=$build/logs/$(date +%Y%m%d-%H%M%S)
mkdir -p "$logs"
stamp=$logs/started
touch "$stamp"
pids=()
for target in "${targets[@]}"; do
  mkdir -p "$build/corpus/$target" "$build/findings/$target"
  extra=()
  if [ -f "$root/fuzz/$target.dict" ]; then extra+=("-dict=$root/fuzz/$target.dict"); fi
  for ((w = 0; w < workers; w++)); do
    # Out of time, memory or stack all count as findings: -timeout is per
    # input, -rss_limit_mb for the whole process, -malloc_limit_mb per
    # allocation.
    "$build/fuzz/fuzz_$target" -max_total_time="$time" -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=1024 \
      -max_len="$(max_len "$target")" -print_final_stats=1 -artifact_prefix="$build/findings/$target/" \
      "${extra[@]}" "$build/corpus/$target" "$build/seeds/$target" \
      >"$logs/$target-$w.log" 2>&1 &
    pids+=($!)
  done
done
status=0
for pid in "${pids[@]}"; do wait "$pid" || status=1; done

found=0
printf '%-10s %8s %14s %10s %8s %s\n' target cpu-s executions coverage corpus findings
for target in "${targets[@]}"; do
  execs=0
  cov=0
  for log in "$logs/$target"-*.log; do
    n=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$log" | awk '{print $2}' | tail -1)
    execs=$((execs + ${n:-0}))
    c=$(grep -o 'cov: [0-9]*' "$log" | awk '{print $2}' | sort -n | tail -1)
    if [ "${c:-0}" -gt "$cov" ]; then cov=$c; fi
  done
  corpus=$(find "$build/corpus/$target" -type f | wc -l)
  findings=$(find "$build/findings/$target" -type f -newer "$stamp" | wc -l)
  found=$((found + findings))
  printf '%-10s %8s %14s %10s %8s %s\n' "$target" "$((time * workers))" "$execs" "$cov" "$corpus" "$findings"
  find "$build/findings/$target" -type f -newer "$stamp" -printf '    %f\n'
done
if [ "$found" -ne 0 ] || [ "$status" -ne 0 ]; then exit 1; fi
