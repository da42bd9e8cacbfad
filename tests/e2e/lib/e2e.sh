# Sourced by the end-to-end tests: every helper of this folder at once (session.sh, home.sh,
# xvfb.sh, wait.sh, window.sh and bus.sh).
e2e_lib=$(dirname "${BASH_SOURCE[0]}")
source "$e2e_lib/session.sh"
source "$e2e_lib/home.sh"
source "$e2e_lib/xvfb.sh"
source "$e2e_lib/window.sh"
source "$e2e_lib/bus.sh"
