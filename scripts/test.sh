#!/usr/bin/env bash
# Builds pixfold and runs the whole test suite.
#   scripts/test.sh             normal build in build/
#   scripts/test.sh --sanitize  AddressSanitizer + UBSan build in build-sanitize/
# Where emscripten is installed, the normal run also builds and checks the
# WebAssembly programs (scripts/wasm.sh, build-wasm/).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh

dir=build
flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DPIXFOLD_WERROR=ON)
if [ "${1:-}" = "--sanitize" ]; then
  dir=build-sanitize
  flags=(-DCMAKE_BUILD_TYPE=Debug -DPIXFOLD_SANITIZE=ON -DPIXFOLD_WERROR=ON)
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
fi
cmake -S . -B "$dir" -G Ninja "${flags[@]}" >/dev/null
cmake --build "$dir"
(cd "$dir" && ctest --output-on-failure -j "$(nproc)")
if [ "$dir" = build ] && command -v emcc >/dev/null; then
  scripts/wasm.sh
fi
