#!/usr/bin/env bash
# Cross-compiles for Windows with mingw-w64 what must stay buildable there, so
# that a Linux-only call slipping into it fails here: the device link, the
# engine and sq as 64-bit (ravdump's side), ravflash as a 32-bit console
# program. Nothing runs. Uses the native build (BUILD_DIR, default build/) for
# the host's ravfwgen; the Windows builds go beside it ($BUILD_DIR-win64, -win32).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$top/build}
jobs=${JOBS:-$(nproc)}

cmake --build "$build" --target ravfwgen -j"$jobs"

cmake -S "$top/cmake/windows" -B "$build-win64" \
  -DCMAKE_TOOLCHAIN_FILE="$top/cmake/toolchains/mingw-x86_64.cmake" -DRAV_WINDOWS_PART=ravdump
cmake --build "$build-win64" -j"$jobs"

cmake -S "$top/cmake/windows" -B "$build-win32" \
  -DCMAKE_TOOLCHAIN_FILE="$top/cmake/toolchains/mingw-i686.cmake" -DRAV_WINDOWS_PART=ravflash \
  -DRAV_HOST_RAVFWGEN="$build/tools/firmware/ravfwgen"
cmake --build "$build-win32" -j"$jobs"
