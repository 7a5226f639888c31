#!/usr/bin/env bash
# Runs a Windows program under Wine in a given prefix, made on first use:
#   cmake/wine-run.sh PREFIX PROGRAM.exe [ARGUMENTS...]
# The locale is pinned, since Wine takes the ANSI code page from LANG and LC_ALL of the wine process
# (en_US.UTF-8 gives code page 1252, where every byte survives the round trip through UTF-16). Set
# LH_WINE_LANG to run under another one (ja_JP.UTF-8 gives code page 932).
set -euo pipefail
prefix=$(realpath -m "${1:?usage: wine-run.sh PREFIX PROGRAM [ARGUMENTS...]}")  # Wine wants it absolute
shift
export WINEPREFIX=$prefix
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
lang=${LH_WINE_LANG:-en_US.UTF-8}
if [ ! -f "$prefix/.lh-ready" ]; then
  mkdir -p "$(dirname "$prefix")"
  # Many tests may start at once: one of them makes the prefix while the others wait for it.
  (
    flock 9
    if [ ! -f "$prefix/.lh-ready" ]; then
      wineboot -i >/dev/null 2>&1
      # Windows that no window manager handles, so that closing one does not wait for it.
      wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
      # Wine's own fonts (fonts-wine: MS Sans Serif, and Marlett for the caption buttons), which this
      # build of Wine leaves out of the prefix.
      if [ -d /usr/share/wine/fonts ]; then cp /usr/share/wine/fonts/* "$prefix/drive_c/windows/Fonts/"; fi
      wineserver -w
      touch "$prefix/.lh-ready"
    fi
  ) 9>"$prefix.lock"
fi
# Given to wine alone: it reads the names, so the locale need not be installed for the shell.
exec env LANG="$lang" LC_ALL="$lang" wine "$@"
