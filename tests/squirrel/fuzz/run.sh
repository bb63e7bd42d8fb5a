#!/usr/bin/env bash
# Builds the engine's fuzz targets with clang (libFuzzer, ASan, UBSan) in their
# own build directory and runs them for SECONDS in total (default 60), split
# evenly: the compiler on the seed corpus in corpus/, then the compiled-closure
# reader on closures written by make_bytecode_seeds.nut.
# Exits non-zero when a fuzzer finds a crash, leak or sanitizer report.
#   tests/squirrel/fuzz/run.sh [SECONDS]
# Environment: SQ_FUZZ_BUILD (build directory, default build-fuzz/ at the top of the tree),
#              SQ_FUZZ_JOBS (parallel compile jobs, default 4).
set -euo pipefail

seconds="${1:-60}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="${SQ_FUZZ_BUILD:-$(cd "$here/../../.." && pwd)/build-fuzz}"
jobs="${SQ_FUZZ_JOBS:-4}"

cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build" -j"$jobs" --target compile_fuzz readclosure_fuzz sq

compile_seconds=$(( (seconds + 1) / 2 ))
reader_seconds=$(( seconds / 2 > 0 ? seconds / 2 : 1 ))
options=(-max_len=4096 -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
         -artifact_prefix="$build/artifacts/")
mkdir -p "$build/artifacts"

# New inputs go to scratch corpora; the seeds in the tree stay as they are.
mkdir -p "$build/corpus"
"$build/compile_fuzz" "$build/corpus" "$here/corpus" \
    -max_total_time="$compile_seconds" "${options[@]}"

seeds="$build/bytecode_seeds"
rm -rf "$seeds"
mkdir -p "$seeds" "$build/bytecode_corpus"
(cd "$seeds" && "$build/squirrel/sq" "$here/make_bytecode_seeds.nut")
"$build/readclosure_fuzz" "$build/bytecode_corpus" "$seeds" \
    -max_total_time="$reader_seconds" "${options[@]}"
