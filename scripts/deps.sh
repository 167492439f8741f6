#!/usr/bin/env bash
# Installs the Debian packages pixfold needs to build and test, when missing.
set -euo pipefail

packages=(g++ make cmake ninja-build pkg-config libpng-dev libdeflate-dev libjpeg62-turbo-dev libgif-dev
          libgtest-dev 64tass cc65 acme p7zip-full man-db strace "$@")
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
