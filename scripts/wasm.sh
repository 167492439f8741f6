#!/usr/bin/env bash
# Builds pixfold as WebAssembly with Debian's emscripten, then checks it.
#
#   scripts/wasm.sh            build into build-wasm/ and run the checks
#   scripts/wasm.sh --build    build only
#
# What it makes, in build-wasm/:
#   pixfold/pixfold.js (+ .wasm)   the Node command (real files, NODERAWFS)
#   web/                           the static page with its module (MEMFS, in a worker)
#   pixfold-*.tgz                  the npm package of the Node command (npm pack)
# The image libraries are Debian's source packages of the versions the native
# build links (scripts/debian_sources.sh), built with emcc into build-wasm/prefix;
# nothing of them is kept in the repository.
#
# The checks: the unit tests under Node (ctest), the native and the Node
# command over one table of command lines (tests/wasm/same_cli.py), the page
# in headless Chromium (tests/wasm/browser_test.mjs) and the packed command.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build_only=false
[ "${1:-}" = "--build" ] && build_only=true

scripts/deps.sh emscripten nodejs python3 chromium dpkg-dev
# npm comes with Debian's npm package or inside a nodejs build that bundles it.
command -v npm >/dev/null || scripts/deps.sh npm
export NODE_PATH=/usr/share/nodejs  # emcc's own JavaScript tools need it
jobs=$(nproc)

out="$root/build-wasm"
prefix="$out/prefix"
mkdir -p "$prefix/lib" "$prefix/include"

# ---- the libraries, once per build folder ----
installed_source() {  # the Debian source version behind an installed -dev package
  dpkg-query -W -f='${source:Version}' "$1"
}
mapfile -t trees < <(scripts/debian_sources.sh "$out/sources" \
  "zlib=$(installed_source zlib1g-dev)" "libpng1.6=$(installed_source libpng-dev)" \
  "giflib=$(installed_source libgif-dev)" "libjpeg-turbo=$(installed_source libjpeg62-turbo-dev)" \
  "libdeflate=$(installed_source libdeflate-dev)")
zlib=${trees[0]} png=${trees[1]} gif=${trees[2]} jpeg=${trees[3]} deflate=${trees[4]}

cmake_lib() {  # SOURCE BUILD ARGS...: a CMake library built and installed into the prefix
  local src=$1 dir=$2
  shift 2
  emcmake cmake -S "$src" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_FIND_ROOT_PATH="$prefix" "$@" >"$dir.log" 2>&1 \
    || { cat "$dir.log" >&2; exit 1; }
  cmake --build "$dir" -j "$jobs" >>"$dir.log" 2>&1 && cmake --install "$dir" >>"$dir.log" 2>&1 \
    || { cat "$dir.log" >&2; exit 1; }
}

libs="$out/libs"
mkdir -p "$libs"
if [ ! -e "$libs/done" ]; then
  start=$(date +%s.%N)
  # zlib: its own configure script, static only.
  (cd "$zlib" && emconfigure ./configure --static --prefix="$prefix" >"$libs/zlib.log" 2>&1 &&
   emmake make -j "$jobs" install >>"$libs/zlib.log" 2>&1) || { cat "$libs/zlib.log" >&2; exit 1; }
  cmake_lib "$png" "$libs/png" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
    -DZLIB_ROOT="$prefix"
  # libjpeg-turbo measures size_t wrongly under emcmake.
  cmake_lib "$jpeg" "$libs/jpeg" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF \
    -DSIZE_T=4 -DUNSIGNED_LONG=4
  # giflib and libdeflate 1.14: plain makefiles; header and archive by hand.
  (cd "$gif" && emmake make -j "$jobs" libgif.a CC=emcc AR=emar >"$libs/gif.log" 2>&1) \
    || { cat "$libs/gif.log" >&2; exit 1; }
  cp "$gif/gif_lib.h" "$prefix/include/" && cp "$gif/libgif.a" "$prefix/lib/"
  (cd "$deflate" && emmake make -j "$jobs" libdeflate.a CC=emcc AR=emar >"$libs/deflate.log" 2>&1) \
    || { cat "$libs/deflate.log" >&2; exit 1; }
  cp "$deflate/libdeflate.h" "$prefix/include/" && cp "$deflate/libdeflate.a" "$prefix/lib/"
  # GoogleTest from Debian's sources on this machine, for the unit tests under Node.
  cmake_lib /usr/src/googletest "$libs/gtest" -DBUILD_GMOCK=OFF -Dgtest_disable_pthreads=ON \
    -DCMAKE_CXX_FLAGS=-fexceptions
  touch "$libs/done"
  awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { printf "libraries built in %.1f s\n", b - a }'
fi

# ---- pixfold: the Node command, the page's module, the unit tests ----
node_bin=$(command -v node)
emcmake cmake -S . -B "$out/pixfold" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPIXFOLD_WERROR=ON \
  -DCMAKE_FIND_ROOT_PATH="$prefix" -DCMAKE_CROSSCOMPILING_EMULATOR="$node_bin" >"$out/configure.log" 2>&1 \
  || { cat "$out/configure.log" >&2; exit 1; }
cmake --build "$out/pixfold"

# ---- the npm package of the Node command ----
npm_dir="$out/pixfold/npm"
(cd "$out" && npm pack --silent "$npm_dir" >/dev/null)
package=$(ls -t "$out"/pixfold-*.tgz | head -n 1)
echo "built: $out/pixfold/pixfold.js, $out/pixfold/web/, $package"
$build_only && exit 0

# ---- the checks ----
# The native program to compare against: the test build, brought up to date.
native="$root/build/pixfold"
[ -e build/build.ninja ] || cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPIXFOLD_WERROR=ON >/dev/null
cmake --build build --target pixfold >/dev/null
(cd "$out/pixfold" && ctest -L unit -j "$jobs" --output-on-failure >"$out/unit.log" 2>&1) \
  || { cat "$out/unit.log"; exit 1; }
grep -E "tests passed" "$out/unit.log" | sed 's/^/unit tests under Node: /'
python3 tests/wasm/same_cli.py "$native" "$out/pixfold/pixfold.js" --jobs "$jobs"

# The packed command installed as a user would, into a scratch prefix.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
npm install --silent --global --offline --no-audit --no-fund --prefix "$scratch/prefix" "$package" >/dev/null
(cd "$scratch" && "$scratch/prefix/bin/pixfold" -q -d "$root/examples/koala.png" &&
 "$native" -q -d -o native.prg "$root/examples/koala.png" && cmp koala.prg native.prg)
echo "npm package: 1 passed, 0 failed"

# The browser test's driver, from npm without a browser of its own.
modules="$out/node"
if [ ! -d "$modules/node_modules/puppeteer-core" ]; then
  mkdir -p "$modules"
  (cd "$modules" && PUPPETEER_SKIP_DOWNLOAD=1 npm install --silent --no-save --no-package-lock --no-audit --no-fund \
    puppeteer-core@24 >/dev/null)
fi
node tests/wasm/browser_test.mjs "$native" "$out/pixfold/web" "$modules/node_modules"
