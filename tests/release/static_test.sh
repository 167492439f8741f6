#!/usr/bin/env bash
# The release binary needs nothing from the machine it runs on: no program
# interpreter and no shared library in its headers, and it converts a
# picture inside a directory that holds only itself and the picture, with
# an empty environment (a chroot as root, else in a user namespace where the
# kernel allows one). The file it writes there is the one it writes outside.
# Usage: static_test.sh PIXFOLD PICTURE
set -euo pipefail
pixfold=$1 picture=$2

headers=$(readelf -ld "$pixfold")
if grep -q 'Requesting program interpreter' <<<"$headers"; then
  echo "FAIL: $pixfold asks for a program interpreter:"
  grep 'interpreter' <<<"$headers"
  exit 1
fi
if grep -q '(NEEDED)' <<<"$headers"; then
  echo "FAIL: $pixfold needs shared libraries:"
  grep '(NEEDED)' <<<"$headers"
  exit 1
fi
echo "no program interpreter, no shared library"

root=$(mktemp -d)
outside=$(mktemp -d)
trap 'rm -rf "$root" "$outside"' EXIT
cp "$pixfold" "$root/pixfold"
cp "$picture" "$root/picture.png"
(cd "$outside" && "$pixfold" -q -o out.prg "$picture")

if [ "$(id -u)" = 0 ]; then
  enter=("$(command -v chroot)" "$root")
elif unshare --user --map-root-user true 2>/dev/null; then
  enter=("$(command -v unshare)" --user --map-root-user "$(command -v chroot)" "$root")
else
  echo "not root and no user namespaces: the run inside an empty directory is left out"
  exit 0
fi
env -i "${enter[@]}" /pixfold -h >"$outside/help.txt" 2>&1
grep -q -- '-mode' "$outside/help.txt" || { echo "FAIL: no help screen inside the chroot"; exit 1; }
env -i "${enter[@]}" /pixfold -q -d -o /out.prg /picture.png
env -i "${enter[@]}" /pixfold -q -o /plain.prg /picture.png
cmp "$root/plain.prg" "$outside/out.prg"
[ -s "$root/out.prg" ] || { echo "FAIL: no displayer file written inside the chroot"; exit 1; }
echo "converts inside a directory holding only itself and the picture ($(basename "${enter[0]}"))"
