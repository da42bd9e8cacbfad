#!/usr/bin/env bash
# Runs the file-operation tests again as the unprivileged user "nobody". CI runs as root, and
# root passes permission checks that a user would fail (read-only folders, foreign trash
# folders), so permission faults only show here. Skips when not root or without setpriv.
# $1: the build folder holding the test programs.
set -euo pipefail
build=${1:?build folder}
if [[ $(id -u) -ne 0 ]] || ! command -v setpriv >/dev/null; then
  echo "skipped: needs root and setpriv to switch to nobody"
  exit 77
fi

# The build folder may sit in a private folder: copy the programs where nobody can run them.
bin=$(mktemp -d -t fe-nobody-bin.XXXXXX)
home=$(mktemp -d -t fe-nobody-home.XXXXXX)
trap 'rm -rf "$bin" "$home"' EXIT
chmod 0755 "$bin"
chmod 0777 "$home"
# Each run: a test program and the test suites of it that touch files and permissions.
runs=(
  "fileops_tests:*"
  "archive_tests:ArchiveExtract.*:ArchiveLimits.*:ArchiveSanitize.*:ArchiveCreate.*:ArchiveHostile.*:ZipWriterBoundary.*:ArchiveLeftovers.*"
  "folder_tests:ListEntries.*:Mime.*:PathHelpers.*:SortEntries.*:WorkspaceRoots.*:FolderState.*:ListingReadError.*"
  "sharing_tests:ShareClient.*"
  "app_tests:FileCommands.*:WorkingItems.*"
  "remote_tests:RemoteWorker.*"
)
for run in "${runs[@]}"; do
  cp "$build/${run%%:*}" "$bin/"
done

failed=0
for run in "${runs[@]}"; do
  p=${run%%:*}
  filter=${run#*:}
  if (cd "$home" && setpriv --reuid=nobody --regid=nogroup --clear-groups \
      env -i PATH="$PATH" HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" \
      XDG_STATE_HOME="$home/state" TMPDIR="$home" TZ=UTC LANG=C.UTF-8 "$bin/$p" \
      --gtest_filter="$filter" >"$home/$p.log" 2>&1); then
    echo "nobody: $p passed"
  else
    echo "nobody: $p FAILED"
    tail -n 30 "$home/$p.log"
    failed=1
  fi
done
exit $failed
