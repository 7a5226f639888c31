# shellcheck shell=bash
# Sourced by the benchmark scripts, from the top of the repository: strict mode, the release build's
# folder (BUILD, default build/release) and RUNS (default 5), a work folder with site/ in it that is
# removed at exit, a local nginx serving that site that is ended at exit, and harvester: the program
# measured (LINKHARVEST names another build of it; default: the one in the build).
#   bench_need PROGRAM...               ends the script unless each program is built
#   bench_serve SCHEME [CURL-OPTION...] serves $work/site with scripts/serve-dir.sh (SERVE_CERT and
#                                       SERVE_KEY passed on for https) on a free port of 127.0.0.1, sets
#                                       port, and returns once page.html answers
set -euo pipefail
# shellcheck disable=SC2034 # for the sourcing script
build=${BUILD:-build/release}
# shellcheck disable=SC2034 # for the sourcing script
runs=${RUNS:-5}
# shellcheck disable=SC2034 # for the sourcing script
harvester=${LINKHARVEST:-$build/bin/linkharvest}

bench_need() {
  local program
  for program in "$@"; do
    [ -x "$program" ] || { echo "build $program first (release build)" >&2; exit 2; }
  done
}

work=$(mktemp -d)
mkdir -p "$work/site"
server_pid=""
bench_cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
  rm -rf "$work"
}
trap bench_cleanup EXIT

bench_serve() {
  local scheme=$1
  shift
  port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
  scripts/serve-dir.sh "$port" "$work/site" &
  server_pid=$!
  for _ in $(seq 100); do
    curl -s -o /dev/null "$@" "$scheme://127.0.0.1:$port/page.html" && break
    sleep 0.05
  done
}
