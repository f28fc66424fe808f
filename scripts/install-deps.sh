#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing the client need.
# Safe to run again: apt skips what is already there.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  clang-16 libclang-rt-16-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev fonts-inter
  libbrotli-dev brotli libcurl4-openssl-dev libsodium-dev nlohmann-json3-dev libzip-dev libasio-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libx11-dev libxtst-dev libxext-dev libxdamage-dev libpng-dev
  xvfb xauth x11-utils xdotool dbus-x11 openbox
  minisign openssl ca-certificates iproute2 util-linux desktop-file-utils
  clang-format-16 clang-tidy-16
  chromium
)
if ! command -v npm >/dev/null 2>&1; then
  packages+=(nodejs npm)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -q
  "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
