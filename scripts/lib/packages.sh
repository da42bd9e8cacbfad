# Sourced by setup-deps.sh: the package manager, waited for when another installer holds it,
# and a locale kept in the list that locale-gen regenerates.
# The caller sets SUDO (an array: empty as root, else sudo).

# apt_get ARGS...: apt-get with ARGS. While another installer (unattended upgrades, a second
# setup) holds the package manager's lock, waits for it, for up to APT_LOCK_WAIT seconds
# (default 900), instead of failing at once.
apt_get() {
  local waited=0 limit=${APT_LOCK_WAIT:-900} out status
  while true; do
    status=0
    # dpkg's own lock is waited for by apt itself; the lists and archives locks are not.
    out=$(LC_ALL=C "${SUDO[@]}" apt-get -o DPkg::Lock::Timeout=60 "$@" 2>&1) || status=$?
    if ((status == 0)); then
      [[ -z $out ]] || printf '%s\n' "$out"
      return 0
    fi
    if ((waited < limit)) && grep -qE 'Could not get lock|Unable to (acquire|lock)' <<<"$out"; then
      if ((waited == 0)); then
        echo "setup-deps: another installer holds the package manager; waiting for it" >&2
      fi
      sleep 5
      waited=$((waited + 5))
      continue
    fi
    printf '%s\n' "$out" >&2
    return "$status"
  done
}

# keep_locale NAME CHARSET [FILE]: makes sure "NAME CHARSET" is an active line of FILE
# (default /etc/locale.gen). locale-gen, which any later package install may run, builds exactly
# the locales listed there and drops the others, so one made only with localedef disappears.
keep_locale() {
  local name=$1 charset=$2 file=${3:-/etc/locale.gen}
  local line="$name $charset"
  if [[ -f $file ]] && grep -qxF "$line" "$file"; then
    return 0
  fi
  if [[ -f $file ]] && grep -qxE "#[[:space:]]*${name//./\\.} $charset" "$file"; then
    "${SUDO[@]}" sed -i -E "s/^#[[:space:]]*(${name//./\\.} $charset)\$/\\1/" "$file"
  else
    printf '%s\n' "$line" | "${SUDO[@]}" tee -a "$file" >/dev/null
  fi
}
