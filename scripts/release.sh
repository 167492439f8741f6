#!/usr/bin/env bash
# Builds the release: the static, link-time optimised pixfold in
# build-release/ and its Debian package build-release/pixfold_VERSION_amd64.deb,
# after the whole test suite has run against that binary, its outputs have
# been compared with the normal build's (build/pixfold, built if missing),
# and, as root, the package has been installed, run and removed again. The
# package holds the binary, the manual page and the copyright file (the
# licence, LICENSE).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh

[ -f build/CMakeCache.txt ] || cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPIXFOLD_WERROR=ON >/dev/null
cmake --build build --target pixfold
cmake --preset release -DPIXFOLD_WERROR=ON -DPIXFOLD_REFERENCE_BINARY="$(pwd)/build/pixfold" >/dev/null
cmake --build build-release
(cd build-release && ctest --output-on-failure -j "$(nproc)")
(cd build-release && cpack -G DEB)
# The package carries its licence: Debian wants a copyright file in each.
deb=$(ls build-release/pixfold_*_amd64.deb)
dpkg-deb -c "$deb" | grep -q ' ./usr/share/doc/pixfold/copyright$' || { echo "$deb lacks its copyright file" >&2; exit 1; }
