#!/usr/bin/env bash
# Times the HTTP client beside curl on one nginx (sendfile on, one connection for every request):
#   1. one GET of a 1 GiB body (curl -s -o /dev/null);
#   2. 2000 keep-alive GETs of a 2 KB page (curl given the 2000 URLs on one command line).
# Needs the release build of the README (build/release), nginx, curl and hyperfine. RUNS sets
# hyperfine's run count (default 10); BENCH_PROGRAM names another build of bench_http_fetch.
set -euo pipefail
cd "$(dirname "$0")/.."
bench=${BENCH_PROGRAM:-build/release/bench/bench_http_fetch}
runs=${RUNS:-10}
[ -x "$bench" ] || { echo "build $bench first (release build)" >&2; exit 2; }

work=$(mktemp -d)
nginx_pid=""
cleanup() {
  [ -n "$nginx_pid" ] && kill "$nginx_pid" 2>/dev/null && wait "$nginx_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/site"
head -c 1073741824 /dev/zero | tr '\0' 'b' >"$work/site/big.bin"
head -c 2048 /dev/zero | tr '\0' 'p' >"$work/site/page.html"
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
scripts/serve-dir.sh "$port" "$work/site" &
nginx_pid=$!
for _ in $(seq 100); do curl -s -o /dev/null "http://127.0.0.1:$port/page.html" && break; sleep 0.05; done

big="http://127.0.0.1:$port/big.bin"
page="http://127.0.0.1:$port/page.html"
urls=$(for _ in $(seq 2000); do printf '%s ' "$page"; done)

echo "== peak memory of one 1 GiB fetch"
"$bench" "$big"
echo "== 1 GiB body"
hyperfine -N --warmup 1 --runs "$runs" --export-json "$work/big.json" \
  -n curl "curl -s -o /dev/null $big" -n linkharvest "$bench $big"
echo "== 2000 keep-alive GETs of 2 KB"
hyperfine -N --warmup 1 --runs "$runs" --export-json "$work/small.json" \
  -n curl "curl -s -o /dev/null $urls" -n linkharvest "$bench $page 2000"

python3 - "$work/big.json" "$work/small.json" <<'PY'
import json, sys
for path, label in zip(sys.argv[1:], ["1 GiB body", "2000 GETs"]):
    r = {x["command"]: x for x in json.load(open(path))["results"]}
    c, l = r["curl"]["mean"], r["linkharvest"]["mean"]
    print(f"{label}: curl {c:.3f} s, linkharvest {l:.3f} s, linkharvest/curl {l / c:.2f}")
PY
