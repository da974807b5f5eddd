#!/usr/bin/env bash
# Builds the web pages into DIR (default build-web): hunchlot.html, promo.html, index.html and
# the files they load; intermediate files go to DIR/obj. Extra arguments go to cmake.
# Needs Debian's emscripten; the project's own CMake build, configured for Emscripten, also
# builds the font tool natively.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build-web}
shift || true
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
# Debian's emscripten runs its tools with the system's node and its packaged modules.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}

emcmake cmake -S . -B "$dir/obj/wasm" -G Ninja -DWEB_OUTPUT_DIR="$dir" "$@" >/dev/null
cmake --build "$dir/obj/wasm" -j"${JOBS:-$(nproc)}"
