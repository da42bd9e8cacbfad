# Sourced by the end-to-end tests: every helper of this folder at once (session.sh, home.sh,
# xvfb.sh, wait.sh, window.sh and bus.sh).
e2e_lib=$(dirname "${BASH_SOURCE[0]}")
source "$e2e_lib/session.sh"
source "$e2e_lib/home.sh"
source "$e2e_lib/xvfb.sh"
source "$e2e_lib/window.sh"
source "$e2e_lib/bus.sh"

# skip_without TOOL...: ends the test as skipped (77, which CTest reports as such) when a tool
# it needs is not installed.
skip_without() {
  local tool
  for tool in "$@"; do
    if ! command -v "$tool" >/dev/null; then
      echo "skipped: $tool is not installed (scripts/setup-deps.sh installs it)"
      exit 77
    fi
  done
}
