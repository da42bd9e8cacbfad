#!/usr/bin/env bash
# The WebDAV client, the accounts and the remote file operation against a real server:
# apache2 started here on a free loopback port, the accounts file written into a temporary
# configuration folder, the passwords kept by gnome-keyring in a private D-Bus session. The
# suite runs twice: straight to the server, and again through an HTTPS proxy (https_proxy, a
# small CONNECT tunnel started here) on a freshly emptied server folder. The
# checks themselves are the GoogleTest program given as $1, which reads where everything is
# from the environment. The server and the keyring are stopped by their process ids.
set -euo pipefail
suite=${1:?the WebDAV server test program}
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib/apache.sh"

for tool in "$APACHE_BIN" htpasswd openssl curl dbus-run-session gnome-keyring-daemon secret-tool \
  python3; do
  if ! command -v "$tool" >/dev/null; then
    echo "skipped: $tool is not installed (scripts/setup-deps.sh installs it)"
    exit 77
  fi
done

work=$(mktemp -d -t fe-webdav.XXXXXX)
proxy_pid=""
stop_proxy() {
  if [[ -n $proxy_pid ]]; then
    kill "$proxy_pid" 2>/dev/null || true
    wait "$proxy_pid" 2>/dev/null || true
    proxy_pid=""
  fi
}
trap 'stop_proxy; apache_stop; rm -rf "$work"' EXIT
mkdir -p "$work/server" "$work/home" "$work/config/morv" "$work/data" "$work/runtime"
# The server's user passes through $work to its own folder; the rest stays private.
chmod 0755 "$work"
chmod 0700 "$work/home" "$work/config" "$work/data" "$work/runtime"
export LC_ALL=C.UTF-8 TZ=UTC HOME="$work/home" XDG_CONFIG_HOME="$work/config" \
  XDG_DATA_HOME="$work/data" XDG_RUNTIME_DIR="$work/runtime"
unset DBUS_SESSION_BUS_ADDRESS

apache_start "$work/server" alice 'correct horse'

# What a user writes: three accounts on the same server, the second with a wrong password and
# the third with none stored.
cat >"$work/config/morv/accounts.json" <<JSON
{"accounts": [
  {"id": "apache", "kind": "webdav", "display_name": "Test server",
   "settings": {"server_url": "$APACHE_URL", "username": "alice"}},
  {"id": "apache-wrong", "kind": "webdav",
   "settings": {"server_url": "$APACHE_URL", "username": "alice"}},
  {"id": "apache-nopass", "kind": "webdav",
   "settings": {"server_url": "$APACHE_URL", "username": "alice"}}
]}
JSON

export FE_DAV_URL=$APACHE_URL FE_DAV_CA=$APACHE_CA FE_DAV_ROOT=$APACHE_DAV \
  FE_DAV_SERVER_USER=$( [[ $(id -u) -eq 0 ]] && echo www-data || id -un )
unset https_proxy HTTPS_PROXY all_proxy ALL_PROXY no_proxy NO_PROXY
run_suite() {
  dbus-run-session -- bash "$here/lib/with_keyring.sh" \
    apache 'correct horse' apache-wrong 'wrong horse' -- "$suite"
}
run_suite

# Again behind an HTTPS proxy: every exchange goes through the tunnel, and the proxy's own
# "Connection established" answer must not pass for the server's.
find "$APACHE_DAV" -mindepth 1 -delete
python3 "$here/lib/connect_proxy.py" "$work/proxy.port" "$work/proxy.log" 2>"$work/proxy.err" &
proxy_pid=$!
for _ in $(seq 1 200); do
  [[ -s $work/proxy.port ]] && break
  sleep 0.05
done
if [[ ! -s $work/proxy.port ]]; then
  echo "FAIL: the CONNECT proxy did not start" >&2
  cat "$work/proxy.err" >&2
  exit 1
fi
https_proxy="http://127.0.0.1:$(cat "$work/proxy.port")" run_suite
stop_proxy
if ! grep -q "^127.0.0.1:$APACHE_PORT\$" "$work/proxy.log" 2>/dev/null; then
  echo "FAIL: nothing went through the proxy" >&2
  exit 1
fi
echo "through the proxy: $(wc -l <"$work/proxy.log") tunnels"
