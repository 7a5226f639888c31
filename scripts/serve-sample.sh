#!/usr/bin/env bash
# Serves the bundled sample site (samples/site) with nginx on 127.0.0.1:PORT in the foreground,
# until it is ended. Used by the demo and the screenshot scripts.
#   scripts/serve-sample.sh PORT
set -euo pipefail
cd "$(dirname "$0")/.."
port=${1:?usage: serve-sample.sh PORT}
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
  client_body_temp_path $dir/body;
  proxy_temp_path $dir/proxy;
  fastcgi_temp_path $dir/fastcgi;
  uwsgi_temp_path $dir/uwsgi;
  scgi_temp_path $dir/scgi;
  types { text/html html; }
  server {
    listen 127.0.0.1:$port;
    root $PWD/samples/site;
  }
}
CONF
exec nginx -p "$dir" -c "$dir/nginx.conf"
