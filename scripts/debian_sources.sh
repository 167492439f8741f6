#!/usr/bin/env bash
# Fetches and unpacks Debian source packages into a folder of the build, for
# the cross builds (WebAssembly, Windows) that cannot link the machine's own
# libraries. apt runs with a private state under DEST, so the machine's apt
# configuration stays untouched; its deb-src entries are derived from the
# machine's own deb entries at run time.
#
#   scripts/debian_sources.sh DEST PACKAGE...
#
# Each PACKAGE (a source package name: zlib, libpng1.6, giflib, libjpeg-turbo,
# libdeflate), optionally as NAME=VERSION to pin the version the native build
# links (the newest source when the archive no longer has it), is unpacked once into DEST/NAME; a later call with the same DEST does
# nothing for it. Prints the folder of each package, one a line.
set -euo pipefail
[ $# -ge 2 ] || { echo "usage: $0 DEST PACKAGE..." >&2; exit 2; }
dest=$(mkdir -p "$1" && cd "$1" && pwd)
shift

for tool in apt-get dpkg-source; do
  command -v "$tool" >/dev/null || { echo "$0: $tool is needed (Debian's apt and dpkg-dev)" >&2; exit 1; }
done

state="$dest/apt"
mkdir -p "$state/lists/partial" "$state/parts" "$state/archives/partial"

# deb-src entries from the machine's deb entries: deb822 files and one-line lists.
derive() {
  local f
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    sed -E 's/^Types:.*/Types: deb-src/' "$f"
    echo
  done > "$state/parts/derived.sources"
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    sed -nE 's/^[[:space:]]*deb([[:space:]]+\[[^]]*\])?[[:space:]]+/deb-src\1 /p' "$f"
  done > "$state/parts/derived.list"
  [ -s "$state/parts/derived.sources" ] || rm -f "$state/parts/derived.sources"
  [ -s "$state/parts/derived.list" ] || rm -f "$state/parts/derived.list"
}

apt_private=(-o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts="$state/parts"
             -o Dir::State::Lists="$state/lists" -o Dir::Cache::Archives="$state/archives"
             -o Dir::State::Status=/var/lib/dpkg/status -o APT::Sandbox::User=root
             -o Debug::NoLocking=1)

missing=()
for p in "$@"; do [ -d "$dest/${p%%=*}" ] || missing+=("$p"); done
if [ ${#missing[@]} -gt 0 ]; then
  derive
  if [ ! -e "$state/updated" ]; then
    apt-get "${apt_private[@]}" -qq update >&2
    touch "$state/updated"
  fi
  for p in "${missing[@]}"; do
    name=${p%%=*}
    work="$dest/.fetch-$name"
    rm -rf "$work" && mkdir -p "$work"
    # The archive may have moved on by a revision (security updates): then
    # the newest source of the same package, said on standard error.
    if ! (cd "$work" && apt-get "${apt_private[@]}" -qq --download-only source "$p" >&2 2>/dev/null); then
      [ "$p" != "$name" ] || exit 1
      echo "$0: ${p#*=} of $name is no longer in the archive; taking its newest source" >&2
      (cd "$work" && apt-get "${apt_private[@]}" -qq --download-only source "$name" >&2)
    fi
    dsc=$(ls "$work"/*.dsc | head -n 1)
    dpkg-source --no-check -x "$dsc" "$work/tree" >/dev/null
    mv "$work/tree" "$dest/$name"
    rm -rf "$work"
  done
fi
for p in "$@"; do echo "$dest/${p%%=*}"; done
