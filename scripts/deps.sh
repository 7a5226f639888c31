#!/usr/bin/env bash
# Installs what building, testing and running need, from Debian's packages. Quiet when all is there.
set -euo pipefail

packages=(cmake ninja-build g++ clang libclang-rt-14-dev pkg-config googletest libgtest-dev libgmock-dev
  libbenchmark-dev libgtk-3-dev fonts-dejavu-core xvfb xauth xdotool nginx tinyproxy microsocks hyperfine curl imagemagick)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "Installing: ${missing[*]}" >&2
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
