#!/usr/bin/env bash
# Builds everything with AddressSanitizer, LeakSanitizer and UBSan (clang) in
# build-asan/ (or $ASAN_BUILD_DIR) and runs the whole CTest suite there.
# A finding fails the run even when it comes from a child process whose exit
# code no test looks at (the mounted simulator, ravflash): every report is
# written to a file under <build>/sanitizer-reports/, and any such file fails.
# clang, because its runtime writes UBSan's reports to those files as well.
#   scripts/sanitize.sh [CTEST ARGS...]     e.g. scripts/sanitize.sh -R '^sim\.'
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${ASAN_BUILD_DIR:-$top/build-asan}
jobs=${ASAN_JOBS:-$(nproc)}

flags="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
      -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
      -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
      -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
cmake --build "$build" -j"$jobs"

reports="$build/sanitizer-reports"
rm -rf "$reports"
mkdir -p "$reports"
export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:log_path=$reports/asan${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:log_path=$reports/ubsan${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
# A suppressed leak is no finding: no statistics of the suppressions used in
# the report files, whose mere presence fails the run.
export LSAN_OPTIONS="suppressions=$top/scripts/lsan.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

status=0
(cd "$build" && ctest --output-on-failure -j"$jobs" --timeout 900 "$@") || status=$?
if compgen -G "$reports/*" >/dev/null; then
  echo "sanitizer reports (kept in $reports):" >&2
  for f in "$reports"/*; do
    echo "--- $f" >&2
    head -n 40 "$f" >&2
  done
  status=1
fi
[ "$status" -eq 0 ] && echo "the whole suite passed under ASan, LSan and UBSan"
exit $status
