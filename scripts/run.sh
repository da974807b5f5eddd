#!/usr/bin/env bash
# Installs what playing needs, builds one program and starts it; the other arguments go to it.
#   scripts/run.sh [hunchlot | promo] [OPTIONS]      (default hunchlot)
set -euo pipefail
cd "$(dirname "$0")/.."
program=hunchlot
case "${1:-}" in
  hunchlot | promo)
    program=$1
    shift
    ;;
esac
scripts/setup.sh run
# A new build directory gets only what playing needs; one the tests made keeps its tests.
[ -f build/CMakeCache.txt ] || cmake -S . -B build -G Ninja -DBUILD_TESTING=OFF >/dev/null
cmake --build build --target "$program" -j"$(nproc)"
exec "build/$program" "$@"
