#!/usr/bin/env bash
# Runs the file-operation tests again as the unprivileged user "nobody". CI runs as root, and
# root passes permission checks that a user would fail (read-only folders, foreign trash
# folders), so permission faults only show here. Skips when not root or without setpriv.
# $1: the build folder holding the test programs.
set -euo pipefail
build=${1:?build folder}
if [[ $(id -u) -ne 0 ]] || ! command -v setpriv >/dev/null; then
  echo "skipped: needs root and setpriv to switch to nobody"
  exit 0
fi

# The build folder may sit in a private folder: copy the programs where nobody can run them.
bin=$(mktemp -d -t fe-nobody-bin.XXXXXX)
home=$(mktemp -d -t fe-nobody-home.XXXXXX)
trap 'rm -rf "$bin" "$home"' EXIT
chmod 0755 "$bin"
chmod 0777 "$home"
programs=(transfer_test names_test trash_test crash_test
  templates_test file_commands_test extract_test zip_writer_test listing_test folder_state_test
  share_client_test)
for p in "${programs[@]}"; do
  cp "$build/$p" "$bin/"
done

failed=0
for p in "${programs[@]}"; do
  if (cd "$home" && setpriv --reuid=nobody --regid=nogroup --clear-groups \
      env -i PATH="$PATH" HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" \
      XDG_STATE_HOME="$home/state" TMPDIR="$home" TZ=UTC LANG=C.UTF-8 "$bin/$p" \
      >"$home/$p.log" 2>&1); then
    echo "nobody: $p passed"
  else
    echo "nobody: $p FAILED"
    tail -n 30 "$home/$p.log"
    failed=1
  fi
done
exit $failed
