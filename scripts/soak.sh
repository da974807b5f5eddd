#!/usr/bin/env bash
# The soak: promo for 24 virtual hours from 23:00:00, across midnight, in an optimised build.
# Prints the frames per tick, the resident size and the time per frame every 100000 frames,
# and checks that the executable itself runs the whole day to the limit.
#
#   scripts/soak.sh                  (SOAK_BUILD_DIR picks the build directory, default build-soak)
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${SOAK_BUILD_DIR:-build-soak}
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$dir" -j"$(nproc)" --target test_soak promo >/dev/null

"$dir/obj/tests/test_soak" --gtest_brief=0

dump=$(mktemp)
trap 'rm -f "$dump"' EXIT
start=$(date +%s%N)
"$dir/promo" --headless --clock 23:00:00 --dump "$dump"
ms=$((($(date +%s%N) - start) / 1000000))
grep -q '"stop": "limit"' "$dump" || { echo "FAIL: promo did not run to the day limit"; exit 1; }
grep -q '"ticks": 1573040' "$dump" || { echo "FAIL: promo stopped short of a day"; exit 1; }
echo "promo --headless --clock 23:00:00: a virtual day in $((ms / 1000)).$((ms % 1000 / 100)) s, stop \"limit\""
