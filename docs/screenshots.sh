#!/usr/bin/env bash
# Remakes the emulator screenshots of the README, the preview and the clash
# map beside them: converts every example picture with its displayer and
# photographs it running in VICE with the
# c64shot tool (set C64SHOT to its path; C64SHOT_CORE_DIR to where it may
# keep its emulator cores, by default build/c64cores).
#   docs/screenshots.sh      after building pixfold in build/
set -euo pipefail
cd "$(dirname "$0")/.."
c64shot=${C64SHOT:-../shared/tools/c64shot/c64shot}
export C64SHOT_CORE_DIR=${C64SHOT_CORE_DIR:-$PWD/build/c64cores}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

pids=()
for mode in koala hires mccharset sccharset mcsprites scsprites; do
  build/pixfold -q -d -o "$work/$mode.prg" "examples/$mode.png" >/dev/null
  "$c64shot" "$work/$mode.prg" "docs/screenshot-$mode.png" --palette pepto-pal &
  pids+=($!)
done
# The forms with a colour per cell or sprite.
for name in sccharcolors mccharcolors colorsprites; do
  build/pixfold -q -d -cc -o "$work/$name.prg" "examples/$name.png" >/dev/null
  "$c64shot" "$work/$name.prg" "docs/screenshot-$name.png" --palette pepto-pal &
  pids+=($!)
done
build/pixfold -q -d -m ecm -o "$work/ecm.prg" examples/ecm.png >/dev/null
# The level's first screen, and after twenty presses of cursor right.
build/pixfold -q -d -map -cc -o "$work/level.prg" examples/level.png >/dev/null
"$c64shot" "$work/level.prg" "$work/level.png" --palette pepto-pal --shots 3,9 \
  --keys "$(seq 0 19 | awk '{printf "%s%.2f:right", (NR > 1 ? "," : ""), 3.2 + 0.25 * $1}')" &
pids+=($!)
"$c64shot" "$work/ecm.prg" docs/screenshot-ecm.png --palette pepto-pal &
pids+=($!)
for pid in "${pids[@]}"; do wait "$pid"; done
cp "$work/level-1.png" docs/screenshot-level.png
cp "$work/level-2.png" docs/screenshot-level-scrolled.png
# What pixfold reads back from the koala file, and the clash map of the
# picture it refuses (the section "Checking a picture").
build/pixfold -q -p -d -o "$work/koala.prg" examples/koala.png >/dev/null
cp "$work/koala.preview.png" docs/preview-koala.png
build/pixfold -q -p -o "$work/clash.prg" examples/clash.png 2>/dev/null || true
cp "$work/clash.clashes.png" docs/clashes-clash.png
# The example animation as its frame files show it, an animated GIF.
build/pixfold -q -p -o "$work/ball0.prg" examples/ball0.png examples/ball1.png examples/ball2.png examples/ball3.png >/dev/null
cp "$work/ball0.preview.gif" docs/preview-ball.gif
