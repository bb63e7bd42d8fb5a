#!/usr/bin/env bash
# Takes the README's pictures of ravdump under Xvfb against the simulated
# reader: the cartridge tab after "Info" and after a finished "Dump", the
# update tab after "Update Firmware", and the about tab. Writes docs/*.png.
# Needs root (or FUSE mounts allowed) and /dev/fuse; mounts at
# /media/N64READER for its run. The window is driven with xdotool by the
# positions of its controls (the window has no frame under a bare X server).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$top/build}
out=${SHOTS_DIR:-$top/docs}
bash "$top/scripts/install-deps.sh" --screenshots
bash "$top/scripts/build.sh"

label=N64READER
folder="/media/$label"
work=$(mktemp -d)
# ravdump runs installed under a short, neutral folder, which its About tab
# and the dump's log line show.
stage=/tmp/ravdump
[ -e "$stage" ] && { echo "screenshots: $stage is in the way" >&2; exit 1; }
xpid="" spid="" rpid=""
cleanup() {
    [ -n "$rpid" ] && kill "$rpid" 2>/dev/null
    [ -n "$spid" ] && kill "$spid" 2>/dev/null && wait "$spid" 2>/dev/null
    mountpoint -q "$folder" 2>/dev/null && fusermount3 -u "$folder" 2>/dev/null
    [ -n "$xpid" ] && kill "$xpid" 2>/dev/null
    rm -rf "$work" "$stage"
}
trap cleanup EXIT
die() { echo "screenshots: $*" >&2; cat "$work"/*.log >&2 2>/dev/null; exit 1; }
wait_until() {  # seconds, command...
    local n=$(( $1 * 10 )); shift
    for _ in $(seq "$n"); do "$@" && return 0; sleep 0.1; done
    return 1
}

mountpoint -q "$folder" 2>/dev/null && die "$folder is mounted already (a demo running?)"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
xpid=$!
wait_until 10 test -s "$work/display" || die "Xvfb did not start"
export DISPLAY=":$(head -n1 "$work/display")"

# The demo cartridge: the header checksums, ROM size and save type of the
# table's row "The New Tetris (USA)"; generated content.
"$build/tools/democart/ravdemocart" --code NRIE --crc1 2153143F --crc2 992D6351 --size 12M \
    --save-type sram --rom "$work/demo.z64" --save "$work/demo.sav" >/dev/null
"$build/sim/ravreader-sim" -f --label "$label" --cart "$work/demo.z64" --save-type sram \
    --save "$work/demo.sav" >"$work/sim.log" 2>&1 &
spid=$!
wait_until 15 test -e "$folder/R-DRIVER.DMP" || die "the simulated reader did not mount"

cmake --install "$build" --prefix "$stage" >/dev/null
mkdir -p "$stage/dumps" "$out"
(cd "$stage/dumps" && exec "$stage/bin/ravdump") >"$work/ravdump.log" 2>&1 &
rpid=$!
find_window() { xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n1; }
has_window() { [ -n "$(find_window "$1")" ]; }
wait_until 20 has_window '^N64 Driver 3\.0 build - ' || die "no ravdump window"
win=$(find_window '^N64 Driver 3\.0 build - ')
xdotool windowmove --sync "$win" 0 0
xdotool windowsize --sync "$win" 620 640    # room for more of the log
xdotool windowfocus --sync "$win"
width=$(xdotool getwindowgeometry --shell "$win" | sed -n 's/^WIDTH=//p')

# Positions inside the window: the tab bar's captions, the button column
# at the right of the cartridge tab (one button every 38 pixels from Info),
# and the update tab's button across the top.
click() { xdotool mousemove --window "$win" "$1" "$2" click 1; sleep 0.5; }
shot() { sleep 0.5; import -window "$win" "$out/$1"; echo "screenshots: $out/$1"; }
column_x=$(( width - 136 ))
info_y=67 dump_y=105

click 37 25                      # "N64"
click "$column_x" "$info_y"      # "Info"
shot ravdump-info.png

click "$column_x" "$dump_y"      # "Dump": the dialog "Read ROM to..."
wait_until 10 has_window '^Read ROM to' || die "no file dialog"
dialog=$(find_window '^Read ROM to')
xdotool windowfocus --sync "$dialog"
xdotool type --delay 20 "$stage/dumps/demo.n64"
xdotool key Return
dumped() { [ "$(stat -c %s "$stage/dumps/demo.n64" 2>/dev/null || echo 0)" -eq $((12 << 20)) ]; }
wait_until 60 dumped || die "the dump did not finish"
sleep 2
cmp -s "$stage/dumps/demo.n64" "$work/demo.z64" || die "the dump differs from the cartridge"
shot ravdump-dump.png

click 99 25                      # "Update"
click $(( width / 2 )) 67        # "Update Firmware"
shot ravdump-update.png

click 168 25                     # "About"
shot ravdump-about.png

xdotool windowfocus --sync "$win" key Escape
wait_until 10 bash -c "! kill -0 $rpid 2>/dev/null" || die "ravdump did not end"
rpid=""
