#!/usr/bin/env bash
# Configures and builds everything in build/ (or $BUILD_DIR), with $BUILD_JOBS
# parallel jobs (default: all cores). Named targets build only those:
#   scripts/build.sh ravdump ravreader-sim
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$top/build}
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
targets=()
(($#)) && targets=(--target "$@")
cmake --build "$build" -j"${BUILD_JOBS:-$(nproc)}" "${targets[@]}"
