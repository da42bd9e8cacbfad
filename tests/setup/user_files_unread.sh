#!/usr/bin/env bash
# The tests read none of the files of whoever runs them: the test programs that build a window
# or read settings run here as a user whose home holds a remote account, favourites, a zoom
# step, a trash item, workspace roots and trusted identities, and must pass as in an empty
# home, leaving that home as it was. $1: the build folder holding the test programs.
set -euo pipefail
build=${1:?build folder}
user=$(mktemp -d -t fe-test-user.XXXXXX)
log=$(mktemp -t fe-test-user-log.XXXXXX)
trap 'rm -rf "$user" "$log"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

mkdir -p "$user/home/.config/morv" "$user/home/.config/morv-files" \
  "$user/home/.local/share/Trash/files" "$user/home/.local/share/Trash/info" "$user/workspace"
cat >"$user/home/.config/morv/accounts.json" <<'JSON'
{"accounts": [
  {"id": "home-cloud", "kind": "webdav", "display_name": "Home cloud",
   "settings": {"server_url": "https://dav.example.org/files/", "username": "alice"}}
]}
JSON
printf '%s\n' "$user/workspace" "$user/home" >"$user/home/.config/morv-files/favorites"
echo 6 >"$user/home/.config/morv-files/zoom"
echo "old letter" >"$user/home/.local/share/Trash/files/letter.txt"
printf '[Trash Info]\nPath=%s\nDeletionDate=2026-01-02T03:04:05\n' "$user/home/letter.txt" \
  >"$user/home/.local/share/Trash/info/letter.txt.trashinfo"
echo '{"schema_version":1,"root_key":"not a key"}' >"$user/identities.json"
before=$(cd "$user" && find . -printf '%p %s %T@\n' | sort)

for program in app_tests menus_tests sidebar_tests search_tests; do
  [[ -x $build/$program ]] || continue
  env -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u XDG_CACHE_HOME -u XDG_STATE_HOME \
    -u FE_TEST_OWN_HOME HOME="$user/home" MORV_WORKSPACE_ROOTS="$user/workspace" \
    MORV_TRUSTED_IDENTITIES="$user/identities.json" \
    "$build/$program" --gtest_brief=1 >"$log" 2>&1 ||
    fail "$program fails in a home that holds the user's files: $(grep -E '^\[  FAILED' "$log" | head)"
done
after=$(cd "$user" && find . -printf '%p %s %T@\n' | sort)
[[ $before == "$after" ]] || fail "the tests changed the user's home: $(diff <(echo "$before") <(echo "$after"))"
echo "tests left the user's files alone"
