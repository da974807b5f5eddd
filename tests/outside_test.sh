#!/usr/bin/env bash
# Programs outside the tree, as a porter builds them: the build installed into a prefix, each
# public header compiles from there alone (nothing of it reaches into the host kit or a host),
# hunchlot's and promo's folders, copied out, build against the installed package with their own
# four-line CMakeLists and play byte for byte as the programs of the build do, and the example
# programs (examples/) build there, play as the build's do and draw what they ask for.
set -euo pipefail
# shellcheck source=tests/support/testlib.sh
source "$(dirname "$0")/support/testlib.sh"
source_dir=$(cd "$(dirname "$0")/.." && pwd)
prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" >"$work/install.log" ||
  fail "install: $(cat "$work/install.log")"
compiler=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$build/CMakeCache.txt")

# The installed headers, all in one unit, with nothing of the source tree on the path.
include="$prefix/include/pcscreens"
(cd "$include" && find . -name '*.h' | sort | sed 's|^\./\(.*\)|#include "\1"|') >"$work/all.cpp"
grep -q services/services.h "$work/all.cpp" || fail "services.h is not installed"
"$compiler" -std=c++20 -fsyntax-only -I"$include" "$work/all.cpp" 2>"$work/headers.log" ||
  fail "the installed headers do not compile on their own: $(cat "$work/headers.log")"

# build NAME FOLDER: the folder copied to work/NAME and built there against the package.
build_outside() {
  cp -r "$2" "$work/$1"
  cmake -S "$work/$1" -B "$work/$1-build" -G Ninja -DCMAKE_CXX_COMPILER="$compiler" \
    -DCMAKE_PREFIX_PATH="$prefix" >"$work/$1.log" 2>&1 &&
    cmake --build "$work/$1-build" >>"$work/$1.log" 2>&1 ||
    fail "$1 does not build outside the tree: $(cat "$work/$1.log")"
}
build_outside hunchlot "$source_dir/hunchlot"
build_outside promo "$source_dir/promo"
for folder in "$source_dir"/examples/*/; do
  build_outside "$(basename "$folder")" "$folder"
done

# same NAME ARGS...: the run gives the same dump and picture from both builds.
same() {
  local name=$1
  shift
  for where in inside outside; do
    local program="$build/$name"
    [ "$where" = outside ] && program="$work/$name-build/$name"
    "$program" --headless "$@" --dump "$work/$where.json" --png "$work/$where.png" ||
      fail "$where: $name exited with $?"
  done
  cmp -s "$work/inside.png" "$work/outside.png" || fail "$name outside draws another picture"
  cmp -s "$work/inside.json" "$work/outside.json" || fail "$name outside ends in another state"
}
# A whole game of hunchlot to its final screen; promo into its animation.
same hunchlot --keys '{wait 10}k97{Enter}Y{Enter}21{Enter}N{Enter}X'
grep -qF '"    YOUR FINAL SCORES ARE- 2 ' "$work/outside.json" || fail "hunchlot did not play"
same promo --ticks 300
# The examples the build makes as well play the same from both.
for folder in "$source_dir"/examples/*/; do
  name=$(basename "$folder")
  if [ -x "$build/$name" ]; then same "$name" --ticks 300; fi
done

# tiles: two items from one typed line and a prompt without "? " on the text screen.
tiles="$work/tiles-build/tiles"
"$tiles" --headless --keys 'ANN, 24{Enter}' --dump "$work/tiles-text.json" ||
  fail "tiles exited with $?"
grep -qF '"NAME, TILE SIZE (8..32)? ANN, 24 ' "$work/tiles-text.json" &&
  grep -qF '"PRESS ENTER TO DRAW  ' "$work/tiles-text.json" ||
  fail "tiles does not read its line: $(cat "$work/tiles-text.json")"
# Its picture after one turn of the palette: the ramp loaded through the DAC ports, colours 1..15
# turned by one, and the tile of 24 pixels placed with each action over colour 10, every pixel
# of each placement the action's combination of the tile's pixel and 10.
"$tiles" --headless --keys 'ANN, 24{Enter}{Enter}{Right}' --dump "$work/tiles.json" \
  --png "$work/tiles.png" || fail "tiles exited with $?"
python3 - "$source_dir/tests/support" "$work/tiles.json" "$work/tiles.png" <<'EOF' ||
import json
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, sys.argv[1])
from indexed_png import read_indexed_png  # noqa: E402

dump = json.load(open(sys.argv[2]))
width, height, rows, colours = read_indexed_png(sys.argv[3])
assert dump["mode"] == 7 and (width, height) == (320, 200), "not the 320x200 screen"
assert dump["text"][0].startswith("ANN'S TILES"), dump["text"][0]
ramp = [[(i * 63) // 14, 16, 63 - (i * 63) // 14] for i in range(15)]
assert dump["dac"][48:63] == ramp, f"DAC 48..62: {dump['dac'][48:63]}"
assert dump["palette"][1:16] == [48 + i % 15 for i in range(1, 16)], dump["palette"]
for index in range(16):
    shown = [(v * 255 + 31) // 63 for v in dump["dac"][dump["palette"][index]]]
    assert list(colours[index]) == shown, f"colour {index} shows {colours[index]}, not {shown}"
size, left, top = 24, 16, 24
tile = [rows[top + y][left:left + size] for y in range(size)]
assert len({c for row in tile for c in row}) == 16, "the tile lacks colours"
actions = [lambda t: t ^ 10, lambda t: t | 10, lambda t: t & 10, lambda t: t, lambda t: 15 - t]
for action, combine in enumerate(actions):
    x0, y0 = left + action * (size + 8), top + size + 8
    for y in range(size):
        for x in range(size):
            got, want = rows[y0 + y][x0 + x], combine(tile[y][x])
            assert got == want, f"action {action} at ({x}, {y}): {got}, not {want}"
EOF
  fail "tiles draws another picture than it asks for"
"$tiles" --headless --keys 'ANN, 24{Enter}{Enter}{Left}{Esc}' --dump "$work/tiles-end.json" ||
  fail "tiles exited with $?"
grep -qF '"stop": "ended"' "$work/tiles-end.json" && grep -qF '"mode": 0' "$work/tiles-end.json" ||
  fail "tiles does not end on Esc"

for name in hunchlot promo tiles; do
  program="$work/$name-build/$name"
  summary=$("$program" --help | grep "^$name: ") || fail "$name --help lacks its summary"
  if [ "$name" != tiles ]; then
    [ "$summary" = "$("$build/$name" --help | grep "^$name: ")" ] || fail "$name --help differs"
    [ "$("$program" --version)" = "$("$build/$name" --version)" ] || fail "$name --version differs"
  fi
  # The window's module comes from the installed tree: without a display the program gets as
  # far as asking for one.
  status=0
  env -u DISPLAY -u WAYLAND_DISPLAY -u PCSCREENS_WINDOW_MODULE "$program" 2>"$work/window.err" ||
    status=$?
  [ "$status" -eq 2 ] && grep -q "no display" "$work/window.err" ||
    fail "$name outside does not load the window (status $status): $(cat "$work/window.err")"
done
echo "outside: ok"
