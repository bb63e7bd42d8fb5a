#!/usr/bin/env bash
# Installs what is needed, builds everything and runs every test.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$top/build}
bash "$top/scripts/install-deps.sh"
bash "$top/scripts/build.sh"
status=0
# The script engine's fuzz targets run for a bounded time before the tests,
# so that CTest's summary closes the run.
fuzz="$top/tests/squirrel/fuzz/run.sh"
if [ -f "$fuzz" ]; then
  bash "$fuzz" "${FUZZ_SECONDS:-60}" || { echo "fuzzing found a crash" >&2; status=1; }
fi
(cd "$build" && ctest --output-on-failure -j"$(nproc)" --timeout 600) || status=$?
exit $status
