#!/usr/bin/env bash
# Installs what is needed and builds everything. (Once ravdump's window exists,
# this mounts the simulated reader with a demo cartridge and starts it.)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/scripts/install-deps.sh"
bash "$top/scripts/build.sh"
echo "Built in ${BUILD_DIR:-$top/build}."
