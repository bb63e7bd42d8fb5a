#!/usr/bin/env bash
# scripts/build.sh with named targets builds those and nothing else (the demo
# builds only what it runs): in a fresh build folder, building the demo
# cartridge generator compiles no test.
# Usage: build_targets_test.sh SOURCE_TOP
set -u
top=$1
fail() { echo "FAILED: $*"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

BUILD_DIR="$work/build" BUILD_JOBS=2 bash "$top/scripts/build.sh" ravdemocart >"$work/log" 2>&1 \
    || fail "build.sh ravdemocart failed: $(tail -n 20 "$work/log")"
[ -x "$work/build/tools/democart/ravdemocart" ] || fail "the named target was not built"
built=$(find "$work/build/tests" "$work/build/squirrel" "$work/build/src" -type f \
             \( -name '*.o' -o -name '*.a' -o -perm -u+x \) 2>/dev/null | head)
[ -z "$built" ] || fail "more than the named target was built: $built"
echo "build.sh built the named target only"
