# shellcheck shell=bash
# Sourced by the demo and the screenshot: serves a folder with scripts/serve-dir.sh on a free port
# of 127.0.0.1 and makes sure that the server answering there is this one.
#   start_site FOLDER   sets site_pid and site_url (http://127.0.0.1:PORT), or fails with the reason
#   stop_site           ends that server

# A port of 127.0.0.1 below the usual ephemeral range on which nothing listens at the moment.
free_port() {
  local port
  for _ in $(seq 50); do
    port=$((20000 + RANDOM % 12000))
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null || { echo "$port"; return 0; }
  done
  echo "no free port found on 127.0.0.1" >&2
  return 1
}

# True when the server on PORT answers with TOKEN in its headers.
answers_with_token() {
  # shellcheck disable=SC2016 # $1 is the inner shell's
  timeout 2 bash -c 'exec 3<>"/dev/tcp/127.0.0.1/$1" && printf "HEAD / HTTP/1.0\r\n\r\n" >&3 && cat <&3' \
    _ "$1" 2>/dev/null | tr -d '\r' | grep -qx "X-Served-By: $2"
}

start_site() {
  local folder=$1 token="demo-$$-$RANDOM$RANDOM" log port
  log=$(mktemp)
  for _ in 1 2 3; do
    port=$(free_port) || break
    scripts/serve-dir.sh "$port" "$folder" "$token" 2>"$log" &
    site_pid=$!
    # Up to 10 s for the server to answer; it may also end at once (port taken, nginx missing).
    for _ in $(seq 100); do
      if answers_with_token "$port" "$token"; then
        # shellcheck disable=SC2034 # for the caller
        site_url="http://127.0.0.1:$port"
        rm -f "$log"
        return 0
      fi
      kill -0 "$site_pid" 2>/dev/null || break
      # Something else answers on the port: never use another server's pages.
      if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && ! answers_with_token "$port" "$token"; then
        echo "127.0.0.1:$port is another server's" >"$log"
        break
      fi
      sleep 0.1
    done
    stop_site
  done
  echo "the server for $folder did not start on 127.0.0.1:${port:-?}:" >&2
  cat "$log" >&2
  rm -f "$log"
  return 1
}

stop_site() {
  [ -n "${site_pid:-}" ] || return 0
  kill "$site_pid" 2>/dev/null || true
  wait "$site_pid" 2>/dev/null || true
  site_pid=""
}
