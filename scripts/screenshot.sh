#!/usr/bin/env bash
# Takes the README's screenshot: the window after a harvest of the sample site, under a private
# Xvfb display. Writes docs/screenshot.png. JOBS sets the build's parallelism (default: nproc).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh screenshot
source scripts/site.sh

pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  stop_site
}
trap cleanup EXIT

start_site samples/site
cmake -S . -B build/demo -G Ninja -DCMAKE_BUILD_TYPE=Release -DLH_TESTS=OFF -DLH_BENCH=OFF \
  -DSTART_PAGE_URL="$site_url" >/dev/null
cmake --build build/demo -j "${JOBS:-$(nproc)}"

displayfile=$(mktemp)
Xvfb -displayfd 3 -screen 0 1024x640x24 -nolisten tcp 3>"$displayfile" &
pids+=($!)
for _ in $(seq 100); do [ -s "$displayfile" ] && break; sleep 0.1; done
[ -s "$displayfile" ] || { echo "Xvfb did not start within 10 s" >&2; exit 1; }
DISPLAY=":$(cat "$displayfile")"
export DISPLAY
rm -f "$displayfile"

build/demo/bin/linkharvest-gui &
pids+=($!)
window=""
for _ in $(seq 100); do
  window=$(xdotool search --name '^Form1$' 2>/dev/null | head -n 1) && [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || { echo "the window did not appear within 10 s" >&2; exit 1; }
sleep 0.5
# Button1 sits at 16,16 with a size of 75 x 25: click its middle.
xdotool mousemove --window "$window" 53 28 click 1
sleep 1.5
mkdir -p docs
import -window "$window" docs/screenshot.png
echo "wrote docs/screenshot.png"
