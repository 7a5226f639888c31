#!/usr/bin/env bash
# The demo that needs no internet: serves the bundled sample site on loopback, runs linkharvest
# against it, and, when a display exists, opens the window built to fetch that site.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
port=${DEMO_PORT:-18080}
url="http://127.0.0.1:$port"

cmake -S . -B build/demo -G Ninja -DCMAKE_BUILD_TYPE=Release -DLH_TESTS=OFF -DLH_BENCH=OFF \
  -DSTART_PAGE_URL="$url" >/dev/null
cmake --build build/demo -j "$(nproc)"

scripts/serve-dir.sh "$port" samples/site &
server=$!
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null || true' EXIT
for _ in $(seq 50); do (echo >"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break; sleep 0.1; done

echo "== linkharvest $url/"
build/demo/bin/linkharvest "$url/"
if [ -n "${DISPLAY:-}" ]; then
  echo "== linkharvest-gui (click Button1; close the window to end the demo)"
  build/demo/bin/linkharvest-gui
fi
