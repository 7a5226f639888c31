#!/usr/bin/env bash
# Takes the README's screenshot of the Windows window: the 32-bit build under Wine after a harvest of
# the sample site, on a private Xvfb display. Writes docs/screenshot-windows.png.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh screenshot windows
port=${DEMO_PORT:-18081}
cmake -S . -B build/windows-demo -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/i686-w64-mingw32.cmake \
  -DCMAKE_BUILD_TYPE=Release -DLH_TESTS=OFF -DLH_BENCH=OFF -DSTART_PAGE_URL="http://127.0.0.1:$port" >/dev/null
cmake --build build/windows-demo -j "$(nproc)" --target linkharvest-gui
prefix="$PWD/build/windows-demo/wineprefix"

pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  WINEPREFIX="$prefix" wineserver -k 2>/dev/null || true
  wait 2>/dev/null || true
}
trap cleanup EXIT

scripts/serve-dir.sh "$port" samples/site &
pids+=($!)
displayfile=$(mktemp)
Xvfb -displayfd 3 -screen 0 1024x640x24 -nolisten tcp 3>"$displayfile" &
pids+=($!)
for _ in $(seq 50); do [ -s "$displayfile" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$displayfile")"
rm -f "$displayfile"

cmake/wine-run.sh "$prefix" build/windows-demo/bin/linkharvest-gui.exe &
pids+=($!)
window=""
for _ in $(seq 300); do window=$(xdotool search --name '^Form1$' 2>/dev/null | head -n 1) && [ -n "$window" ] && break; sleep 0.1; done
[ -n "$window" ] || { echo "the window did not appear" >&2; exit 1; }
sleep 1
# The list has the focus: Tab moves it to Button1, and the space bar presses the button.
xdotool windowfocus --sync "$window" key Tab space
sleep 2
mkdir -p docs
import -window "$window" docs/screenshot-windows.png
echo "wrote docs/screenshot-windows.png"
