#!/usr/bin/env bash
# Listing a WebDAV folder of 512 entries on a local apache2 (over HTTPS with basic
# authorization) against `curl` sending the same PROPFIND with the same settings: 20 listings
# in one process each, every listing on a new connection with a full TLS handshake (curl is
# told to close the connection after each answer and not to resume TLS sessions, as our client
# keeps nothing between operations), so neither side's process start is what is measured.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib/common.sh"
source "$here/../tests/webdav/lib/apache.sh"
bin=${FE_BUILD_DIR:?}/bench/webdav_list_bench
work=$(mktemp -d -t fe-bench-dav.XXXXXX)
trap 'apache_stop; rm -rf "$work"' EXIT
chmod 0755 "$work"
mkdir "$work/server"
export LC_ALL=C.UTF-8

apache_start "$work/server" bench 'bench password' >/dev/null
for i in $(seq 1 256); do
  : >"$APACHE_DAV/file-$i.txt"
  mkdir "$APACHE_DAV/folder-$i"
done
if [[ $(id -u) -eq 0 ]]; then chown -R www-data:www-data "$APACHE_DAV"; fi
printf '%s' 'bench password' >"$work/password"
chmod 0600 "$work/password"
{
  echo 'user = "bench:bench password"' # kept off the command line
  for _ in $(seq 1 20); do
    echo "url = \"$APACHE_URL\""
    echo 'output = "/dev/null"'
  done
} >"$work/curl.conf"
chmod 0600 "$work/curl.conf"
body='<?xml version="1.0" encoding="utf-8"?>
<D:propfind xmlns:D="DAV:"><D:prop><D:displayname/><D:getcontentlength/><D:getcontenttype/><D:getetag/><D:resourcetype/></D:prop></D:propfind>'

listed=$("$bin" list "$APACHE_URL" "$APACHE_CA" bench "$work/password" 1)
if [[ $listed != 512 ]]; then
  echo "webdav bench: listed $listed entries, expected 512" >&2
  exit 1
fi

peer_listings() {
  curl -sS -K "$work/curl.conf" --basic --cacert "$APACHE_CA" --max-time 20 \
    --connect-timeout 8 -A "Morv-Files/0.2" -X PROPFIND -H "Depth: 1" -H "Connection: close" \
    --no-sessionid \
    -H "Content-Type: application/xml; charset=utf-8" --data-binary "$body"
}

ours=$(best_of 5 "$bin" list "$APACHE_URL" "$APACHE_CA" bench "$work/password" 20)
peer=$(best_of 5 peer_listings)
report webdav-list-512 "$ours" "$peer"
