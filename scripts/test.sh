#!/usr/bin/env bash
# Installs what is needed, builds everything and runs every test: the whole
# CTest suite in build/, the Windows cross-builds (build-win64/, build-win32/),
# the script engine's fuzz targets for a bounded time (build-fuzz/), and the
# whole CTest suite again under ASan, LSan and UBSan (build-asan/). The fuzzers'
# and the sanitizer pass's outputs go to logs in their folders; the terminal
# gets their summaries, and the normal run's CTest summary closes the run.
# JOBS (default: all cores) sets the parallel compile and test jobs of each.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$top/build}
jobs=${JOBS:-$(nproc)}
bash "$top/scripts/install-deps.sh"
BUILD_JOBS=$jobs bash "$top/scripts/build.sh"
status=0
# What must stay buildable on Windows, cross-compiled with mingw-w64 (nothing runs).
JOBS=$jobs bash "$top/scripts/cross-build.sh" || { echo "the Windows cross-build failed" >&2; status=1; }
export SQ_FUZZ_BUILD="${SQ_FUZZ_BUILD:-$build-fuzz}" SQ_FUZZ_JOBS="$jobs"
bash "$top/tests/squirrel/fuzz/run.sh" "${FUZZ_SECONDS:-60}" || { echo "fuzzing found a problem" >&2; status=1; }

export ASAN_BUILD_DIR="${ASAN_BUILD_DIR:-$build-asan}" ASAN_JOBS="$jobs"
asan_log="$ASAN_BUILD_DIR/suite.log"
mkdir -p "$ASAN_BUILD_DIR"
echo "whole suite under the sanitizers (log: $asan_log)"
if bash "$top/scripts/sanitize.sh" >"$asan_log" 2>&1; then
  grep -E "tests passed|passed under" "$asan_log" | sed 's/^/    /'
else
  grep -E "tests passed|\((Failed|Timeout|SEGFAULT|Child aborted|Not Run)\)|^--- |runtime error|ERROR: " "$asan_log" \
    | head -n 40 | sed 's/^/    /' >&2
  echo "the suite failed under the sanitizers; full log: $asan_log" >&2
  status=1
fi

(cd "$build" && ctest --output-on-failure -j"$jobs" --timeout 600) || status=1
exit $status
