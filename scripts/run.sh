#!/usr/bin/env bash
# The run command: installs dependencies, builds the release programs into build/release/bin and
# runs the tool on the bundled sample page.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DLH_TESTS=OFF >/dev/null
cmake --build build/release -j "$(nproc)"
exec build/release/bin/linkharvest "$@" samples/site/index.html
