#!/bin/bash
# A 64 MiB ROM dump through the cartridge worker and the dump script against
# the mounted simulated reader, beside `dd iflag=direct bs=4M` reading the same
# 64 MiB from the same mount, one run of each per round.
#
#   bench/worker/worker_dump.sh [BUILD_DIR] [runs] [TARGET_DIR]
#
# Needs root and /dev/fuse (the reader is mounted under /media, where the
# worker finds it as a removable drive). The dump file goes
# to TARGET_DIR (default: a temporary folder under /tmp). Targets: the worker's
# transfer at least 90% of dd's throughput; peak resident memory of the dumping
# process at most 104 MiB (64 MiB buffer + 40 MiB).
set -euo pipefail

# The drive is mounted in a mount namespace of the script's own, over an empty
# /media: no other session sees it, and readers other sessions had mounted stay
# out of the worker's sight (it takes the first reader it finds).
if [ -z "${RAV_BENCH_PRIVATE:-}" ]; then
    RAV_BENCH_PRIVATE=1 exec unshare -m --propagation private bash "$0" "$@"
fi
mount -t tmpfs -o size=1M ravworkbench /media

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

ROUNDS=$WORK/rounds
: >"$ROUNDS"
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
    echo "$t $x $r $m" >>"$ROUNDS"
done

# Best and median of each column; the machine is shared, so single runs vary a lot.
awk -v mib="$MIB" '
function sort(a, n,   i, j, t) { for (i = 2; i <= n; i++) for (j = i; j > 1 && a[j-1] > a[j]; j--) { t = a[j]; a[j] = a[j-1]; a[j-1] = t } }
function med(a, n) { return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2 }
{ n++; dd[n] = $1; x[n] = $2; r[n] = $3; if ($4 > rss) rss = $4 }
END {
    sort(dd, n); sort(x, n); sort(r, n)
    printf "dd iflag=direct bs=4M:        best %7.1f MiB/s, median %7.1f MiB/s\n", mib / dd[1], mib / med(dd, n)
    printf "worker transfer (script):     best %7.1f MiB/s, median %7.1f MiB/s\n", mib / x[1], mib / med(x, n)
    printf "worker whole run (with file): best %7.1f MiB/s, median %7.1f MiB/s\n", mib / r[1], mib / med(r, n)
    printf "transfer / dd: best %.1f%%, median %.1f%% (target >= 90%%)\n", 100 * dd[1] / x[1], 100 * med(dd, n) / med(x, n)
    printf "whole run / dd: best %.1f%%, median %.1f%%\n", 100 * dd[1] / r[1], 100 * med(dd, n) / med(r, n)
    printf "peak RSS: %.1f MiB (target <= 104 MiB): %s\n", rss / 1024, (rss <= 104 * 1024 ? "met" : "NOT met")
}' "$ROUNDS"
