#!/usr/bin/env bash
# Installs what is needed, builds everything and runs every test.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$top/build}
bash "$top/scripts/install-deps.sh"
bash "$top/scripts/build.sh"
status=0
(cd "$build" && ctest --output-on-failure -j"$(nproc)" --timeout 600) || status=$?
# The script compiler's fuzz target runs for a bounded time after the tests.
fuzz="$top/tests/squirrel/fuzz/run.sh"
if [ -x "$fuzz" ] || [ -f "$fuzz" ]; then
  bash "$fuzz" "${FUZZ_SECONDS:-60}" || status=1
fi
exit $status
