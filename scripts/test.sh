#!/usr/bin/env bash
# The test command: installs dependencies, then builds and runs every test.
#   1. the whole suite in a debug build with AddressSanitizer and UndefinedBehaviorSanitizer, under a
#      private Xvfb display for the window tests;
#   2. the thread, lock, TCP client and fault-sweep tests again under ThreadSanitizer;
#   3. each libFuzzer target for a few seconds (FUZZ_SECONDS, default 5) as a smoke check;
#   4. the release build with the tests and the benchmarks, built only, so -O3 stays free of warnings;
#   5. the 32-bit Windows build under Wine, with the TLS DLLs it loads: its suite, and its command line
#      against the Linux one over http and https.
# Warnings are errors in every build here (LH_WERROR). JOBS sets the parallelism (default: nproc).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh test

jobs=${JOBS:-$(nproc)}
fuzz_seconds=${FUZZ_SECONDS:-5}
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

echo "== debug build with AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build/debug -G Ninja -DCMAKE_BUILD_TYPE=Debug -DLH_SANITIZE=address,undefined -DLH_BENCH=OFF \
  -DLH_WERROR=ON >/dev/null
cmake --build build/debug -j "$jobs"
# The window tests need a display: xvfb-run starts a private Xvfb for the run and ends it after.
xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" ctest --test-dir build/debug --output-on-failure -j "$jobs"

echo "== thread, lock, TCP client and fault-sweep tests under ThreadSanitizer"
cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DLH_SANITIZE=thread -DLH_BENCH=OFF -DLH_WERROR=ON >/dev/null
cmake --build build/tsan -j "$jobs"
TSAN_OPTIONS=halt_on_error=1 ctest --test-dir build/tsan --output-on-failure -j "$jobs" -R 'Thread|Lock|FaultSweep|IdTCPClient'

echo "== fuzz targets, ${fuzz_seconds} s each"
CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug -DLH_FUZZ=ON \
  -DLH_SANITIZE=address,undefined -DLH_TESTS=OFF -DLH_BENCH=OFF -DLH_GUI=OFF -DLH_WERROR=ON >/dev/null
cmake --build build/fuzz -j "$jobs"
for target in build/fuzz/fuzz/fuzz_*; do
  [ -x "$target" ] || continue
  name=$(basename "$target")
  corpus="build/fuzz/corpus/$name"
  mkdir -p "$corpus"
  seeds=()
  [ -d "fuzz/seeds/$name" ] && seeds=("fuzz/seeds/$name")
  echo "-- $name"
  "$target" -max_total_time="$fuzz_seconds" -rss_limit_mb=2048 -print_final_stats=0 "$corpus" "${seeds[@]}" \
    2>"build/fuzz/$name.log" || { tail -n 50 "build/fuzz/$name.log"; exit 1; }
done

echo "== release build with the tests and the benchmarks"
cmake -S . -B build/release-tests -G Ninja -DCMAKE_BUILD_TYPE=Release -DLH_TESTS=ON -DLH_BENCH=ON \
  -DLH_WERROR=ON >/dev/null
cmake --build build/release-tests -j "$jobs"

echo "== the Windows build under Wine"
# The TLS DLLs beside its programs, built once from Debian's source package of openssl and then
# taken from the cache.
windows_tls=$(JOBS=$jobs scripts/build-windows-tls.sh)
cmake -S . -B build/windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/i686-w64-mingw32.cmake -DCMAKE_BUILD_TYPE=Release \
  -DLH_BENCH=OFF -DLH_WERROR=ON -DLH_WINDOWS_TLS_DIR="$windows_tls" >/dev/null
cmake --build build/windows -j "$jobs"
# One wineserver serves the whole stage and ends with it. Programs that start at once with no server
# race to start one and wait for the services the first of them started; so the server is started
# first, kept, and given its services by a program of its own whose output goes nowhere. It starts
# inside the window system the tests use, which it keeps.
export WINEPREFIX="$PWD/build/windows/wineprefix"
trap 'wineserver -k 2>/dev/null || true' EXIT
xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" bash -c '
  set -euo pipefail
  cmake/wine-run.sh "$WINEPREFIX" cmd.exe /c exit </dev/null >/dev/null 2>&1  # makes the prefix on first use
  wineserver -w
  wineserver -p </dev/null >/dev/null 2>&1
  cmake/wine-run.sh "$WINEPREFIX" cmd.exe /c exit </dev/null >/dev/null 2>&1
  ctest --test-dir build/windows --output-on-failure -j "$1"
  scripts/check-windows-items.sh build/debug/bin/linkharvest build/windows/bin/linkharvest.exe "$WINEPREFIX"' _ "$jobs"
echo "All tests passed."
