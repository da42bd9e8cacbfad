#!/usr/bin/env bash
# A user reaches a WebDAV folder through the window: the real binary under Xvfb, a real apache2
# WebDAV server over HTTPS on loopback (started here with a certificate made here) and the
# account's password in gnome-keyring inside a private D-Bus session, stored with secret-tool
# as the README says. From the folder background's menu the user opens Remote Files and the
# account, downloads the listed file into the folder the window shows, renames it, deletes it
# after the question, and creates a folder; each change is checked on the server's disk.
# $1 is the built binary.
set -euo pipefail

binary=${1:?usage: remote_folder.sh BUILT_BINARY}
here=$(cd "$(dirname "$0")" && pwd)
webdav_lib=$here/../webdav/lib

if [[ ${2:-} != --inside-session ]]; then
  source "$webdav_lib/apache.sh"
  for tool in "$APACHE_BIN" htpasswd openssl curl dbus-run-session gnome-keyring-daemon \
    secret-tool Xvfb xdotool; do
    if ! command -v "$tool" >/dev/null; then
      echo "skipped: $tool is not installed (scripts/setup-deps.sh installs it)"
      exit 77
    fi
  done
  work=$(mktemp -d -t files-e2e-remote.XXXXXX)
  trap 'apache_stop; rm -rf "$work"' EXIT
  chmod 0755 "$work"
  mkdir -p "$work/server"
  apache_start "$work/server" alice 'correct horse'
  printf 'from the server\n' >"$APACHE_DAV/window file.txt"
  if [[ $(id -u) -eq 0 ]]; then chown -R www-data:www-data "$APACHE_DAV"; fi

  source "$here/lib/e2e.sh"
  fresh_home "$work"
  mkdir -p "$XDG_CONFIG_HOME/morv"
  chmod 0700 "$HOME"
  cat >"$XDG_CONFIG_HOME/morv/accounts.json" <<JSON
{"accounts": [{"id": "home-dav", "kind": "webdav", "display_name": "Home server",
               "settings": {"server_url": "$APACHE_URL", "username": "alice"}}]}
JSON
  export E2E_WORK=$work E2E_DAV=$APACHE_DAV SSL_CERT_FILE=$APACHE_CA
  unset DBUS_SESSION_BUS_ADDRESS
  dbus-run-session -- bash "$webdav_lib/with_keyring.sh" home-dav 'correct horse' -- \
    bash "$0" "$binary" --inside-session
  exit $?
fi

# Inside the D-Bus session, with the keyring holding the password.
work=$E2E_WORK
dav=$E2E_DAV
ws=$work/workspace
mkdir -p "$ws"
export MORV_WORKSPACE_ROOTS=$ws
source "$here/lib/e2e.sh"
e2e_stop_on_exit
e2e_window_files

fail() {
  echo "FAIL: $*" >&2
  echo "--- workspace: $(ls -A "$ws")" >&2
  echo "--- server: $(ls -A "$dav")" >&2
  cat "$stderr_log" >&2 2>/dev/null || true
  [[ -n ${E2E_KEEP_FRAME:-} && -s $frame ]] && cp "$frame" "$E2E_KEEP_FRAME"
  exit 1
}

start_xvfb "$work" 1200x800x24 || fail "Xvfb reported no display"
MORV_UI_FRAME_PNG=$frame "$binary" 2>"$stderr_log" &
app_pid=$!
await_window
# The screen is narrower than the window's default size: the window opens within it.
eval "$(xdotool getwindowgeometry --shell "$win")"
((X >= 0 && X + WIDTH <= 1200 && Y >= 0 && Y + HEIGHT <= 800)) ||
  fail "the window ($WIDTH x $HEIGHT at $X,$Y) does not fit the 1200 x 800 screen"
xdotool mousemove --window "$win" 600 400
sleep 0.3

# The folder background's menu ends with Remote Files; it opens the menu of the accounts, whose
# first item lists the account's folder into the panel.
xdotool click 3
sleep 0.3
xdotool key End Return
sleep 0.3
xdotool key Down Return
# The panel's first row is the server's file: pick it, open its menu, download.
sleep 1
xdotool key Down Return
sleep 0.3
xdotool key Down Return
wait_for test -e "$ws/window file.txt" || fail "the download did not arrive"
[[ $(cat "$ws/window file.txt") == "from the server" ]] || fail "the download's content differs"
[[ -z $(find "$ws" -name '.morv-download-*') ]] || fail "a working file was left behind"

# F2 renames the picked row through the name field (its text starts selected).
xdotool key F2
sleep 0.3
xdotool type --delay 20 'renamed.txt'
xdotool key Return
wait_for test -e "$dav/renamed.txt" || fail "the rename did not reach the server"
[[ ! -e "$dav/window file.txt" ]] || fail "the old name is still on the server"

# The panel lists the folder again after the change; Delete asks, Enter answers yes.
sleep 1
xdotool key Home Delete
sleep 0.3
xdotool key Return
wait_for test ! -e "$dav/renamed.txt" || fail "the delete did not reach the server"

# The folder is empty now: its menu creates a folder from a typed name.
sleep 1
xdotool key Return
sleep 0.3
xdotool key Down Return
sleep 0.3
xdotool type --delay 20 'From the window'
xdotool key Return
wait_for test -d "$dav/From the window" || fail "the new folder is not on the server"
[[ -e "$ws/window file.txt" ]] || fail "the local download went away"

close_window
echo "remote folder: listed, downloaded, renamed, deleted and created through the window"
