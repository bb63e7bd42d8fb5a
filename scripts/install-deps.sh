#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the tests and the demo need (as root).
# With --screenshots also what scripts/screenshots.sh needs.
set -euo pipefail
packages=(
  build-essential cmake pkg-config
  qtbase5-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  fuse3 libfuse3-dev
  clang libclang-rt-14-dev
  g++-mingw-w64-i686 g++-mingw-w64-x86-64
  xvfb xauth xdotool x11-utils
  # What desktop machines have (and Qt's and Xvfb's dependencies often bring):
  # the tests must pass with Mesa's GL drivers present as well.
  libgl1-mesa-dri
  python3
  locales
)
# Screen captures of the window (ImageMagick's import).
[ "${1:-}" = "--screenshots" ] && packages+=(imagemagick)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO=sudo
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
# The script engine's tests check its number texts under a decimal-comma locale.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO=sudo
  $SUDO localedef -i de_DE -f UTF-8 de_DE.UTF-8 || echo "could not make the de_DE.UTF-8 locale; its tests will be skipped" >&2
fi
