#!/usr/bin/env bash
# Programs outside the tree, as a porter builds them: the build installed into a prefix, each
# public header compiles from there alone (nothing of it reaches into the host kit or a host),
# and hunchlot's and promo's folders, copied out, build against the installed package with their
# own four-line CMakeLists and play byte for byte as the programs of the build do.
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

for name in hunchlot promo; do
  program="$work/$name-build/$name"
  [ "$("$program" --version)" = "$("$build/$name" --version)" ] || fail "$name --version differs"
  "$program" --help | grep -qF "$("$build/$name" --help | sed -n 3p)" ||
    fail "$name --help lacks its summary"
  # The window's module comes from the installed tree: without a display the program gets as
  # far as asking for one.
  status=0
  env -u DISPLAY -u WAYLAND_DISPLAY -u PCSCREENS_WINDOW_MODULE "$program" 2>"$work/window.err" ||
    status=$?
  [ "$status" -eq 2 ] && grep -q "no display" "$work/window.err" ||
    fail "$name outside does not load the window (status $status): $(cat "$work/window.err")"
done
echo "outside: ok"
