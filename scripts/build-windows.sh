#!/usr/bin/env bash
# Builds the 32-bit Windows programs with the mingw-w64 cross compiler: build/windows/bin/ then holds
# linkharvest.exe (and linkharvest-gui.exe where the Windows window is built), with the TLS DLLs they
# load for https (scripts/build-windows-tls.sh). Run them with
#   cmake/wine-run.sh build/windows/wineprefix build/windows/bin/linkharvest.exe URL
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh windows
tls=$(scripts/build-windows-tls.sh)
cmake -S . -B build/windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/i686-w64-mingw32.cmake \
  -DCMAKE_BUILD_TYPE=Release -DLH_BENCH=OFF -DLH_WINDOWS_TLS_DIR="$tls" >/dev/null
targets=(linkharvest)
cmake --build build/windows --target help | grep -q '^linkharvest-gui:' && targets+=(linkharvest-gui)
cmake --build build/windows -j "$(nproc)" --target "${targets[@]}"
ls build/windows/bin/
