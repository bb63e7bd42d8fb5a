#!/bin/sh
# Rebuilds src/cartridge/game_table.cpp (and GAME_COUNT in game_table.h) from
# the data sets of Debian's mupen64plus-data and mame-data packages, fetched
# with apt-get download and unpacked in a temporary folder; nothing is
# installed.  Extra arguments go to the generator (e.g. --report).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
apt-get download mupen64plus-data mame-data
for deb in ./*.deb; do
    dpkg-deb -x "$deb" root
done
python3 "$here/gen_game_table.py" \
    --mupen root/usr/share/games/mupen64plus/mupen64plus.ini \
    --mame root/usr/share/games/mame/hash/n64.xml \
    -o "$repo/src/cartridge/game_table.cpp" "$@"
