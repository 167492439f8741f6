#!/usr/bin/env bash
# The Debian package from end to end: cpack builds it, its fields and files
# are checked, dpkg installs it into this machine, the installed
# /usr/bin/pixfold shows its help and converts a picture the way the build's
# binary does, man finds its page, and dpkg removes it again, leaving no file
# and no package entry behind.
# Usage: package_test.sh BUILD_DIR PICTURE
# Exits 77 (skipped) when not root, without dpkg, or when a pixfold is
# already installed (that one is left alone).
set -euo pipefail
build=$1 picture=$2

[ "$(id -u)" = 0 ] || { echo "skipped: installing the package needs root"; exit 77; }
for tool in dpkg dpkg-deb dpkg-query cpack flock; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is missing"; exit 77; }
done

# Builds of other checkouts run this test too; one at a time on the machine.
exec 9>/var/lock/pixfold-package-test.lock
flock -w 280 9 || { echo "FAIL: another package test holds the lock"; exit 1; }

installed() { dpkg-query -W -f='${db:Status-Status}' pixfold 2>/dev/null | grep -qv '^not-installed$'; }
files=(/usr/bin/pixfold /usr/share/man/man1/pixfold.1.gz /usr/share/man/man1/pixfold.1 /usr/share/doc/pixfold/copyright)
if installed; then echo "skipped: a pixfold package is installed already"; exit 77; fi
for f in "${files[@]}"; do
  [ ! -e "$f" ] || { echo "skipped: $f exists already"; exit 77; }
done

work=$(mktemp -d)
ours=0
cleanup() {
  if [ "$ours" = 1 ] && installed; then dpkg -r pixfold >/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# dpkg refuses while another dpkg or apt runs; wait for it a while.
dpkg_locked() {
  local log=$work/dpkg.log
  for _ in $(seq 60); do
    if dpkg "$@" >"$log" 2>&1; then return 0; fi
    grep -q 'lock' "$log" || { cat "$log"; return 1; }
    sleep 2
  done
  cat "$log"
  return 1
}

(cd "$build" && cpack -G DEB -B "$work" >"$work/cpack.log") || { cat "$work/cpack.log"; exit 1; }
deb=$(ls "$work"/pixfold_*.deb)
echo "built $(basename "$deb")"

fail() { echo "FAIL: $*"; exit 1; }
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = pixfold ] || fail "Package: $(field Package)"
[ "$(field Section)" = graphics ] || fail "Section: $(field Section)"
[ "$(field Architecture)" = amd64 ] || fail "Architecture: $(field Architecture)"
[ "$(field Maintainer)" = "pixfold developers <pixfold@localhost>" ] || fail "Maintainer: $(field Maintainer)"
[ -z "$(field Depends)" ] || fail "Depends: $(field Depends)"
field Description | grep -q 'Commodore 64' || fail "Description: $(field Description)"
contents=$(dpkg-deb -c "$deb" | awk '{ print $6 }')
for f in ./usr/bin/pixfold ./usr/share/man/man1/pixfold.1.gz ./usr/share/doc/pixfold/copyright; do
  grep -qx "$f" <<<"$contents" || fail "the package lacks $f"
done

ours=1
dpkg_locked -i "$deb" || fail "dpkg -i"
installed || fail "dpkg -i left pixfold not installed"
/usr/bin/pixfold -h >"$work/help.txt" 2>&1
grep -q -- '-mode' "$work/help.txt" || fail "no help screen from /usr/bin/pixfold"
(cd "$work" && /usr/bin/pixfold -q -o installed.prg "$picture" && "$build/pixfold" -q -o built.prg "$picture")
cmp "$work/installed.prg" "$work/built.prg" || fail "the installed pixfold converts differently"
if command -v man >/dev/null; then
  [ "$(man -w pixfold)" = /usr/share/man/man1/pixfold.1.gz ] || fail "man -w pixfold: $(man -w pixfold)"
fi
grep -q 'Copyright (c) .* the pixfold developers' /usr/share/doc/pixfold/copyright || fail "no licence in the copyright file"
echo "installed: /usr/bin/pixfold shows its help and converts $(basename "$picture")"

dpkg_locked -r pixfold || fail "dpkg -r"
ours=0
! installed || fail "dpkg -r left pixfold installed"
for f in "${files[@]}"; do
  [ ! -e "$f" ] || fail "dpkg -r left $f"
done
if dpkg-query -W pixfold >/dev/null 2>&1; then
  fail "dpkg still lists pixfold: $(dpkg-query -W -f='${db:Status-Abbrev}' pixfold)"
fi
echo "removed: no file and no package entry left"
