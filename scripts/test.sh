#!/usr/bin/env bash
# Installs what is needed, builds everything and runs every test.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$top/build}
bash "$top/scripts/install-deps.sh"
bash "$top/scripts/build.sh"
status=0
# What must stay buildable on Windows, cross-compiled with mingw-w64 (nothing runs).
bash "$top/scripts/cross-build.sh" || { echo "the Windows cross-build failed" >&2; status=1; }
# The script engine under the sanitizers, and its fuzz targets for a bounded
# time, run before the tests, so that CTest's summary closes the run. Both use
# one clang build of the engine.
export SQ_FUZZ_BUILD="${SQ_FUZZ_BUILD:-$build-fuzz}" SQ_SANITIZE_BUILD="${SQ_SANITIZE_BUILD:-$build-fuzz}"
bash "$top/tests/squirrel/sanitize.sh" || { echo "the engine failed under the sanitizers" >&2; status=1; }
bash "$top/tests/squirrel/fuzz/run.sh" "${FUZZ_SECONDS:-60}" || { echo "fuzzing found a crash" >&2; status=1; }
(cd "$build" && ctest --output-on-failure -j"$(nproc)" --timeout 600) || status=$?
exit $status
