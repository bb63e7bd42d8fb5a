#!/bin/sh
# Read speed of the simulated reader's DUMP.ROM: 64 MiB through the mounted
# drive (dd with O_DIRECT in reads of 12 MiB, as the dump script reads) and the
# same through the in-process volume. Target: the mounted drive delivers at
# least 500 MiB/s, so the simulator never limits a measurement of the programs.
# Then a command file of 64 MiB read back in pieces of 128 KiB (target: under 1 s).
#
# usage: bench/sim_read.sh [BUILD_DIR]   (default: build); needs root and /dev/fuse
set -eu

BUILD=${1:-build}
SIM=$BUILD/sim/ravreader-sim
DEMOCART=$BUILD/tools/democart/ravdemocart
INPROC=$BUILD/sim/ravsim-bench
MIB=64
RUNS=${RUNS:-5}

for tool in "$SIM" "$DEMOCART" "$INPROC"; do
    [ -x "$tool" ] || { echo "missing $tool: build the targets ravreader-sim ravdemocart ravsim-bench" >&2; exit 1; }
done

WORK=$(mktemp -d)
MNT=$WORK/mnt
mkdir "$MNT"
PID=
cleanup() {
    if [ -n "$PID" ]; then
        kill -TERM "$PID" 2>/dev/null || true
        wait "$PID" 2>/dev/null || true
    fi
    if grep -qs " $MNT " /proc/mounts; then fusermount3 -u "$MNT" 2>/dev/null || umount -l "$MNT" || true; fi
    rm -rf "$WORK"
}
trap cleanup EXIT INT TERM

"$DEMOCART" --size ${MIB}M --rom "$WORK/bench.z64"
"$SIM" -f --cart "$WORK/bench.z64" --log "$WORK/commands.log" "$MNT" 2>"$WORK/sim.log" &
PID=$!
i=0
while [ ! -e "$MNT/R-DRIVER.DMP" ]; do
    i=$((i + 1))
    [ $i -le 100 ] || { echo "the simulator did not come up:" >&2; cat "$WORK/sim.log" >&2; exit 1; }
    sleep 0.1
done

# CMD_N64_INIT (5A 10 01, zeros, CRC B3 7F) puts the stream back at the ROM's start.
# The sector is written by one process, so the command file is closed once.
{ printf '\132\020\001'; head -c 507 /dev/zero; printf '\263\177'; } >"$WORK/init.cmd"
best=0
n=1
while [ $n -le "$RUNS" ]; do
    cat "$WORK/init.cmd" >"$MNT/CMD.CMD"
    start=$(date +%s%N)
    dd if="$MNT/DUMP.ROM" of=/dev/null iflag=direct,count_bytes bs=12M count=${MIB}M status=none
    end=$(date +%s%N)
    rate=$(awk -v b=$((MIB * 1048576)) -v ns=$((end - start)) 'BEGIN { printf "%.0f", b / 1048576 / (ns / 1e9) }')
    echo "mounted drive, run $n: $MIB MiB at $rate MiB/s"
    [ "$rate" -gt "$best" ] && best=$rate
    n=$((n + 1))
done
grep -q "CMD_N64_INIT \[10 01\]: done" "$WORK/commands.log" || { echo "the reader did not take CMD_N64_INIT" >&2; exit 1; }
echo "mounted drive: best $best MiB/s (target: at least 500 MiB/s)"

# A command file of 64 MiB (the largest the drive takes) read back as cat does,
# in reads of 128 KiB: each read copies only the part it asks for.
head -c ${MIB}M /dev/zero >"$WORK/big.cmd"
cat "$WORK/big.cmd" >"$MNT/CMD.CMD"
start=$(date +%s%N)
dd if="$MNT/CMD.CMD" of=/dev/null bs=128K status=none
end=$(date +%s%N)
echo "CMD.CMD of $MIB MiB read back in reads of 128 KiB: $(awk -v ns=$((end - start)) 'BEGIN { printf "%.2f", ns / 1e9 }') s (target: under 1 s)"
"$INPROC" $MIB
