#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need; does nothing when all are present.
set -euo pipefail
packages=(
  build-essential cmake ninja-build pkg-config
  libsdl1.2-compat-dev libsdl-ttf2.0-dev libx11-dev
  libsdl2-dev
  libgtest-dev libgmock-dev libbenchmark-dev libpng-dev
  xvfb xdotool x11-utils xfonts-base
  dpkg-dev desktop-file-utils
  fonts-dejavu-core dbus dbus-daemon ibus ibus-hangul ibus-anthy
  clang-14 libclang-rt-14-dev llvm-14
  # the scaling and Wayland end-to-end tests: a window manager, a compositor, xrdb
  openbox weston x11-xserver-utils
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "installing: ${missing[*]}"
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
"${sudo_cmd[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}"
