#!/usr/bin/env bash
# Builds the engine's fuzz targets with clang (libFuzzer, ASan, UBSan) in their
# own build directory and runs them for SECONDS in total (default 60), split
# evenly: the compiler on the seed corpus in corpus/, then the compiled-closure
# reader on closures written by make_bytecode_seeds.nut.
# Exits non-zero when a fuzzer finds a crash, leak or sanitizer report.
# The output of the build and of each fuzzer goes to <build>/logs/; the
# terminal gets one summary line per target (runs, time, crashes), and on a
# crash the report's summary, the log's path and the input that crashed.
#   tests/squirrel/fuzz/run.sh [SECONDS]
# Environment: SQ_FUZZ_BUILD (build directory, default build-fuzz/ at the top of the tree),
#              SQ_FUZZ_JOBS (parallel compile jobs, default 4).
set -euo pipefail

seconds="${1:-60}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="${SQ_FUZZ_BUILD:-$(cd "$here/../../.." && pwd)/build-fuzz}"
jobs="${SQ_FUZZ_JOBS:-4}"

logs="$build/logs"
mkdir -p "$logs"
if ! { cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
             -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ &&
       cmake --build "$build" -j"$jobs" --target compile_fuzz readclosure_fuzz sq; } >"$logs/build.log" 2>&1; then
  tail -n 30 "$logs/build.log" >&2
  echo "fuzz targets: the build failed; full log: $logs/build.log" >&2
  exit 1
fi

compile_seconds=$(( (seconds + 1) / 2 ))
reader_seconds=$(( seconds / 2 > 0 ? seconds / 2 : 1 ))
options=(-max_len=4096 -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
         -artifact_prefix="$build/artifacts/")
mkdir -p "$build/artifacts"

# Runs one fuzz target with its output in logs/<target>.log and prints its
# summary line; returns non-zero when it found something.
fuzz() {
  local target="$1" log="$logs/$1.log" rc=0
  shift
  "$build/$target" "$@" "${options[@]}" >"$log" 2>&1 || rc=$?
  local runs time
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  time=$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$log" | tail -n 1)
  if [ "$rc" -eq 0 ]; then
    echo "fuzz $target: ${runs:-?} runs in ${time:-?} s, crashes: none"
    return 0
  fi
  echo "fuzz $target: FOUND A PROBLEM (exit $rc) after ${runs:-?} runs" >&2
  grep -E "^(==[0-9]+==ERROR|SUMMARY:|.*runtime error:|artifact_prefix=|Test unit written to)" "$log" \
    | head -n 12 | sed 's/^/    /' >&2
  echo "    full log: $log" >&2
  return 1
}

status=0
# New inputs go to scratch corpora; the seeds in the tree stay as they are.
mkdir -p "$build/corpus"
fuzz compile_fuzz "$build/corpus" "$here/corpus" -max_total_time="$compile_seconds" || status=1

seeds="$build/bytecode_seeds"
rm -rf "$seeds"
mkdir -p "$seeds" "$build/bytecode_corpus"
if ! (cd "$seeds" && "$build/squirrel/sq" "$here/make_bytecode_seeds.nut") >"$logs/bytecode_seeds.log" 2>&1; then
  echo "fuzz readclosure_fuzz: the seed closures could not be written; log: $logs/bytecode_seeds.log" >&2
  exit 1
fi
fuzz readclosure_fuzz "$build/bytecode_corpus" "$seeds" -max_total_time="$reader_seconds" || status=1
exit $status
