#!/usr/bin/env bash
# Builds the web pages into DIR (default build-web): hunchlot.html, promo.html, index.html and
# the files they load; intermediate files go to DIR/obj. Extra arguments go to cmake.
# Needs Debian's emscripten; the glyph tables come from a native build of the font tool first.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
dir=${1:-build-web}
shift || true
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
# Debian's emscripten runs its tools with the system's node and its packaged modules.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
fonts=/usr/share/consolefonts

# The glyph tables: the font tool built natively, run on the console fonts.
mkdir -p "$dir/obj/native"
if [ ! -x "$dir/obj/native/fontgen" ] || [ tools/fontgen.cpp -nt "$dir/obj/native/fontgen" ]; then
  c++ -std=c++20 -O2 -Wall -Wextra -Werror tools/fontgen.cpp -lz -o "$dir/obj/native/fontgen"
fi
"$dir/obj/native/fontgen" "$dir/obj/native/glyphs.cpp.new" "$fonts/default8x16.psf.gz" \
  "$fonts/cp865-8x8.psf.gz" "$fonts/cp850-8x8.psf.gz"
if cmp -s "$dir/obj/native/glyphs.cpp.new" "$dir/obj/native/glyphs.cpp"; then
  rm "$dir/obj/native/glyphs.cpp.new"
else
  mv "$dir/obj/native/glyphs.cpp.new" "$dir/obj/native/glyphs.cpp"
fi

emcmake cmake -S platform/web -B "$dir/obj/wasm" -G Ninja -DGLYPHS_CPP="$dir/obj/native/glyphs.cpp" \
  -DWEB_OUTPUT_DIR="$dir" "$@" >/dev/null
cmake --build "$dir/obj/wasm" -j"${JOBS:-$(nproc)}"
