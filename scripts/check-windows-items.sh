#!/usr/bin/env bash
# Checks that the Windows command line, run under Wine, prints exactly what the Linux build prints
# for the same pages (items, standard error and exit status), against nginx on 127.0.0.1:
#   scripts/check-windows-items.sh LINUX_PROGRAM WINDOWS_PROGRAM WINEPREFIX
set -euo pipefail
cd "$(dirname "$0")/.."
linux=${1:?usage: check-windows-items.sh LINUX_PROGRAM WINDOWS_PROGRAM WINEPREFIX}
windows=${2:?usage: check-windows-items.sh LINUX_PROGRAM WINDOWS_PROGRAM WINEPREFIX}
prefix=${3:?usage: check-windows-items.sh LINUX_PROGRAM WINDOWS_PROGRAM WINEPREFIX}

work=$(mktemp -d)
server=""
# The status of the ended server must not become the script's: under set -e a failing command of
# the exit trap would end the script with it.
cleanup() {
  if [ -n "$server" ]; then
    kill "$server" 2>/dev/null || true
    wait "$server" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

mkdir "$work/site"
cp samples/site/index.html "$work/site/"
# A page whose items hold every byte from 0x80 to 0xFF, which code page 1252 keeps through its round
# trip, in anchors of sixteen bytes each.
{
  printf '<html><body>\n'
  for high in 8 9 a b c d e f; do
    printf '<a href="http://127.0.0.1/%s/' "$high"
    for low in 0 1 2 3 4 5 6 7 8 9 a b c d e f; do printf "\\x$high$low"; done
    printf '" class="x">bytes</a>\n'
  done
  printf '</body></html>\n'
} >"$work/site/bytes.html"

port=""
for _ in 1 2 3 4 5 6 7 8 9 10; do
  candidate=$((20000 + RANDOM % 20000))
  scripts/serve-dir.sh "$candidate" "$work/site" >/dev/null 2>&1 &
  server=$!
  for _ in $(seq 50); do
    if curl -s -o /dev/null "http://127.0.0.1:$candidate/"; then port=$candidate; break 2; fi
    kill -0 "$server" 2>/dev/null || break
    sleep 0.1
  done
  kill "$server" 2>/dev/null || true
  wait "$server" 2>/dev/null || true
  server=""
done
[ -n "$port" ] || { echo "check-windows-items: nginx did not start" >&2; exit 1; }

base="http://127.0.0.1:$port"
# No server listens on port 1 of 127.0.0.1: a refused connect, reported in the same words.
cases=("$base/" "$base/bytes.html" "-0 $base/ $base/bytes.html" "$base/missing.html" "--timeout 2000 http://127.0.0.1:1/")
failed=0
for arguments in "${cases[@]}"; do
  # shellcheck disable=SC2086 # the arguments of a case are words
  set +e
  "$linux" $arguments >"$work/linux.out" 2>"$work/linux.err"
  linuxStatus=$?
  cmake/wine-run.sh "$prefix" "$windows" $arguments >"$work/windows.out" 2>"$work/windows.err"
  windowsStatus=$?
  set -e
  if ! cmp -s "$work/linux.out" "$work/windows.out" || ! cmp -s "$work/linux.err" "$work/windows.err" ||
    [ "$linuxStatus" != "$windowsStatus" ]; then
    echo "check-windows-items: the programs differ for: $arguments (status $linuxStatus and $windowsStatus)" >&2
    diff <(od -c "$work/linux.out") <(od -c "$work/windows.out") | head -20 >&2 || true
    diff "$work/linux.err" "$work/windows.err" >&2 || true
    failed=1
  fi
done
[ "$failed" -eq 0 ] && echo "The Windows program prints what the Linux program prints for ${#cases[@]} cases."
exit "$failed"
