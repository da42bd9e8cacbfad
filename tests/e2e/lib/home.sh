# Sourced by the end-to-end tests. fresh_home ROOT gives the run a private home, ROOT/home,
# with every XDG folder inside it and a runtime folder ROOT/runtime (mode 0700), all exported,
# and the interface in English on the always-present C.UTF-8 locale, in UTC.
fresh_home() {
  export HOME=$1/home
  export XDG_CONFIG_HOME=$HOME/.config XDG_DATA_HOME=$HOME/.local/share
  export XDG_CACHE_HOME=$HOME/.cache XDG_STATE_HOME=$HOME/.local/state
  export XDG_RUNTIME_DIR=$1/runtime
  mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_STATE_HOME"
  mkdir -m 0700 "$XDG_RUNTIME_DIR"
  export LANG=C.UTF-8 LANGUAGE=en-US LC_ALL=C.UTF-8 TZ=UTC
}
