#!/usr/bin/env bash
# Installs what ZOKA Restolo needs to build, run and test on Debian, then builds it into build/.
# Safe to run again: packages already present are not fetched twice.
set -euo pipefail
cd "$(dirname "$0")"

packages=(
  cmake ninja-build g++ pkg-config mold
  qt6-base-dev qt6-qpa-plugins qt6-image-formats-plugins libqt6svg6
  qt6-wayland at-spi2-core
  libsqlite3-dev sqlite3
  libexpat1-dev libgumbo-dev
  libxcb1-dev libxcb-keysyms1-dev libx11-dev
  libcanberra-dev libcanberra-pulse
  libenchant-2-dev hunspell-en-us
  fonts-dejavu-core
  dbus dbus-x11 xvfb xauth xdotool x11-utils trayer ayatana-indicator-application weston
  python3 python3-dbusmock
  tinyproxy openssl
  libcurl4-openssl-dev
  pulseaudio pulseaudio-utils
  valgrind
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build
