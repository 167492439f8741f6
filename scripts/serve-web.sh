#!/usr/bin/env bash
# Serves the web page on http://127.0.0.1:PORT/ (default 8064), building it
# first when it is missing (scripts/wasm.sh --build).
#   scripts/serve-web.sh [PORT]
set -euo pipefail
cd "$(dirname "$0")/.."
web=build-wasm/pixfold/web
[ -e "$web/pixfold-web.wasm" ] || scripts/wasm.sh --build
exec node scripts/serve-web.mjs "$web" "${1:-8064}"
