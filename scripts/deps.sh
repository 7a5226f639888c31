#!/usr/bin/env bash
# Installs, from Debian's packages, what the asked-for commands need; quiet when all is there.
#   scripts/deps.sh [run] [demo] [screenshot] [test] [bench] [windows]   (none: all of them)
set -euo pipefail

# One list per purpose; a command asks for the purposes it needs.
build=(cmake ninja-build g++ pkg-config)
gui=(libgtk-3-dev)
site=(nginx)                                    # the sample site's server (demo, screenshot, tests)
display=(xvfb xauth fonts-dejavu-core)          # a private display for the window
screenshot=(xdotool imagemagick)                # click the window and take its picture
testpeers=(googletest libgtest-dev libgmock-dev tinyproxy microsocks openssl binutils)
tls=(libssl3)                                   # loaded at run time for https
fuzz=(clang libclang-rt-14-dev)                 # the libFuzzer targets
bench=(libbenchmark-dev curl hyperfine)
windows=(g++-mingw-w64-i686-posix binutils-mingw-w64-i686 wine wine32:i386 fonts-wine)  # the Windows build under Wine
windowstls=(dpkg-dev make perl)                 # its TLS DLLs, built from Debian's source package of openssl

packages=()
want() { packages+=("$@"); }
[ $# -gt 0 ] || set -- run demo screenshot test bench windows
for purpose in "$@"; do
  case "$purpose" in
    run) want "${build[@]}" "${gui[@]}" "${tls[@]}" ;;
    demo) want "${build[@]}" "${gui[@]}" "${site[@]}" "${tls[@]}" ;;
    screenshot) want "${build[@]}" "${gui[@]}" "${site[@]}" "${display[@]}" "${screenshot[@]}" ;;
    test) want "${build[@]}" "${gui[@]}" "${site[@]}" "${display[@]}" "${testpeers[@]}" "${fuzz[@]}" "${tls[@]}" \
      "${windows[@]}" "${windowstls[@]}" curl ;;
    bench) want "${build[@]}" "${gui[@]}" "${site[@]}" "${bench[@]}" "${tls[@]}" ;;
    windows) want "${build[@]}" "${windows[@]}" "${windowstls[@]}" ;;
    *) echo "deps.sh: unknown purpose '$purpose' (run, demo, screenshot, test, bench, windows)" >&2; exit 2 ;;
  esac
done

missing=()
for p in $(printf '%s\n' "${packages[@]}" | sort -u); do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "Installing: ${missing[*]}" >&2
# Wine runs the 32-bit Windows build with its i386 half.
dpkg --print-foreign-architectures | grep -qx i386 || $sudo dpkg --add-architecture i386
$sudo apt-get update -qq
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
  -o DPkg::Lock::Timeout=600 "${missing[@]}" >&2
