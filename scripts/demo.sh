#!/usr/bin/env bash
# The main job from a fresh clone: installs what is needed, builds, mounts the
# simulated reader with a demo cartridge under /media/N64READER and starts
# ravdump on your display. Without a display it runs ravdump under xvfb-run
# (and says so); then, when standard input is not a terminal either, it ends
# the program after DEMO_SECONDS (default 60) so that it never hangs a
# non-interactive run. Leaving the program unmounts the reader again.
# Needs root (or a user allowed to mount FUSE file systems) and /dev/fuse.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$top/build}
bash "$top/scripts/install-deps.sh"
# Only what the demo runs, not the tests.
bash "$top/scripts/build.sh" ravdump ravreader-sim ravdemocart

ravdump="$build/src/ui/ravdump"
sim="$build/sim/ravreader-sim"
democart="$build/tools/democart/ravdemocart"
demo="$build/demo"
label=N64READER
folder="/media/$label"

[ -e /dev/fuse ] || { echo "demo: /dev/fuse is missing: the simulated reader cannot be mounted" >&2; exit 1; }
if mountpoint -q "$folder" 2>/dev/null; then
    echo "demo: $folder is already mounted (another demo?); unmount it with: fusermount3 -u $folder" >&2
    exit 1
fi

# A synthetic cartridge whose header carries the checksum words of the
# cartridge table's row "The New Tetris (USA)" (96 Mbit, 32 KiB SRAM), so that
# "Info" recognises it. Its content is generated filler, not the game. The
# save file is kept between runs: "Write RAM" changes it.
mkdir -p "$demo"
if [ ! -f "$demo/demo.z64" ]; then
    "$democart" --title "RAVIK DEMO CART" --code NRIE --crc1 2153143F --crc2 992D6351 \
        --size 12M --save-type sram --rom "$demo/demo.z64" --save "$demo/demo.sav"
fi

sim_pid=""
stop_sim() {
    if [ -n "$sim_pid" ] && kill -0 "$sim_pid" 2>/dev/null; then
        kill "$sim_pid"          # the simulator unmounts its drive on SIGTERM
        wait "$sim_pid" 2>/dev/null || true
    fi
    mountpoint -q "$folder" 2>/dev/null && fusermount3 -u "$folder" 2>/dev/null || true
}
trap stop_sim EXIT
trap 'exit 130' INT TERM

"$sim" -f --label "$label" --cart "$demo/demo.z64" --save-type sram --save "$demo/demo.sav" &
sim_pid=$!
for _ in $(seq 150); do
    [ -e "$folder/R-DRIVER.DMP" ] && break
    kill -0 "$sim_pid" 2>/dev/null || { echo "demo: the simulated reader did not start" >&2; exit 1; }
    sleep 0.1
done
[ -e "$folder/R-DRIVER.DMP" ] || { echo "demo: the simulated reader did not mount at $folder" >&2; exit 1; }
echo "demo: the simulated reader is mounted at $folder with a demo cartridge (synthetic content)."
echo "demo: press \"Info\" on the N64 tab, then \"Dump\"; files are offered in $demo."

# The file dialogs start in the current folder.
cd "$demo"
status=0
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    echo "demo: starting ravdump on display ${DISPLAY:-$WAYLAND_DISPLAY}; close its window to end the demo."
    "$ravdump" || status=$?
else
    if [ -t 0 ]; then
        echo "demo: no display: running ravdump under xvfb-run, where it cannot be seen; press Ctrl-C to end."
        xvfb-run -a -s "-screen 0 1280x1024x24" "$ravdump" || status=$?
    else
        seconds=${DEMO_SECONDS:-60}
        echo "demo: no display and no terminal: running ravdump under xvfb-run for $seconds seconds."
        xvfb-run -a -s "-screen 0 1280x1024x24" timeout "$seconds" "$ravdump" || status=$?
        [ "$status" -eq 124 ] && status=0   # ended by the time limit, as announced
    fi
fi
echo "demo: ravdump ended ($status); unmounting the simulated reader."
exit "$status"
