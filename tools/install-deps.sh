#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Installs the Debian packages that building the program needs and, unless asked for those
# alone, the packages the tests, benchmarks and fuzz targets need too; does nothing when all are
# present.
#
#   tools/install-deps.sh          everything (make test)
#   tools/install-deps.sh build    what building and running the program needs (make run)
set -euo pipefail

# Building the program: compiler, build tools, SDL 1.2 (the compatibility layer over SDL 2),
# SDL_ttf, X11 and fontconfig development files, and SDL 2's headers (its event layouts; not
# linked).
build_packages=(
  build-essential cmake ninja-build pkg-config
  libsdl1.2-compat-dev libsdl-ttf2.0-dev libx11-dev libfontconfig-dev
  libsdl2-dev
)

# Testing: the test and benchmark libraries, libpng to read the icons back, Xvfb and xdotool for
# the end-to-end tests, the input-method engines, clang and llvm for the fuzz targets, and the
# package checks (cpack reads the program with file and dpkg-shlibdeps).
test_packages=(
  libgtest-dev libgmock-dev libbenchmark-dev libpng-dev
  xvfb xdotool x11-utils xfonts-base
  dpkg-dev file desktop-file-utils
  lintian appstream man-db
  fonts-dejavu-core dbus dbus-daemon ibus ibus-hangul ibus-anthy
  clang-14 libclang-rt-14-dev llvm-14
  # a German keymap for the AltGr test (setxkbmap, xkbcomp, the layouts)
  x11-xkb-utils xkb-data
  # the font service's tools, and a font with Hangul, kana and kanji for the composition tests
  fontconfig fonts-noto-cjk
  # the layer check (tools/check_layers.py, a unit test)
  python3 git
  # the scaling and Wayland end-to-end tests: a window manager, a compositor, xrdb
  openbox weston x11-xserver-utils
)

case "${1:-all}" in
  build) packages=("${build_packages[@]}") ;;
  all) packages=("${build_packages[@]}" "${test_packages[@]}") ;;
  *)
    echo "usage: $0 [build|all]" >&2
    exit 2
    ;;
esac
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
