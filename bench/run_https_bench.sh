#!/usr/bin/env bash
# The HTTPS benchmark: linkharvest beside curl on one local nginx over TLS (TLS 1.3 with the one
# cipher TLS_AES_128_GCM_SHA256, so both negotiate the same), both trusting the same --cacert, made
# here with the openssl command. Over TLS nginx cannot use sendfile and its own encryption takes much
# of the wall time, so each program's CPU time (user + system) is given beside its wall time.
#   1. a 1 GiB page fetched and harvested        vs  curl -s -o /dev/null
#   2. 2000 keep-alive GETs of a 2 KB page        vs  curl with the 2000 URLs on one command line
#   3. one GET as a whole process (loading the library and the trust store included)  vs  curl
# Each figure is the median of RUNS runs (default 5; ten times as many for the short row 3, whose
# few milliseconds vary much from run to run); the ratio is ours / curl's.
# LINKHARVEST names another build of the program to measure (default: the one in the build).
# Needs the release build of the README (build/release, with bench/), nginx, curl and openssl.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/bench-common.sh
bench_need "$harvester" "$build/bench/bench_page"

p256=(-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes)
openssl req -x509 "${p256[@]}" -keyout "$work/ca.key" -out "$work/ca.pem" -days 2 -subj "/CN=bench CA" \
  -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign" 2>/dev/null
openssl req -new "${p256[@]}" -keyout "$work/server.key" -out "$work/server.csr" -subj /CN=127.0.0.1 2>/dev/null
printf 'subjectAltName=IP:127.0.0.1\nextendedKeyUsage=serverAuth\n' >"$work/server.ext"
openssl x509 -req -in "$work/server.csr" -CA "$work/ca.pem" -CAkey "$work/ca.key" -set_serial 1 -days 2 \
  -extfile "$work/server.ext" -out "$work/server.pem" 2>/dev/null

"$build/bench/bench_page" 1073741824 >"$work/site/big.html"
"$build/bench/bench_page" 2048 4 | head -c 2048 >"$work/site/page.html"
SERVE_CERT="$work/server.pem" SERVE_KEY="$work/server.key" bench_serve https --cacert "$work/ca.pem"

python3 - "$build" "$port" "$work" "$runs" "$harvester" <<'PY'
import os, statistics, subprocess, sys, time

build, port, work, runs = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
base = f"https://127.0.0.1:{port}"
ca = f"{work}/ca.pem"
ours_cmd = [sys.argv[5], "--no-progress", "--cacert", ca]
curl_cmd = ["curl", "-s", "--cacert", ca]

def run(command):
    """Wall and CPU seconds of one run, its output dropped."""
    before = os.times()
    start = time.perf_counter()
    status = subprocess.run(command, stdout=subprocess.DEVNULL).returncode
    wall = time.perf_counter() - start
    after = os.times()
    if status != 0:
        sys.exit(f"failed ({status}): {command[:6]}")
    cpu = (after.children_user - before.children_user) + (after.children_system - before.children_system)
    return wall, cpu

def row(name, ours, theirs, goal, repeat=1):
    our_runs, their_runs = [], []
    for _ in range(runs * repeat):
        our_runs.append(run(ours))
        their_runs.append(run(theirs))
    ow = statistics.median(r[0] for r in our_runs); oc = statistics.median(r[1] for r in our_runs)
    tw = statistics.median(r[0] for r in their_runs); tc = statistics.median(r[1] for r in their_runs)
    ratio = ow / tw
    verdict = "ok" if ratio <= goal else f"MISSES <= {goal}"
    print(f"{name:30} ours {ow:7.3f} s (cpu {oc:6.3f})  curl {tw:7.3f} s (cpu {tc:6.3f})  "
          f"ratio {ratio:5.2f} {verdict}", flush=True)

big = f"{base}/big.html"
page = f"{base}/page.html"
row("1 GiB page over https", ours_cmd + [big], curl_cmd + ["-o", "/dev/null", big], 1.3)
row("2000 keep-alive GETs", ours_cmd + [page] * 2000, curl_cmd + [page] * 2000, 1.0)
row("one GET as a whole process", ours_cmd + [page], curl_cmd + ["-o", "/dev/null", page], 1.0, repeat=10)
PY
