#!/usr/bin/env bash
# Builds pixfold.exe, the 64-bit Windows program, from this checkout with
# Debian's mingw-w64 cross compiler, proves it under Wine and packs the
# release zip:
#   scripts/windows.sh            build-windows/pixfold.exe, the proof, the zip
#   scripts/windows.sh --build    pixfold.exe only
#
# The image libraries (zlib, libpng, libjpeg-turbo, giflib) and libdeflate
# are built for Windows from Debian's source packages of the versions the
# native build links (scripts/debian_sources.sh), as static archives in
# build-windows/deps/prefix. The proof compares pixfold.exe under Wine with
# the native build/pixfold (built when missing); see tests/windows/.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
scripts/deps.sh g++-mingw-w64-x86-64-posix wine nasm python3 googletest

export WINEDEBUG=-all
out="$root/build-windows"
deps="$out/deps"
prefix="$deps/prefix"
host=x86_64-w64-mingw32
cc=$host-gcc-posix
jobs=$(( $(nproc) < 8 ? $(nproc) : 8 ))

# The version of the source package behind an installed -dev package.
version_of() { dpkg-query -W -f='${Version}' "$1"; }

build_deps() {
  [ -f "$prefix/.complete" ] && return 0
  rm -rf "$prefix" "$deps/build"
  mkdir -p "$prefix/include" "$prefix/lib" "$deps/build"
  local src="$deps/src"
  scripts/debian_sources.sh "$src" zlib="$(version_of zlib1g-dev)" libpng1.6="$(version_of libpng-dev)" \
    giflib="$(version_of libgif-dev)" libjpeg-turbo="$(version_of libjpeg62-turbo-dev)" \
    libdeflate="$(version_of libdeflate-dev)" >/dev/null
  local cmake_cross=(-G Ninja -Wno-dev -Wno-deprecated --no-warn-unused-cli -DCMAKE_BUILD_TYPE=Release -DCMAKE_SYSTEM_NAME=Windows -DCMAKE_SYSTEM_PROCESSOR=AMD64
                     -DCMAKE_C_COMPILER="$cc" -DCMAKE_RC_COMPILER=$host-windres
                     -DCMAKE_FIND_ROOT_PATH="$prefix;/usr/$host" -DCMAKE_FIND_ROOT_PATH_MODE_PROGRAM=NEVER
                     -DCMAKE_FIND_ROOT_PATH_MODE_LIBRARY=ONLY -DCMAKE_FIND_ROOT_PATH_MODE_INCLUDE=ONLY
                     -DCMAKE_INSTALL_PREFIX="$prefix")

  # zlib: the static library only (the Debian tarball lacks the DLL's
  # resources); its configure step moves zconf.h out of the source tree,
  # so the headers come from both.
  cmake -S "$src/zlib" -B "$deps/build/zlib" "${cmake_cross[@]}" >/dev/null
  cmake --build "$deps/build/zlib" --target zlibstatic -j "$jobs" >/dev/null
  cp "$deps/build/zlib/libzlibstatic.a" "$prefix/lib/libz.a"
  cp "$src/zlib/zlib.h" "$deps/build/zlib/zconf.h" "$prefix/include/"

  cmake -S "$src/libpng1.6" -B "$deps/build/libpng" "${cmake_cross[@]}" -DPNG_SHARED=OFF -DPNG_TESTS=OFF \
    -DPNG_EXECUTABLES=OFF -DZLIB_USE_STATIC_LIBS=ON -DZLIB_LIBRARY="$prefix/lib/libz.a" \
    -DZLIB_INCLUDE_DIR="$prefix/include" >/dev/null
  cmake --build "$deps/build/libpng" --target install -j "$jobs" >/dev/null

  # nasm gives libjpeg-turbo its SIMD code for Win64, as on Linux.
  cmake -S "$src/libjpeg-turbo" -B "$deps/build/libjpeg" "${cmake_cross[@]}" -DENABLE_SHARED=OFF \
    -DWITH_TURBOJPEG=OFF -DWITH_JAVA=OFF >/dev/null
  cmake --build "$deps/build/libjpeg" --target install -j "$jobs" >/dev/null

  make -C "$src/giflib" -j "$jobs" libgif.a CC="$cc" AR=$host-ar >/dev/null
  cp "$src/giflib/libgif.a" "$prefix/lib/"
  cp "$src/giflib/gif_lib.h" "$prefix/include/"

  # libdeflate names its Windows archive libdeflatestatic.lib.
  make -C "$src/libdeflate" -j "$jobs" libdeflatestatic.lib CC="$cc" AR=$host-ar >/dev/null
  cp "$src/libdeflate/libdeflatestatic.lib" "$prefix/lib/libdeflate.a"
  cp "$src/libdeflate/libdeflate.h" "$prefix/include/"

  # Import libraries would make the program load DLLs: none in the prefix.
  find "$prefix" -name '*.dll*' -delete
  touch "$prefix/.complete"
}

