#!/usr/bin/env bash
# Builds the TLS library's two DLLs for the 32-bit Windows build (libcrypto-3.dll and libssl-3.dll)
# from Debian's own source package of openssl, cross-compiled with mingw-w64, and prints the folder
# that holds them. The version is the installed libssl3's where its source package can be had (else
# the newest one the source lists offer, named in the folder's file source-version); the result is
# kept in a cache folder per installed version, so a second run builds and fetches nothing:
#   scripts/build-windows-tls.sh    (prints e.g. ~/.cache/linkharvest/windows-tls/3.0.22-1~deb12u2-HASH)
# JOBS sets the parallelism of the build (default: nproc).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh windows
jobs=${JOBS:-$(nproc)}
cache=${XDG_CACHE_HOME:-$HOME/.cache}/linkharvest/windows-tls
# What the DLLs are built with; a change of it gives a new cache entry.
options=(mingw --cross-compile-prefix=i686-w64-mingw32- shared no-asm no-tests no-legacy no-engine no-module
  -static-libgcc)
recipe=$(printf '%s ' "${options[@]}" | sha256sum | cut -c1-12)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A private apt setup that lists the sources of the system's own entries, so the system's lists,
# cache and configuration stay as they are (and no root is needed): the same entries, their type
# made deb-src.
mkdir -p "$work/apt/sources" "$work/apt/lists/partial" "$work/apt/cache"
for file in /etc/apt/sources.list.d/*.sources; do
  [ -f "$file" ] || continue
  sed -E 's/^Types:.*/Types: deb-src/' "$file" >"$work/apt/sources/$(basename "$file")"
done
for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
  [ -f "$file" ] || continue
  sed -nE 's/^[[:space:]]*deb([[:space:]])/deb-src\1/p' "$file" >"$work/apt/sources/$(basename "$file")"
done
apt=(-o Dir::Etc::SourceList=/dev/null -o "Dir::Etc::SourceParts=$work/apt/sources"
  -o "Dir::State::Lists=$work/apt/lists" -o "Dir::Cache=$work/apt/cache" -o APT::Sandbox::User=root)

installed=$(dpkg-query -W -f='${Version}' "libssl3:$(dpkg --print-architecture)" 2>/dev/null || true)
entry="$cache/${installed:-none}-$recipe"
if [ -f "$entry/libssl-3.dll" ]; then
  echo "$entry"
  exit 0
fi

apt-get "${apt[@]}" update -qq >&2
# The installed version first, then the others newest first: a mirror may hold the packages of a
# version whose source package it no longer serves whole.
mapfile -t versions < <(
  [ -z "$installed" ] || echo "$installed"
  apt-cache "${apt[@]}" showsrc openssl | sed -n 's/^Version: //p' | sort -urV
)
mkdir "$work/source"
version=""
for candidate in "${versions[@]}"; do
  if (cd "$work/source" && apt-get "${apt[@]}" source -qq "openssl=$candidate" >"$work/source.log" 2>&1); then
    version=$candidate
    break
  fi
  rm -rf "${work:?}/source" && mkdir "$work/source"
done
if [ -z "$version" ]; then
  echo "build-windows-tls: no source package of openssl could be fetched (${versions[*]})" >&2
  tail -n 5 "$work/source.log" >&2
  exit 1
fi
[ "$version" = "$installed" ] || echo "build-windows-tls: openssl $installed has no source package to fetch; building $version" >&2

echo "build-windows-tls: building openssl $version for 32-bit Windows" >&2
tree=$(find "$work/source" -mindepth 1 -maxdepth 1 -type d -name 'openssl-*' | head -n 1)
mkdir "$work/build"
(
  cd "$work/build"
  "$tree/Configure" "${options[@]}" >"$work/configure.log" 2>&1 || { tail -n 20 "$work/configure.log" >&2; exit 1; }
  # The libraries alone: no programs, tests or manuals.
  make -j "$jobs" build_libs >"$work/make.log" 2>&1 || { tail -n 30 "$work/make.log" >&2; exit 1; }
  i686-w64-mingw32-strip --strip-unneeded libcrypto-3.dll libssl-3.dll
)
# Filled beside the entry and renamed into place, so a cut run leaves no half entry.
mkdir -p "$cache"
staging=$(mktemp -d "$cache/.staging.XXXXXX")
chmod 755 "$staging"
cp "$work/build/libcrypto-3.dll" "$work/build/libssl-3.dll" "$staging/"
echo "$version" >"$staging/source-version"
rm -rf "$entry"
mv "$staging" "$entry"
echo "$entry"
