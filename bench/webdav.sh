#!/usr/bin/env bash
# Listing a WebDAV folder of 512 entries on a local apache2 (over HTTPS with basic
# authorization) against `curl` sending the same PROPFIND with the same settings. Both make
# a new connection for each of 20 listings.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/common.sh"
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
printf 'user = "bench:bench password"\n' >"$work/curl.conf" # kept off the command line
chmod 0600 "$work/curl.conf"
body='<?xml version="1.0" encoding="utf-8"?>
<D:propfind xmlns:D="DAV:"><D:prop><D:displayname/><D:getcontentlength/><D:getcontenttype/><D:getetag/><D:resourcetype/></D:prop></D:propfind>'

listed=$("$bin" list "$APACHE_URL" "$APACHE_CA" bench "$work/password" 1)
if [[ $listed != 512 ]]; then
  echo "webdav bench: listed $listed entries, expected 512" >&2
  exit 1
fi

peer_listings() {
  for _ in $(seq 1 20); do
    curl -sS -K "$work/curl.conf" --basic --cacert "$APACHE_CA" --max-time 20 \
      --connect-timeout 8 -A "Morv-Files/0.2" -X PROPFIND -H "Depth: 1" \
      -H "Content-Type: application/xml; charset=utf-8" --data-binary "$body" \
      -o /dev/null "$APACHE_URL"
  done
}

ours=$(best_of 5 "$bin" list "$APACHE_URL" "$APACHE_CA" bench "$work/password" 20)
peer=$(best_of 5 peer_listings)
report webdav-list-512 "$ours" "$peer"
