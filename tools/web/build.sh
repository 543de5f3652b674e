#!/usr/bin/env bash
# Builds the web game into build/web (rodeoflip.js, .wasm, .data and
# index.html): installs what is missing, builds the third-party libraries
# once (tools/web/third-party.sh), then the game with the `web` preset.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../.."
source tools/web/deps.sh
rf_install_missing "${rf_packages_build[@]}" "${rf_packages_web[@]}"
rf_ensure_deb_src
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
tools/web/third-party.sh
cmake --preset web >/dev/null
cmake --build --preset web -j"${RF_JOBS:-2}"
