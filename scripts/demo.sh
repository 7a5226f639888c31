#!/usr/bin/env bash
# The demo that needs no internet: serves the bundled sample site on a free port of 127.0.0.1, runs
# linkharvest against it, and, when a display exists, opens the window built to fetch that site.
# JOBS sets the build's parallelism (default: the number of processors).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh demo
source scripts/site.sh

start_site samples/site
trap stop_site EXIT
# The window fetches the page fixed when it is built: build it for this run's address.
cmake -S . -B build/demo -G Ninja -DCMAKE_BUILD_TYPE=Release -DLH_TESTS=OFF -DLH_BENCH=OFF \
  -DSTART_PAGE_URL="$site_url" >/dev/null
cmake --build build/demo -j "${JOBS:-$(nproc)}"

echo "== linkharvest $site_url/"
build/demo/bin/linkharvest "$site_url/"
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "== linkharvest-gui (click Button1; close the window to end the demo)"
  build/demo/bin/linkharvest-gui
fi
