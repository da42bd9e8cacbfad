#!/usr/bin/env bash
# Installs the Debian packages that are missing.
#   setup-deps.sh           what the window needs, and what the tests and benchmarks add
#   setup-deps.sh --window  only what building and running the window needs
# Idempotent: when everything is present it only asks dpkg and returns.
set -euo pipefail
source "$(dirname "$0")/lib/packages.sh"

# To build the window and its PDF thumbnail helper, and what it starts while it runs
# (xdg-open for opening files with the user's applications), and the C library's
# translations of its system error texts (libc-l10n) with the locale data they are read
# through (locales).
window_packages=(
  build-essential cmake ninja-build pkg-config
  libsdl2-dev libx11-dev libcairo2-dev libpango1.0-dev fonts-dejavu-core
  libicu-dev nlohmann-json3-dev libcurl4-openssl-dev libpugixml-dev
  libarchive-dev zlib1g-dev libssl-dev libpng-dev libjpeg-dev
  libspdlog-dev libfmt-dev libsystemd-dev libsecret-1-dev libpoppler-cpp-dev
  xdg-utils libc-l10n locales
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

SUDO=()
if [[ $(id -u) -ne 0 ]]; then SUDO=(sudo); fi

if ((${#missing[@]} > 0)); then
  echo "setup-deps: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt_get update -qq
  apt_get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The tests check a German window's system error texts, which the C library reads through
# an installed de_DE.UTF-8 locale; a fresh machine has only C.UTF-8. The locale is listed in
# /etc/locale.gen, so that a later package install running locale-gen keeps it.
if [[ -z "${1:-}" ]]; then
  keep_locale de_DE.UTF-8 UTF-8
  if ! locale -a 2>/dev/null | grep -qix 'de_DE\.utf-\?8'; then
    echo "setup-deps: generating the de_DE.UTF-8 locale"
    "${SUDO[@]}" locale-gen >/dev/null ||
      "${SUDO[@]}" localedef -i de_DE -c -f UTF-8 de_DE.UTF-8 ||
      echo "setup-deps: de_DE.UTF-8 not generated; the tests skip the German system texts" >&2
  fi
fi
