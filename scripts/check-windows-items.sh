#!/usr/bin/env bash
# Checks that the Windows command line, run under Wine, prints exactly what the Linux build prints
# for the same pages (items, standard error and exit status), against nginx on 127.0.0.1, over http
# and over https with certificates made here by the openssl command (whose TLS server also cuts a
# body without close_notify). The Windows program's folder must hold the TLS DLLs
# (scripts/build-windows-tls.sh); a copy of the program in a folder without them must fail https
# with "Could not load SSL library.":
#   scripts/check-windows-items.sh LINUX_PROGRAM WINDOWS_PROGRAM WINEPREFIX
set -euo pipefail
cd "$(dirname "$0")/.."
linux=${1:?usage: check-windows-items.sh LINUX_PROGRAM WINDOWS_PROGRAM WINEPREFIX}
windows=${2:?usage: check-windows-items.sh LINUX_PROGRAM WINDOWS_PROGRAM WINEPREFIX}
prefix=${3:?usage: check-windows-items.sh LINUX_PROGRAM WINDOWS_PROGRAM WINEPREFIX}

work=$(mktemp -d)
servers=()
# The status of an ended server must not become the script's: under set -e a failing command of
# the exit trap would end the script with it.
cleanup() {
  for server in "${servers[@]}"; do
    kill "$server" 2>/dev/null || true
    wait "$server" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT

folder=$(dirname "$windows")
for dll in libcrypto-3.dll libssl-3.dll; do
  [ -f "$folder/$dll" ] || { echo "check-windows-items: no $dll beside $windows (scripts/build-windows-tls.sh)" >&2; exit 1; }
done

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
# A page of some MiB, which comes in many TLS records and many reads.
seq 1 60000 | sed 's|.*|<p>a line of text before the link</p><a href="http://127.0.0.1/page/&" class="x">&</a>|' \
  >"$work/site/large.html"

# A test authority and a server certificate it issued for the address 127.0.0.1 only, so that a
# request for localhost fails the name check.
key=(-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes)
openssl req -x509 "${key[@]}" -keyout "$work/ca.key" -out "$work/ca.pem" -days 30 -subj "/CN=linkharvest test CA" \
  -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign 2>/dev/null
openssl req -new "${key[@]}" -keyout "$work/server.key" -out "$work/server.csr" -subj "/CN=127.0.0.1" 2>/dev/null
printf 'basicConstraints=CA:FALSE\nsubjectAltName=IP:127.0.0.1\nextendedKeyUsage=serverAuth\n' >"$work/server.ext"
openssl x509 -req -in "$work/server.csr" -CA "$work/ca.pem" -CAkey "$work/ca.key" -set_serial 1 -days 30 \
  -extfile "$work/server.ext" -out "$work/server.pem" 2>/dev/null
# The authority also in a folder of hashed names, as --capath takes it.
mkdir "$work/roots"
cp "$work/ca.pem" "$work/roots/"
openssl rehash "$work/roots"

# Starts scripts/serve-dir.sh on a free port (its environment: the words after SCHEME) and sets
# port to it, once the server answers with this run's token.
token="check-windows-items-$$"
serve() {
  local scheme=$1 candidate
  shift
  port=""
  for _ in 1 2 3 4 5 6 7 8 9 10; do
    candidate=$((20000 + RANDOM % 12000))
    env "$@" scripts/serve-dir.sh "$candidate" "$work/site" "$token" >/dev/null 2>&1 &
    servers+=($!)
    for _ in $(seq 50); do
      if curl -skI "$scheme://127.0.0.1:$candidate/" 2>/dev/null | grep -q "X-Served-By: $token"; then
        port=$candidate
        return 0
      fi
      kill -0 "${servers[-1]}" 2>/dev/null || break
      sleep 0.1
    done
  done
  echo "check-windows-items: nginx did not start for $scheme" >&2
  exit 1
}
serve http
base="http://127.0.0.1:$port"
serve https SERVE_CERT="$work/server.pem" SERVE_KEY="$work/server.key"
tls="https://127.0.0.1:$port"
ca="--cacert $work/ca.pem"

# No server listens on port 1 of 127.0.0.1: a refused connect, reported in the same words.
cases=("$base/" "$base/bytes.html" "-0 $base/ $base/bytes.html" "$base/missing.html" "--timeout 2000 http://127.0.0.1:1/"
  # https: trusted through --cacert or --capath; several pages on one connection (-v shows a single
  # connect, the TLS version, cipher and certificate names); the system's store, which does not trust
  # the test authority; a name the certificate does not hold; -k; an older TLS than the server
  # speaks; a server that speaks no TLS.
  "$ca $tls/" "$ca $tls/bytes.html" "--capath $work/roots $tls/"
  "-v $ca $tls/ $tls/large.html $tls/bytes.html $tls/missing.html" "$tls/"
  "$ca https://localhost:${tls##*:}/" "-k https://localhost:${tls##*:}/" "--tls-max 1.2 $ca $tls/"
  "--timeout 5000 $ca https://127.0.0.1:${base##*:}/")
failed=0

# Runs COMMAND with its output in OUT.out and OUT.err.
direct() {
  local out=$1
  shift
  "$@" >"$out.out" 2>"$out.err"
}

# Runs COMMAND, the URL of a peer added, with its output in OUT.out and OUT.err. The peer, the
# openssl command's TLS server, sends the answer of cut.response at once and is killed once it has
# read the request: the stream ends without close_notify.
cut_peer() {
  local out=$1 candidate peer="" feeder client status
  shift
  for _ in 1 2 3 4 5 6 7 8 9 10; do
    candidate=$((20000 + RANDOM % 12000))
    rm -f "$work/feed" "$work/peer.log"
    mkfifo "$work/feed"
    (cat "$work/cut.response" && exec sleep 120) >"$work/feed" &
    feeder=$!
    openssl s_server -naccept 1 -accept "127.0.0.1:$candidate" -cert "$work/server.pem" -key "$work/server.key" \
      <"$work/feed" >"$work/peer.log" 2>&1 &
    peer=$!
    servers+=("$feeder" "$peer")
    for _ in $(seq 50); do
      grep -q '^ACCEPT' "$work/peer.log" 2>/dev/null && break 2
      kill -0 "$peer" 2>/dev/null || break
      sleep 0.1
    done
    kill "$peer" "$feeder" 2>/dev/null
    wait "$peer" "$feeder" 2>/dev/null
    peer=""
  done
  [ -n "$peer" ] || { echo "check-windows-items: the TLS peer did not start" >&2; return 99; }
  "$@" "https://127.0.0.1:$candidate/" >"$out.out" 2>"$out.err" &
  client=$!
  for _ in $(seq 300); do
    grep -q '^GET ' "$work/peer.log" && break
    kill -0 "$client" 2>/dev/null || break
    sleep 0.1
  done
  sleep 0.2  # the answer went out before the request was read (the server reads its input first)
  kill -KILL "$peer" 2>/dev/null
  kill "$feeder" 2>/dev/null
  wait "$peer" "$feeder" 2>/dev/null
  wait "$client" && status=0 || status=$?
  # The same words for the peer of either run.
  sed -i "s|https://127.0.0.1:$candidate/|https://127.0.0.1:PORT/|" "$out.err"
  return "$status"
}

# Runs both programs with the words of ARGUMENTS through RUNNER (direct or cut_peer) and reports a
# difference of their items, standard error or exit status.
compare() {
  local arguments=$1 runner=$2 linuxStatus windowsStatus
  set +e
  # shellcheck disable=SC2086 # the arguments of a case are words
  "$runner" "$work/linux" "$linux" $arguments
  linuxStatus=$?
  # shellcheck disable=SC2086
  "$runner" "$work/windows" cmake/wine-run.sh "$prefix" "$windows" $arguments
  windowsStatus=$?
  set -e
  # The responses' dates may fall in different seconds.
  sed -i '/^< Date: /d' "$work/linux.err" "$work/windows.err"
  if ! cmp -s "$work/linux.out" "$work/windows.out" || ! cmp -s "$work/linux.err" "$work/windows.err" ||
    [ "$linuxStatus" != "$windowsStatus" ]; then
    echo "check-windows-items: the programs differ for: $arguments (status $linuxStatus and $windowsStatus)" >&2
    diff <(od -c "$work/linux.out") <(od -c "$work/windows.out") | head -20 >&2 || true
    diff "$work/linux.err" "$work/windows.err" >&2 || true
    failed=1
  fi
}

for arguments in "${cases[@]}"; do compare "$arguments" direct; done
# A body that runs until the close, cut without close_notify: never taken for whole.
printf 'HTTP/1.0 200 OK\r\n\r\n<a href="http://127.0.0.1/cut" class="x">cut</a>\n' >"$work/cut.response"
compare "--timeout 5000 $ca" cut_peer
cases+=(cut)

# The system's store: once the test authority is among the roots of the prefix's user (the registry
# entry a root store keeps: the certificate as property 32 of a serialized element, under its SHA-1
# thumbprint), the Windows program trusts the server without --cacert, as the Linux one does with it.
thumbprint=$(openssl x509 -in "$work/ca.pem" -noout -fingerprint -sha1 | sed 's/.*=//; s/://g')
root="HKCU\\Software\\Microsoft\\SystemCertificates\\Root\\Certificates\\$thumbprint"
openssl x509 -in "$work/ca.pem" -outform der -out "$work/ca.der"
dword() { printf '%02x%02x%02x%02x' $(($1 & 255)) $((($1 >> 8) & 255)) $((($1 >> 16) & 255)) $((($1 >> 24) & 255)); }
blob="$(dword 32)$(dword 1)$(dword "$(stat -c %s "$work/ca.der")")$(od -An -tx1 -v "$work/ca.der" | tr -d ' \n')"
cmake/wine-run.sh "$prefix" reg add "$root" /v Blob /t REG_BINARY /d "$blob" /f >/dev/null
set +e
cmake/wine-run.sh "$prefix" "$windows" "$tls/" >"$work/windows.out" 2>"$work/windows.err"
windowsStatus=$?
set -e
cmake/wine-run.sh "$prefix" reg delete "$root" /f >/dev/null
# shellcheck disable=SC2086 # the option and its file are two words
if [ "$windowsStatus" != 0 ] || ! "$linux" $ca "$tls/" | cmp -s - "$work/windows.out"; then
  echo "check-windows-items: the Windows program did not trust a root of the system's store (status $windowsStatus):" >&2
  cat "$work/windows.err" >&2
  failed=1
fi

# The program alone in a folder, without the DLLs: https fails before anything connects, http works.
mkdir "$work/alone"
cp "$windows" "$work/alone/"
set +e
cmake/wine-run.sh "$prefix" "$work/alone/$(basename "$windows")" "$tls/" "$base/" >"$work/alone.out" 2>"$work/alone.err"
aloneStatus=$?
set -e
if [ "$aloneStatus" != 1 ] || [ "$(cat "$work/alone.err")" != "linkharvest: $tls/: Could not load SSL library." ] ||
  ! "$linux" "$base/" | cmp -s - "$work/alone.out"; then
  echo "check-windows-items: without its DLLs the Windows program did not fail https alone (status $aloneStatus):" >&2
  cat "$work/alone.err" >&2
  failed=1
fi
[ "$failed" -eq 0 ] &&
  echo "The Windows program prints what the Linux program prints for ${#cases[@]} cases, trusts the system's" \
    "roots and fails https without its DLLs."
exit "$failed"
