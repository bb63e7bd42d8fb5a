#!/usr/bin/env bash
# Runs every golden script case under a `sq` built with ASan and UBSan (clang),
# so that memory errors, leaks and undefined behaviour in the engine show up
# as failures even where the normal build happens to print the right thing.
# Cases listed as known failures in CMakeLists.txt are skipped.
#   tests/squirrel/sanitize.sh [REGEX]   (only cases whose sq/<area>/<case> name matches)
# Environment: SQ_SANITIZE_BUILD (build directory, default build-sanitize/ at the top of the tree),
#              SQ_SANITIZE_JOBS (parallel compile jobs, default 4).
set -uo pipefail

filter="${1:-.}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="${SQ_SANITIZE_BUILD:-$(cd "$here/../.." && pwd)/build-sanitize}"
jobs="${SQ_SANITIZE_JOBS:-4}"

# The fuzz project builds the engine with the sanitizers; its runner is all we need.
cmake -S "$here/fuzz" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null || exit 1
cmake --build "$build" -j"$jobs" --target sq >/dev/null || exit 1

known="$(sed -n '/^set(SQ_KNOWN_FAILURES/,/^)/p' "$here/CMakeLists.txt" | grep -o 'sq/[A-Za-z0-9_/]*')"
export ASAN_OPTIONS="detect_leaks=1:${ASAN_OPTIONS:-}"

failed=0
total=0
for case in "$here"/scripts/*/*.nut; do
  [ -e "$case" ] || continue
  name="sq/$(basename "$(dirname "$case")")/$(basename "$case" .nut)"
  [[ "$name" =~ $filter ]] || continue
  if grep -qx "$name" <<<"$known"; then
    continue
  fi
  total=$((total + 1))
  if ! cmake -DSQ="$build/squirrel/sq" -DCASE="$case" -DWORK="$build/work/${name#sq/}" \
             -P "$here/run_golden.cmake" >"$build/last.log" 2>&1; then
    failed=$((failed + 1))
    echo "FAILED $name"
    grep -m3 -E "runtime error|ERROR: AddressSanitizer|ERROR: LeakSanitizer|SUMMARY" \
         "$build/work/${name#sq/}/actual.err" 2>/dev/null | sed 's/^/    /'
  fi
done
echo "$((total - failed)) of $total cases passed under the sanitizers"
[ "$failed" -eq 0 ]
