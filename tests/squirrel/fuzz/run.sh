#!/usr/bin/env bash
# Builds the compiler fuzz target with clang (libFuzzer, ASan, UBSan) in its own
# build directory and runs it for SECONDS (default 60) on the seed corpus.
# Exits non-zero when the fuzzer finds a crash, leak or sanitizer report.
#   tests/squirrel/fuzz/run.sh [SECONDS]
# Environment: SQ_FUZZ_BUILD (build directory, default /tmp/squirrel-fuzz-build),
#              SQ_FUZZ_JOBS (parallel compile jobs, default 4).
set -euo pipefail

seconds="${1:-60}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="${SQ_FUZZ_BUILD:-/tmp/squirrel-fuzz-build}"
jobs="${SQ_FUZZ_JOBS:-4}"

cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build" -j"$jobs" --target compile_fuzz

# New inputs go to a scratch corpus; the seeds in the tree stay as they are.
work="$build/corpus"
mkdir -p "$work" "$build/artifacts"
"$build/compile_fuzz" "$work" "$here/corpus" \
    -max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$build/artifacts/"
