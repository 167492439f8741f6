#!/usr/bin/env bash
# Installs what is missing, builds pixfold and converts a bundled example.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target pixfold
build/pixfold -d -td build examples/koala.png
