#!/usr/bin/env bash
# The set-up's package helpers against stand-ins: apt-get waits while another installer holds
# the lock (and only then), and the German locale stays listed in the file locale-gen reads.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../scripts/lib/packages.sh"
SUDO=()
work=$(mktemp -d -t fe-setup-test.XXXXXX)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
sleep() { :; } # the waits themselves are not under test

# A stand-in apt-get: fails with the given message for the first $fails calls, then succeeds.
mkdir "$work/bin"
cat >"$work/bin/apt-get" <<'STUB'
#!/usr/bin/env bash
n=$(($(cat "$APT_STUB_CALLS" 2>/dev/null || echo 0) + 1))
echo "$n" >"$APT_STUB_CALLS"
if ((n <= APT_STUB_FAILS)); then
  echo "$APT_STUB_MESSAGE" >&2
  exit 100
fi
echo "installed $*"
STUB
chmod +x "$work/bin/apt-get"
PATH=$work/bin:$PATH
export APT_STUB_CALLS=$work/calls APT_STUB_FAILS APT_STUB_MESSAGE

# apt_case FAILS MESSAGE LIMIT WANT_STATUS WANT_CALLS
apt_case() {
  rm -f "$APT_STUB_CALLS"
  APT_STUB_FAILS=$1 APT_STUB_MESSAGE=$2
  local status=0
  APT_LOCK_WAIT=$3 apt_get install -y demo >/dev/null 2>&1 || status=$?
  [[ $status -eq $4 ]] || fail "$2 x$1 (limit $3): status $status, expected $4"
  [[ $(cat "$APT_STUB_CALLS") -eq $5 ]] ||
    fail "$2 x$1 (limit $3): $(cat "$APT_STUB_CALLS") calls, expected $5"
}
lists_lock='E: Could not get lock /var/lib/apt/lists/lock. It is held by process 4242 (apt-get)'
frontend_lock='E: Unable to acquire the dpkg frontend lock (/var/lib/dpkg/lock-frontend)'
apt_case 0 "" 900 0 1
apt_case 2 "$lists_lock" 900 0 3
apt_case 3 "$frontend_lock" 900 0 4
apt_case 1 "E: Unable to locate package demo" 900 100 1
apt_case 5 "$lists_lock" 10 100 3

# keep_locale over a table of locale.gen files: each ends with the German line active once.
keep_case() {
  local name=$1 content=$2 file=$work/locale.gen
  printf '%b' "$content" >"$file"
  keep_locale de_DE.UTF-8 UTF-8 "$file"
  keep_locale de_DE.UTF-8 UTF-8 "$file"
  [[ $(grep -cxF 'de_DE.UTF-8 UTF-8' "$file") -eq 1 ]] ||
    fail "$name: the German locale is not listed exactly once: $(cat "$file")"
  grep -qxF 'en_US.UTF-8 UTF-8' "$file" || fail "$name: another locale was lost"
}
keep_case absent '# comment\nen_US.UTF-8 UTF-8\n'
keep_case commented '# de_DE.UTF-8 UTF-8\nen_US.UTF-8 UTF-8\n# de_DE ISO-8859-1\n'
keep_case present 'en_US.UTF-8 UTF-8\nde_DE.UTF-8 UTF-8\n'
grep -qxF '# de_DE ISO-8859-1' <(printf '# de_DE.UTF-8 UTF-8\n# de_DE ISO-8859-1\n' >"$work/l2" &&
  keep_locale de_DE.UTF-8 UTF-8 "$work/l2" && cat "$work/l2") ||
  fail "another charset of the same language was switched on"
echo "setup package helpers: ok"
