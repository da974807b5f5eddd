#!/usr/bin/env bash
# Real key presses in the window give the picture the headless host shows for the same keys:
# hunchlot at 2x with square pixels, compared 2x2 block by block with the headless PNG.
set -euo pipefail
# shellcheck source=tests/window/lib.sh
source "$(dirname "$0")/window/lib.sh"
start_x
export SDL_AUDIODRIVER=dummy

# The keys: one to leave the "$" frame, then guesses (the first game's number is 97), a typo
# erased with Backspace, and the win, which leaves the game at "PLAY AGAIN Y/N:".
"$build/hunchlot" --headless --keys '{wait 20}x50{Enter}99{Enter}98y{Backspace}{Enter}97{Enter}' \
  --png "$work/title.png" --ticks 20 >/dev/null 2>"$work/headless.err" || fail "headless run"
"$build/hunchlot" --headless --keys '{wait 20}x50{Enter}99{Enter}98y{Backspace}{Enter}97{Enter}' \
  --png "$work/final.png" --dump "$work/final.json" >/dev/null 2>>"$work/headless.err" ||
  fail "headless run"

# Once through each way to the screen: the default (on a virtual X server: the window's own
# pixels, scaled on the processor) and an OpenGL renderer, which scales in two stages itself.
for renderer in "" opengl; do
  echo "renderer: ${renderer:-default}"
  SDL_RENDER_DRIVER=$renderer "$build/hunchlot" --scale 2 --square-pixels 2>"$work/hunchlot.err" &
  program=$!
  started+=("$program")
  window=$(find_window hunchlot)
  geometry=$(xdotool getwindowgeometry "$window" | sed -n 's/ *Geometry: //p')
  [ "$geometry" = "1280x960" ] || fail "window is $geometry, not 1280x960 at --scale 2"

  # The title screen is drawn (its rows, the moving frame aside) before a key may leave the
  # frame.
  python3 "$tool" match "$window" "$work/title.png" 2 --rows 2-21 --columns 2-79 --timeout 60 \
    --save "$work/title-shot.png" || fail "the title screen did not appear"
  focus "$window"
  xdotool key --delay 60 x 5 0 Return 9 9 Return 9 8 y BackSpace Return 9 7 Return
  python3 "$tool" match "$window" "$work/final.png" 2 --dump "$work/final.json" --timeout 60 \
    --save "${WINDOW_TEST_SHOT:-$work/final-shot.png}" ||
    fail "the window does not show what the headless host shows for the same keys"
  kill -0 $program 2>/dev/null || fail "hunchlot ended early"
  kill $program
  wait $program || true
done
echo "PASS: typed keys give the headless picture"
