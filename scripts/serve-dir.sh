#!/usr/bin/env bash
# Serves a folder with nginx on 127.0.0.1:PORT in the foreground until it is ended: sendfile on and
# one connection may carry any number of requests. Used by the demo, the screenshot and the HTTP
# benchmark.
#   scripts/serve-dir.sh PORT FOLDER
set -euo pipefail
port=${1:?usage: serve-dir.sh PORT FOLDER}
root=$(cd "${2:?usage: serve-dir.sh PORT FOLDER}" && pwd)
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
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
    listen 127.0.0.1:$port;
    root $root;
  }
}
CONF
# Not exec: the trap removes the folder once nginx has ended.
nginx -p "$dir" -c "$dir/nginx.conf" &
nginx=$!
trap 'kill "$nginx" 2>/dev/null; wait "$nginx" 2>/dev/null; rm -rf "$dir"' EXIT TERM INT
wait "$nginx"
