# Sourced by the end-to-end tests that call the window's published actions over the session
# bus. `bus` is the call prefix; the caller defines `fail MESSAGE`.
bus=(busctl --user call io.morv.FileExplorer /io/morv/FileExplorer io.morv.FileExplorer.Actions)

# in_own_session_bus "$0" "$@": runs the calling script again inside a session bus of its own,
# gone when the script ends (FE_IN_OWN_BUS marks that run, which goes on past this call).
in_own_session_bus() {
  if [[ -z ${FE_IN_OWN_BUS:-} ]]; then
    FE_IN_OWN_BUS=1 exec dbus-run-session -- bash "$@"
  fi
}

has_bus_name() { busctl --user status io.morv.FileExplorer >/dev/null 2>&1; }

# The resource key of a path: the first 16 bytes of SHA-256 over the tag (ending in a
# backslash and a zero), the path's length as 8 big-endian bytes and the path, in hexadecimal.
local_key() {
  local path=$1 len
  len=$(printf '%s' "$path" | LC_ALL=C wc -c)
  {
    printf '%s' 'morv.files.local-resource.v1\0'
    local shift byte
    for shift in 56 48 40 32 24 16 8 0; do
      byte=$(((len >> shift) & 255))
      printf "\\$(printf '%03o' "$byte")"
    done
    printf '%s' "$path"
  } | sha256sum | cut -c1-32
}

# expect_reply WANT ARGS...: calls until the answer is the one wanted (the first call may come
# before the window has listed its folder).
expect_reply() {
  local want=$1
  shift
  local got=""
  for _ in $(seq 100); do
    got=$("${bus[@]}" "$@" 2>&1) || true
    [[ $got == "$want" ]] && return 0
    sleep 0.05
  done
  fail "$* answered: $got (wanted: $want)"
}
