#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the tests and the demo need (as root).
set -euo pipefail
packages=(
  build-essential cmake pkg-config
  qtbase5-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  fuse3 libfuse3-dev
  clang libclang-rt-14-dev
  xvfb xauth
  python3
)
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
