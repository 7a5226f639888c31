#!/usr/bin/env bash
# The run command: installs what it needs, builds the release programs (only the programs) into
# build/release/bin, then
#   - with URLs or options: runs the command line on them, display or not;
#   - with no arguments and a display: opens the window;
#   - with neither: runs the demo (scripts/demo.sh) instead of the build-time start page, which an
#     offline machine cannot reach, so the first run shows a harvest.
# JOBS sets the build's parallelism (default: the number of processors).
set -euo pipefail
cd "$(dirname "$0")/.."
display=${DISPLAY:-}${WAYLAND_DISPLAY:-}
[ $# -gt 0 ] || [ -n "$display" ] || exec scripts/demo.sh
scripts/deps.sh run
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DLH_TESTS=OFF -DLH_BENCH=OFF >/dev/null
cmake --build build/release -j "${JOBS:-$(nproc)}"
[ $# -eq 0 ] || exec build/release/bin/linkharvest "$@"
exec build/release/bin/linkharvest-gui
