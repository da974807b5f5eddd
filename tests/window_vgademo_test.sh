#!/usr/bin/env bash
# The demonstration of the 256-colour screen in the window shows what the headless host shows,
# the border around the picture included: at --scale 2 (320x200 four times over, square
# pixels), compared 4x4 block by block with the headless PNG.
set -euo pipefail
# shellcheck source=tests/window/lib.sh
source "$(dirname "$0")/window/lib.sh"
start_x
export SDL_AUDIODRIVER=dummy

"$build/vgademo" --headless --png "$work/demo.png" --dump "$work/demo.json" >/dev/null \
  2>"$work/headless.err" || fail "headless run"
"$build/vgademo" --scale 2 --square-pixels 2>"$work/vgademo.err" &
program=$!
started+=("$program")
window=$(find_window vgademo)
python3 "$tool" match "$window" "$work/demo.png" 4 --dump "$work/demo.json" --timeout 60 \
  --save "${WINDOW_TEST_SHOT:-$work/demo-shot.png}" ||
  fail "the window does not show what the headless host shows"
kill $program
wait $program || true
echo "PASS: the window shows the headless picture and border"
