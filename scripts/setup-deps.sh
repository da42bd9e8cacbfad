#!/usr/bin/env bash
# Installs the Debian packages that are missing.
#   setup-deps.sh           what the window needs, and what the tests and benchmarks add
#   setup-deps.sh --window  only what building and running the window needs
# Idempotent: when everything is present it only asks dpkg and returns.
set -euo pipefail

# To build the window and its PDF thumbnail helper, and what it starts while it runs
# (xdg-open for opening files with the user's applications).
window_packages=(
  build-essential cmake ninja-build pkg-config
  libsdl2-dev libx11-dev libcairo2-dev libpango1.0-dev fonts-dejavu-core
  libicu-dev nlohmann-json3-dev libcurl4-openssl-dev libpugixml-dev
  libarchive-dev zlib1g-dev libssl-dev libpng-dev libjpeg-dev
  libspdlog-dev libfmt-dev libsystemd-dev libsecret-1-dev libpoppler-cpp-dev
  xdg-utils
)

# What the tests and benchmarks add: their libraries, a virtual display and the tools that
# drive the window, archivers and attribute tools to compare with, a real WebDAV server over
# HTTPS, a session bus and a keyring.
test_packages=(
  git clang-format libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth xdotool x11-utils imagemagick
  libarchive-tools unzip zip attr util-linux
  apache2 apache2-utils openssl curl bc python3
  dbus dbus-daemon dbus-bin systemd
  libsecret-tools gnome-keyring
)

packages=("${window_packages[@]}")
case "${1:-}" in
  --window) ;;
  "") packages+=("${test_packages[@]}") ;;
  *)
    echo "usage: setup-deps.sh [--window]" >&2
    exit 2
    ;;
esac

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done

if ((${#missing[@]} == 0)); then
  exit 0
fi

echo "setup-deps: installing ${missing[*]}"
SUDO=()
if [[ $(id -u) -ne 0 ]]; then SUDO=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${SUDO[@]}" apt-get update -qq
"${SUDO[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
