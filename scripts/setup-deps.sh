#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the benchmarks need.
# Idempotent: when everything is present it only asks dpkg and returns.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git clang-format
  libsdl2-dev libx11-dev libcairo2-dev libpango1.0-dev fonts-dejavu-core
  libicu-dev nlohmann-json3-dev libcurl4-openssl-dev libpugixml-dev
  libarchive-dev zlib1g-dev libssl-dev libpng-dev libjpeg-dev
  libspdlog-dev libfmt-dev libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth xdotool x11-utils libarchive-tools unzip zip attr util-linux xdg-utils
  apache2 apache2-utils openssl curl bc python3
  libsystemd-dev dbus-daemon dbus-bin systemd
  libpoppler-cpp-dev imagemagick
  libsecret-1-dev libsecret-tools gnome-keyring dbus dbus-daemon
)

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
