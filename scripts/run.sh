#!/usr/bin/env bash
# The run command: installs dependencies, builds the release programs into build/release/bin and
# opens the window (linkharvest-gui). Without a display it runs the command line instead, with the
# arguments given (no URL: the build-time start page). scripts/demo.sh runs both offline.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DLH_TESTS=OFF >/dev/null
cmake --build build/release -j "$(nproc)"
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec build/release/bin/linkharvest-gui
fi
exec build/release/bin/linkharvest "$@"
