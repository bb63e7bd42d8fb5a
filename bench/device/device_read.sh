#!/bin/bash
# Throughput of the device link's `read` callback against `dd iflag=direct`, both
# reading 64 MiB of DUMP.ROM from the same mounted simulated reader.
#
#   bench/device/device_read.sh [BUILD_DIR] [MiB] [runs]
#
# Needs /dev/fuse and root (the reader is mounted under /media). Prints both
# throughputs and their ratio; the target is at least 90%.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=$(cd "${1:-$ROOT/build-dev}" && pwd)
MIB=${2:-64}
RUNS=${3:-5}
LABEL=RAVDEVBENCH
MNT=/media/$LABEL

cmake --build "$BUILD" --target ravreader-sim -j4 >/dev/null
SIM=$BUILD/sim/ravreader-sim
cmake --build "$BUILD" --target ravdevice-read-bench -j4 >/dev/null
BENCH=$BUILD/bench/device/ravdevice-read-bench

mkdir -p "$MNT"
"$SIM" --foreground --label "$LABEL" "$MNT" &
SIM_PID=$!
cleanup() {
    fusermount3 -u "$MNT" 2>/dev/null || true
    kill "$SIM_PID" 2>/dev/null || true
    wait "$SIM_PID" 2>/dev/null || true
    rmdir "$MNT" 2>/dev/null || true
}
trap cleanup EXIT
for _ in $(seq 50); do
    mountpoint -q "$MNT" && [ -e "$MNT/DUMP.ROM" ] && break
    sleep 0.1
done
mountpoint -q "$MNT" || { echo "the simulated reader did not mount at $MNT" >&2; exit 1; }

# Alternate the two readers so that both see the same load on the machine; keep
# the best run of each (dd's own timing of its copy, the bench's of the callback).
DD_BEST=
OURS=
for run in $(seq "$RUNS"); do
    t=$(dd if="$MNT/DUMP.ROM" of=/dev/null bs="${MIB}M" count=1 iflag=direct 2>&1 |
        sed -n 's/.* copied, \([0-9.e+-]*\) s.*/\1/p')
    DD_BEST=$(awk -v a="$t" -v b="${DD_BEST:-$t}" 'BEGIN { print (a < b ? a : b) }')
    u=$("$BENCH" "$LABEL" "$MIB" 1 | sed -n 's/^best_seconds //p')
    OURS=$(awk -v a="$u" -v b="${OURS:-$u}" 'BEGIN { print (a < b ? a : b) }')
    echo "run $run: dd $t s, read callback $u s"
done

awk -v mib="$MIB" -v dd="$DD_BEST" -v ours="$OURS" 'BEGIN {
    printf "dd iflag=direct: %.1f MiB/s\n", mib / dd
    printf "read callback:   %.1f MiB/s\n", mib / ours
    ratio = 100 * dd / ours
    printf "ratio: %.1f%% (target >= 90%%): %s\n", ratio, (ratio >= 90 ? "met" : "NOT met")
}'
