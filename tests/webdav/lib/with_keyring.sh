#!/usr/bin/env bash
# Runs a command with a Secret Service of its own: gnome-keyring in the current D-Bus session
# (start this under `dbus-run-session`), unlocked, holding the given account passwords stored
# exactly as the README tells a user to store them. The keyring's files go to $XDG_DATA_HOME,
# which the caller points at a temporary folder; the daemon is stopped by its process id.
#
#   dbus-run-session -- with_keyring.sh ACCOUNT PASSWORD [ACCOUNT PASSWORD...] -- COMMAND...
set -euo pipefail

secrets=()
while [[ $# -gt 0 && $1 != "--" ]]; do
  secrets+=("$1" "$2")
  shift 2
done
shift # the "--"

printf 'keyring-unlock' | gnome-keyring-daemon --foreground --unlock --components=secrets \
  >/dev/null 2>&1 &
keyring=$!
trap 'kill "$keyring" 2>/dev/null || true; wait "$keyring" 2>/dev/null || true' EXIT

# Wait until the daemon owns the Secret Service name (asking earlier would start a second
# daemon through bus activation).
for _ in $(seq 1 200); do
  if dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
      org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null |
      grep -q 'boolean true'; then
    break
  fi
  sleep 0.05
done

for ((i = 0; i < ${#secrets[@]}; i += 2)); do
  printf '%s' "${secrets[i + 1]}" |
    secret-tool store --label="Files: ${secrets[i]}" service morv-accounts account "${secrets[i]}"
done

"$@"
