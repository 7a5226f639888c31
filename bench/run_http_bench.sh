#!/usr/bin/env bash
# The HTTP benchmark: every row of the command line's speed table, measured in one run on one local
# nginx (sendfile on, keep-alive) beside its anchor, as whole-process wall times:
#   1. a 1 GiB page of the anchor benchmarks' filler fetched and harvested   vs  curl -s -o /dev/null
#   2. the same                                                              vs  curl piped into anchor_scan
#   3. a 200 MB page with 2,000,000 anchors                                  vs  memmem_pass (read, then memmem)
#   4. 2000 keep-alive GETs of a 2 KB page on one connection                 vs  mini_reader sending our
#                                                                                request head byte for byte
#      (and, for information, vs mini_reader's own minimal head: the server's work differs there)
#   5. one GET as a whole process                                            vs  curl
# Each ratio (ours / theirs) is the median of RUNS paired runs (default 5; the side that runs first
# alternates from pair to pair), so it is not the quotient of the medians shown. A run of row 5 is 20
# processes one after another, its time shown per process: one process alone is too short to time
# steadily. Peaks are our program's largest resident set, from one more run. The items of rows 1 and 3 are
# checked against anchor_scan's plain whole-page scan of the same file. ROWS (default "1 2 3 4 5") picks
# the rows to run; the large pages are written only when a row that needs them is picked. LINKHARVEST
# names another build of the program to measure (default: the one in the build).
# Needs the release build of the README (build/release, with bench/), nginx and curl.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/bench-common.sh
rows=${ROWS:-1 2 3 4 5}
bench_need "$harvester" "$build/bench/bench_page" "$build/bench/anchor_scan" \
  "$build/bench/memmem_pass" "$build/bench/mini_reader"

case " $rows " in *" 1 "* | *" 2 "*) "$build/bench/bench_page" 1073741824 >"$work/site/big.html" ;; esac
case " $rows " in *" 3 "*) "$build/bench/bench_page" 200000000 2000000 >"$work/site/anchors.html" ;; esac
"$build/bench/bench_page" 2048 4 | head -c 2048 >"$work/site/page.html"
bench_serve http

python3 - "$build" "$port" "$work" "$runs" "$rows" "$harvester" <<'PY'
import os, statistics, subprocess, sys, time

build, port, work, runs = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
rows = {int(number) for number in sys.argv[5].split()}
base = f"http://127.0.0.1:{port}"
harvest = [sys.argv[6], "--no-progress"]

def run(command, shell=False, repeat=1):
    """Wall seconds of one run (the mean of REPEAT runs one after another), its output dropped."""
    start = time.perf_counter()
    for _ in range(repeat):
        status = subprocess.run(command, shell=shell, stdout=subprocess.DEVNULL).returncode
        if status != 0:
            sys.exit(f"failed ({status}): {command}")
    return (time.perf_counter() - start) / repeat

def peak(command):
    """Peak resident MiB of one run, through GNU time: a child of this interpreter would count the
    interpreter's own pages from before its exec."""
    report = f"{work}/peak"
    subprocess.run(["/usr/bin/time", "-f", "%M", "-o", report] + command, stdout=subprocess.DEVNULL, check=True)
    with open(report) as lines:
        return int(lines.read().split()[-1]) / 1024

def row(name, ours, theirs, anchor, shell_theirs=False, goal=None, peak_goal=None, repeat=1):
    ratios, our_times, their_times = [], [], []
    for number in range(runs):
        # Each side goes first in every other pair, so neither always meets the other's warm (or
        # disturbed) server and caches.
        if number % 2 == 0:
            o = run(ours, repeat=repeat)
            t = run(theirs, shell=shell_theirs, repeat=repeat)
        else:
            t = run(theirs, shell=shell_theirs, repeat=repeat)
            o = run(ours, repeat=repeat)
        ratios.append(o / t); our_times.append(o); their_times.append(t)
    ratio = statistics.median(ratios)
    verdict = "" if goal is None else ("  ok" if ratio <= goal else f"  MISSES <= {goal}")
    most = peak(ours)
    peak_text = f"peak {most:7.1f} MiB" + ("" if peak_goal is None else
                (" ok" if most <= peak_goal else f" MISSES <= {peak_goal}"))
    print(f"{name:34} ours {statistics.median(our_times):8.4f} s  {anchor:28} {statistics.median(their_times):8.4f} s"
          f"  ratio {ratio:5.2f}{verdict}  {peak_text}")

def request_head(url):
    """The exact request head our program sends for URL, from its -v lines ("> " and a lone ">")."""
    shown = subprocess.run(harvest + ["-v", url], capture_output=True, check=True).stderr.decode("latin-1")
    lines = []
    for line in shown.splitlines():
        if line == ">":
            path = f"{work}/head"
            with open(path, "wb") as head:
                head.write(("\r\n".join(lines) + "\r\n\r\n").encode("latin-1"))
            return path
        if line.startswith("> "):
            lines.append(line[2:])
    sys.exit(f"no request head in the -v output for {url}")

def check_items(path):
    """The harvest's items over HTTP equal the plain whole-page scan of the file."""
    ours = subprocess.run(harvest + [f"{base}/{path}"], capture_output=True, check=True).stdout
    with open(f"{work}/site/{path}", "rb") as page:
        theirs = subprocess.run([f"{build}/bench/anchor_scan"], stdin=page, capture_output=True, check=True).stdout
    same = "equal" if ours == theirs else "DIFFER"
    counts = ours.count(b"\n"), theirs.count(b"\n")
    print(f"items of {path}: {counts[0]} harvested, {counts[1]} by the plain scan: {same}")

big = f"{base}/big.html"
if rows & {1, 2}:
    check_items("big.html")
if 3 in rows:
    check_items("anchors.html")
if 1 in rows:
    row("1 GiB page fetched and harvested", harvest + [big], ["curl", "-s", "-o", "/dev/null", big],
        "curl -o /dev/null", goal=1.3, peak_goal=64)
if 2 in rows:
    row("the same", harvest + [big], f"curl -s {big} | {build}/bench/anchor_scan >/dev/null",
        "curl | anchor_scan", shell_theirs=True, goal=0.4)
if 3 in rows:
    row("200 MB page, 2,000,000 anchors", harvest + [f"{base}/anchors.html"],
        [f"{build}/bench/memmem_pass", f"{work}/site/anchors.html"], "memmem pass over the file", goal=1.0,
        peak_goal=64)
if 4 in rows:
    reader = [f"{build}/bench/mini_reader", "127.0.0.1", port, "/page.html", "2000"]
    row("2000 keep-alive GETs", harvest + [f"{base}/page.html"] * 2000,
        reader + [request_head(f"{base}/page.html")], "mini_reader, our head", goal=1.15)
    row("the same", harvest + [f"{base}/page.html"] * 2000, reader, "mini_reader, minimal head")
if 5 in rows:
    row("one GET as a whole process", harvest + [f"{base}/page.html"],
        ["curl", "-s", "-o", "/dev/null", f"{base}/page.html"], "curl -o /dev/null", goal=0.3, repeat=20)
PY
