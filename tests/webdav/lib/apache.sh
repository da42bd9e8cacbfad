# A real WebDAV server for the tests and the benchmark: apache2 with mod_dav, mod_dav_fs,
# mod_ssl and basic authentication, on a free port of 127.0.0.1, with a certificate made here
# and a configuration written here; nothing of the system's apache2 set-up is used or touched.
#
#   source tests/webdav/lib/apache.sh
#   apache_start WORK USER PASSWORD    # serves WORK/www/dav/ as https://127.0.0.1:$APACHE_PORT/dav/
#   ... $APACHE_URL, $APACHE_CA (the certificate to trust), $APACHE_DAV (the folder served)
#   apache_stop                        # stops the server by its process id
#
# WORK must be an empty folder whose parents the server's user can pass through (www-data when
# the caller is root, as apache2 refuses to serve as root); WORK is made readable to it.

APACHE_PID=""
# apache2 lives in /usr/sbin, which a normal user's PATH may leave out.
APACHE_BIN=$(command -v apache2 || echo /usr/sbin/apache2)

apache_stop() {
  if [[ -n $APACHE_PID ]]; then
    kill "$APACHE_PID" 2>/dev/null || true
    # The parent stops its children before it exits.
    for _ in $(seq 1 100); do
      kill -0 "$APACHE_PID" 2>/dev/null || break
      sleep 0.05
    done
    kill -KILL "$APACHE_PID" 2>/dev/null || true
    wait "$APACHE_PID" 2>/dev/null || true
    APACHE_PID=""
  fi
}

# _apache_config WORK PORT: the server's whole configuration.
_apache_config() {
  local work=$1 port=$2 mods=/usr/lib/apache2/modules
  cat <<EOF
ServerRoot "$work"
ServerName 127.0.0.1
Listen 127.0.0.1:$port
PidFile "$work/run/httpd.pid"
DefaultRuntimeDir "$work/run"
Mutex file:$work/run default
ErrorLog "$work/logs/error.log"
LogLevel warn
LoadModule mpm_event_module $mods/mod_mpm_event.so
LoadModule authz_core_module $mods/mod_authz_core.so
LoadModule authz_user_module $mods/mod_authz_user.so
LoadModule authn_core_module $mods/mod_authn_core.so
LoadModule authn_file_module $mods/mod_authn_file.so
LoadModule auth_basic_module $mods/mod_auth_basic.so
LoadModule mime_module $mods/mod_mime.so
LoadModule dav_module $mods/mod_dav.so
LoadModule dav_fs_module $mods/mod_dav_fs.so
LoadModule ssl_module $mods/mod_ssl.so
TypesConfig /etc/mime.types
StartServers 1
ServerLimit 2
ThreadsPerChild 16
MaxRequestWorkers 32
KeepAlive On
DavLockDB "$work/lock/DavLock"
SSLEngine on
SSLCertificateFile "$work/tls/cert.pem"
SSLCertificateKeyFile "$work/tls/key.pem"
DocumentRoot "$work/www"
<Directory />
  AllowOverride None
  Require all denied
</Directory>
<Directory "$work/www">
  Require all denied
</Directory>
<Directory "$work/www/dav">
  DAV On
  AuthType Basic
  AuthName "WebDAV test"
  AuthBasicProvider file
  AuthUserFile "$work/htpasswd"
  Require valid-user
</Directory>
EOF
  if [[ $(id -u) -eq 0 ]]; then
    echo "User www-data"
    echo "Group www-data"
  fi
}

apache_start() {
  local work=$1 user=$2 password=$3
  mkdir -p "$work/run" "$work/logs" "$work/lock" "$work/tls" "$work/www/dav"
  chmod 0755 "$work" "$work/www"
  LC_ALL=C.UTF-8 openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes \
    -keyout "$work/tls/key.pem" -out "$work/tls/cert.pem" -days 1 -subj "/CN=127.0.0.1" \
    -addext "subjectAltName=IP:127.0.0.1" >/dev/null 2>&1
  printf '%s' "$password" | htpasswd -i -c "$work/htpasswd" "$user" >/dev/null 2>&1
  if [[ $(id -u) -eq 0 ]]; then
    chown -R www-data:www-data "$work/www/dav" "$work/lock"
    chmod 0644 "$work/htpasswd"
  fi
  APACHE_CA=$work/tls/cert.pem
  APACHE_DAV=$work/www/dav
  local attempt port
  for attempt in 1 2 3 4 5 6 7 8; do
    port=$((20000 + RANDOM % 40000))
    if (: >"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
      continue # taken
    fi
    _apache_config "$work" "$port" >"$work/httpd.conf"
    "$APACHE_BIN" -f "$work/httpd.conf" -DFOREGROUND >"$work/logs/stdout.log" 2>&1 &
    APACHE_PID=$!
    local i
    for i in $(seq 1 200); do
      if ! kill -0 "$APACHE_PID" 2>/dev/null; then
        break # it could not start (the port was taken meanwhile): try another
      fi
      if curl -s -o /dev/null --cacert "$APACHE_CA" "https://127.0.0.1:$port/dav/"; then
        APACHE_PORT=$port
        APACHE_URL="https://127.0.0.1:$port/dav/"
        export APACHE_PORT APACHE_URL APACHE_CA APACHE_DAV
        return 0
      fi
      sleep 0.05
    done
    apache_stop
  done
  echo "apache_start: the server did not start" >&2
  cat "$work/logs/error.log" "$work/logs/stdout.log" >&2 2>/dev/null || true
  return 1
}
