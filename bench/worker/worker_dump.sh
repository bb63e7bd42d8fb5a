#!/bin/bash
# A 64 MiB ROM dump through the cartridge worker and the dump script against
# the mounted simulated reader, beside `dd iflag=direct bs=4M` reading the same
# 64 MiB from the same mount, one run of each per round.
#
#   bench/worker/worker_dump.sh [BUILD_DIR] [runs] [TARGET_DIR]
#
# Needs root and /dev/fuse (the reader is mounted under /media, where the
# worker finds it as a removable drive: run it where no other reader is
# mounted, e.g. inside `unshare -m --propagation private`). The dump file goes
# to TARGET_DIR (default: a temporary folder under /tmp). Targets: the worker's
# transfer at least 90% of dd's throughput; peak resident memory of the dumping
# process at most 104 MiB (64 MiB buffer + 40 MiB).
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=$(cd "${1:-$ROOT/build}" && pwd)
RUNS=${2:-5}
MIB=64
LABEL=RAVWORKBENCH
MNT=/media/$LABEL

cmake --build "$BUILD" --target ravreader-sim ravdemocart ravworker-dump-bench -j4 >/dev/null
SIM=$BUILD/sim/ravreader-sim
BENCH=$BUILD/bench/worker/ravworker-dump-bench

WORK=$(mktemp -d)
TARGET_DIR=${3:-$WORK}
SIM_PID=
cleanup() {
    [ -n "$SIM_PID" ] && kill "$SIM_PID" 2>/dev/null || true
    [ -n "$SIM_PID" ] && wait "$SIM_PID" 2>/dev/null || true
    mountpoint -q "$MNT" && fusermount3 -u "$MNT" 2>/dev/null || true
    rmdir "$MNT" 2>/dev/null || true
    rm -rf "$WORK"
    rm -f "$TARGET_DIR/bench.n64"
}
trap cleanup EXIT

"$BUILD/tools/democart/ravdemocart" --size ${MIB}M --rom "$WORK/cart.z64" >/dev/null
"$SIM" -f --label "$LABEL" --cart "$WORK/cart.z64" 2>"$WORK/sim.log" &
SIM_PID=$!
for _ in $(seq 100); do
    [ -e "$MNT/DUMP.ROM" ] && break
    sleep 0.1
done
[ -e "$MNT/DUMP.ROM" ] || { echo "the simulated reader did not mount at $MNT" >&2; cat "$WORK/sim.log" >&2; exit 1; }

# CMD_N64_INIT puts dd's stream at the ROM's start too, as the worker's init does.
{ printf '\132\020\001'; head -c 507 /dev/zero; printf '\263\177'; } >"$WORK/init.cmd"

DD_BEST= XFER_BEST= RUN_BEST= RSS_MAX=0
for run in $(seq "$RUNS"); do
    cat "$WORK/init.cmd" >"$MNT/CMD.CMD"
    t=$(dd if="$MNT/DUMP.ROM" of=/dev/null bs=4M count=$((MIB / 4)) iflag=direct 2>&1 |
        sed -n 's/.* copied, \([0-9.e+-]*\) s.*/\1/p')
    out=$("$BENCH" "$(dirname "$BENCH")/mapper/n64.nut" "$TARGET_DIR/bench.n64" "$MIB")
    cmp -s "$TARGET_DIR/bench.n64" "$WORK/cart.z64" || { echo "the dump differs from the cartridge" >&2; exit 1; }
    x=$(sed -n 's/^transfer_seconds //p' <<<"$out")
    r=$(sed -n 's/^run_seconds //p' <<<"$out")
    m=$(sed -n 's/^peak_rss_kib //p' <<<"$out")
    echo "run $run: dd $t s, worker transfer $x s, whole run $r s, peak RSS $((m / 1024)) MiB"
    DD_BEST=$(awk -v a="$t" -v b="${DD_BEST:-$t}" 'BEGIN { print (a < b ? a : b) }')
    XFER_BEST=$(awk -v a="$x" -v b="${XFER_BEST:-$x}" 'BEGIN { print (a < b ? a : b) }')
    RUN_BEST=$(awk -v a="$r" -v b="${RUN_BEST:-$r}" 'BEGIN { print (a < b ? a : b) }')
    [ "$m" -gt "$RSS_MAX" ] && RSS_MAX=$m
done

awk -v mib="$MIB" -v dd="$DD_BEST" -v x="$XFER_BEST" -v r="$RUN_BEST" -v rss="$RSS_MAX" 'BEGIN {
    printf "dd iflag=direct bs=4M:      %.1f MiB/s\n", mib / dd
    printf "worker transfer (script):   %.1f MiB/s (%.1f%% of dd, target >= 90%%): %s\n", mib / x, 100 * dd / x, (dd / x >= 0.9 ? "met" : "NOT met")
    printf "worker whole run (with file): %.1f MiB/s (%.1f%% of dd)\n", mib / r, 100 * dd / r
    printf "peak RSS: %.1f MiB (target <= 104 MiB): %s\n", rss / 1024, (rss <= 104 * 1024 ? "met" : "NOT met")
}'
