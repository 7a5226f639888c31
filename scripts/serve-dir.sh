#!/usr/bin/env bash
# Serves a folder with nginx on 127.0.0.1:PORT in the foreground until it is ended: sendfile on and
# one connection may carry any number of requests. With TOKEN, every response carries the header
# "X-Served-By: TOKEN", so a caller can tell its own server from another one on the port. Used by
# the demo, the screenshot (through scripts/site.sh) and the benchmarks. With SERVE_CERT and
# SERVE_KEY (a certificate and its key) in the environment it serves HTTPS instead: TLS 1.3 only,
# with the one cipher TLS_AES_128_GCM_SHA256, so that every client negotiates the same.
#   [SERVE_CERT=PEM SERVE_KEY=PEM] scripts/serve-dir.sh PORT FOLDER [TOKEN]
set -euo pipefail
usage="usage: serve-dir.sh PORT FOLDER [TOKEN]"
port=${1:?$usage}
root=$(cd "${2:?$usage}" && pwd)
token=${3:-}
header=""
[ -z "$token" ] || header="add_header X-Served-By $token always;"
listen="127.0.0.1:$port"
tls=""
if [ -n "${SERVE_CERT:-}" ]; then
  listen+=" ssl"
  tls="ssl_certificate $(realpath "$SERVE_CERT"); ssl_certificate_key $(realpath "${SERVE_KEY:?SERVE_KEY with SERVE_CERT}");
    ssl_protocols TLSv1.3; ssl_conf_command Ciphersuites TLS_AES_128_GCM_SHA256;"
fi
dir=$(mktemp -d)
nginx=""
# Installed before nginx starts, so that no signal can leave it running without us.
cleanup() {
  [ -z "$nginx" ] || { kill "$nginx" 2>/dev/null; wait "$nginx" 2>/dev/null; }
  rm -rf "$dir"
}
trap cleanup EXIT
trap 'exit 143' TERM
trap 'exit 130' INT
cat >"$dir/nginx.conf" <<CONF
daemon off;
master_process off;
worker_processes 1;
pid $dir/nginx.pid;
error_log $dir/error.log;
events { worker_connections 64; }
http {
  access_log off;
  sendfile on;
  tcp_nopush on;
  keepalive_requests 100000;
  keepalive_timeout 60s;
  client_body_temp_path $dir/body;
  proxy_temp_path $dir/proxy;
  fastcgi_temp_path $dir/fastcgi;
  uwsgi_temp_path $dir/uwsgi;
  scgi_temp_path $dir/scgi;
  types { text/html html; }
  default_type application/octet-stream;
  server {
    listen $listen;
    root $root;
    $header
    $tls
  }
}
CONF
# Not exec: the clean-up removes the folder once nginx has ended.
nginx -p "$dir" -c "$dir/nginx.conf" &
nginx=$!
wait "$nginx"
