#!/usr/bin/env bash
# Installs what is needed, builds everything and runs every test: the whole
# CTest suite in build/, the Windows cross-builds (build-win64/, build-win32/),
# the script engine's fuzz targets for a bounded time (build-fuzz/), and the
# whole CTest suite again under ASan, LSan and UBSan (build-asan/). The fuzzers'
# and the sanitizer pass's outputs go to logs in their folders; the terminal
# gets their summaries. The run ends with one line per step (build,
# cross-build, fuzz, sanitizer suite, suite) saying whether it passed, and
# fails when any of them did.
# JOBS (default: all cores) sets the parallel compile and test jobs of each.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$top/build}
jobs=${JOBS:-$(nproc)}
source "$top/scripts/steps.sh"
bash "$top/scripts/install-deps.sh"

run_step "build" env BUILD_JOBS="$jobs" bash "$top/scripts/build.sh"
# What must stay buildable on Windows, cross-compiled with mingw-w64 (nothing runs).
run_step "cross-build" env JOBS="$jobs" bash "$top/scripts/cross-build.sh"
export SQ_FUZZ_BUILD="${SQ_FUZZ_BUILD:-$build-fuzz}" SQ_FUZZ_JOBS="$jobs"
run_step "fuzz" bash "$top/tests/squirrel/fuzz/run.sh" "${FUZZ_SECONDS:-60}"

export ASAN_BUILD_DIR="${ASAN_BUILD_DIR:-$build-asan}" ASAN_JOBS="$jobs"
asan_log="$ASAN_BUILD_DIR/suite.log"
sanitizer_suite() {
    mkdir -p "$ASAN_BUILD_DIR"
    echo "whole suite under the sanitizers (log: $asan_log)"
    if bash "$top/scripts/sanitize.sh" >"$asan_log" 2>&1; then
        grep -E "tests passed|passed under" "$asan_log" | sed 's/^/    /'
        return 0
    fi
    grep -E "tests passed|\((Failed|Timeout|SEGFAULT|Child aborted|Not Run)\)|^--- |runtime error|ERROR: " "$asan_log" \
        | head -n 40 | sed 's/^/    /' >&2
    echo "the suite failed under the sanitizers; full log: $asan_log" >&2
    return 1
}
run_step "sanitizer suite" sanitizer_suite

if step_passed "build"; then
    run_step "suite" bash -c 'cd "$1" && ctest --output-on-failure -j"$2" --timeout 600' _ "$build" "$jobs"
else
    skip_step "suite" "the build failed"
fi
steps_summary