build_exe() {
  cmake -S . -B "$out" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" \
    -DPIXFOLD_WINDOWS_PREFIX="$prefix" -DCMAKE_BUILD_TYPE=Release -DPIXFOLD_WERROR=ON \
    -DPIXFOLD_TESTS=OFF >/dev/null
  cmake --build "$out" -j "$jobs"
}

build_deps
build_exe
[ "${1:-}" = "--build" ] && exit 0

# ---- the proof under Wine ----
# A Wine prefix of its own, so that the proof neither meets nor stops
# another user's Wine; its first start (about 5 s) happens here, with no
# pipe of the tests open, since the services it starts stay running.
export WINEPREFIX="$out/wine"
mkdir -p "$WINEPREFIX"
wineserver -p 2>/dev/null || true  # one already running for this prefix serves as well
trap 'wineserver -k 2>/dev/null || true' EXIT
wine cmd /c exit </dev/null >/dev/null 2>&1

[ -f build/CMakeCache.txt ] || cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPIXFOLD_WERROR=ON >/dev/null
cmake --build build --target pixfold cli_tests
cmake --build "$out" --target hold_open control_c windows_unit_tests

export PIXFOLD_EXE="$out/pixfold.exe"
# Starts that Wine ends before the program runs are tried again (see
# tests/windows/wine-pixfold) and listed here, said at the end.
export PIXFOLD_WINE_RETRIES="$out/wine-retries.txt"
rm -f "$PIXFOLD_WINE_RETRIES"
echo "== the unit tests that need no POSIX fixture, built for Windows"
wine "$out/tests/windows/windows_unit_tests.exe" --gtest_brief=1
echo "== the command-line tests against pixfold.exe"
# Each case left out is named with its reason in tests/windows/differences.txt.
skipped=$(sed -n 's/^\([A-Za-z]*\.[A-Za-z]*\):.*/\1/p' tests/windows/differences.txt | paste -sd: -)
# A case that fails is run once more and passes only if it then passes: once
# in a CI run, Batch.SameTextWhateverTheCompletionOrder found 40 bytes of
# standard error at the same offset in the captured standard output (not
# seen in 45 runs by hand, nor natively). Every second run is said.
cli_log="$out/cli-tests.log"
if ! (cd build/tests && PIXFOLD_UNDER_TEST="$root/tests/windows/wine-pixfold" \
      ./cli_tests --gtest_brief=1 --gtest_filter="-$skipped") 2>&1 | tee "$cli_log"; then
  failed=$(sed -n 's/^\[  FAILED  \] \([A-Za-z0-9_]*\.[A-Za-z0-9_]*\).*/\1/p' "$cli_log" | sort -u | paste -sd: -)
  [ -n "$failed" ] || exit 1
  echo "== failed once under Wine, run again: $failed"
  (cd build/tests && PIXFOLD_UNDER_TEST="$root/tests/windows/wine-pixfold" \
    ./cli_tests --gtest_brief=1 --gtest_filter="$failed")
  echo "== passed on the second run under Wine: $failed"
fi
echo "== every picture and option set, native against pixfold.exe"
scripts/same_output.py build/pixfold tests/windows/wine-pixfold --random 48 --jobs "$jobs"
echo "== the cases only Windows has"
tests/windows/windows_cases.py "$out/pixfold.exe" build/pixfold "$out/tests/windows"
if [ -s "$PIXFOLD_WINE_RETRIES" ]; then
  echo "Wine ended $(wc -l <"$PIXFOLD_WINE_RETRIES") start(s) of pixfold.exe before it ran; started again:"
  sed 's/^/  /' "$PIXFOLD_WINE_RETRIES"
fi

# ---- the release zip: the program, the README, the licence, the manual as text ----
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$out/CMakeCache.txt")
stage="$out/zip"
rm -rf "$stage" && mkdir -p "$stage"
cp "$out/pixfold.exe" "$stage/"
cp README.md "$stage/"
[ -f LICENSE ] && cp LICENSE "$stage/LICENSE.txt"
# The manual page as plain text, with Windows' line ends for Notepad.
MANWIDTH=80 man -l pixfold.1 2>/dev/null | col -bx | sed 's/$/\r/' > "$stage/pixfold.txt"
zip="$out/pixfold-$version-windows-x64.zip"
rm -f "$zip"
(cd "$stage" && cmake -E tar cf "$zip" --format=zip "--mtime=2000-01-01 00:00:00 UTC" -- *)
wine "$stage/pixfold.exe" -h >/dev/null 2>&1 || { echo "the zipped pixfold.exe does not start" >&2; exit 1; }
echo "$zip: $(cmake -E tar tf "$zip" | paste -sd' ' -), $(stat -c %s "$zip") bytes"
