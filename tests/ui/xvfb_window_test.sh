#!/usr/bin/env bash
# The real ravdump under Xvfb against the simulated reader mounted under
# /media: its window appears with the program's title as a plain top-level
# window without loading OpenGL, and the program ends with 0 when the window
# is closed.
# Exits 77 (skipped) without Xvfb, the X tools, root or /dev/fuse.
# Usage: xvfb_window_test.sh RAVDUMP RAVREADER_SIM RAVDEMOCART
set -u
ravdump=$1 sim=$2 democart=$3

skip() { echo "SKIPPED: $*"; exit 77; }
command -v Xvfb >/dev/null || skip "Xvfb is not installed"
command -v xdotool >/dev/null || skip "xdotool is not installed"
command -v xprop >/dev/null || skip "xprop (x11-utils) is not installed"
[ "$(id -u)" -eq 0 ] && [ -w /dev/fuse ] || skip "mounting the simulated reader needs root and /dev/fuse"

work=$(mktemp -d)
label="AAA_ravdump_$$"     # sorts first, so the reader is the first removable drive
folder="/media/$label"
xpid="" spid="" rpid=""
cleanup() {
    [ -n "$rpid" ] && kill "$rpid" 2>/dev/null
    [ -n "$spid" ] && kill "$spid" 2>/dev/null && wait "$spid" 2>/dev/null
    mountpoint -q "$folder" 2>/dev/null && umount -l "$folder"
    rmdir "$folder" 2>/dev/null
    [ -n "$xpid" ] && kill "$xpid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAILED: $*"; exit 1; }

# Xvfb on the first free display, told back through a descriptor.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xpid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=":$(head -n1 "$work/display")"

"$democart" --crc1 2153143F --crc2 992D6351 --code NRIE --size 12M --save-type sram \
    --rom "$work/cart.z64" --save "$work/cart.sav" >/dev/null || fail "ravdemocart"
"$sim" -f --label "$label" --cart "$work/cart.z64" --save-type sram --save "$work/cart.sav" \
    >"$work/sim.log" 2>&1 &
spid=$!
for _ in $(seq 150); do [ -e "$folder/R-DRIVER.DMP" ] && break; sleep 0.1; done
[ -e "$folder/R-DRIVER.DMP" ] || fail "the simulated reader did not mount: $(cat "$work/sim.log")"

# "-check" and a path change nothing that shows; Qt's "-style" is taken by
# the application object and overridden by the program's own style.
"$ravdump" -style windows -check /no/such/path >"$work/ravdump.log" 2>&1 &
rpid=$!
window=""
for _ in $(seq 200); do
    window=$(xdotool search --onlyvisible --name '^N64 Driver 3\.0 build - ' 2>/dev/null | head -n1)
    [ -n "$window" ] && break
    kill -0 "$rpid" 2>/dev/null || break
    sleep 0.1
done
[ -n "$window" ] || fail "no ravdump window appeared: $(cat "$work/ravdump.log")"

# It draws nothing with OpenGL, so it loads no GL integration (and no GL
# driver, whose libraries are not ours to keep leak-free).
gl=$(grep -E 'xcbglintegrations|_dri\.so' "/proc/$rpid/maps" | awk '{print $6}' | sort -u)
[ -z "$gl" ] || fail "ravdump loaded OpenGL libraries: $gl"

title=$(xdotool getwindowname "$window")
echo "title: $title"
[[ "$title" =~ ^N64\ Driver\ 3\.0\ build\ -\ [A-Z][a-z]{2}\ [\ 1-3][0-9]\ [0-9]{4}$ ]] || fail "title '$title'"
type=$(xprop -id "$window" _NET_WM_WINDOW_TYPE)
echo "$type"
[[ "$type" == *"= _NET_WM_WINDOW_TYPE_NORMAL" ]] || fail "not a plain top-level window: $type"

# Closing: Escape closes the dialog, the last window, and the loop returns.
xdotool windowfocus --sync "$window" key Escape
for _ in $(seq 100); do kill -0 "$rpid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$rpid" 2>/dev/null && fail "ravdump did not end after its window was closed"
wait "$rpid"
status=$?
rpid=""
[ "$status" -eq 0 ] || fail "ravdump ended with $status: $(cat "$work/ravdump.log")"
echo "ravdump showed its window and ended with 0"
