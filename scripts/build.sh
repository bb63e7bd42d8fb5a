#!/usr/bin/env bash
# Configures and builds everything in build/ (or $BUILD_DIR), with $BUILD_JOBS
# parallel jobs (default: all cores).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$top/build}
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j"${BUILD_JOBS:-$(nproc)}"
