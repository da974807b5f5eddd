#!/usr/bin/env bash
# The window's own keys pressed for real: F11 switches to full screen and back, Ctrl+plus and
# Ctrl+minus change the scale by one step (never below 1) keeping the window on the screen,
# Ctrl+0 brings back the scale the window opened with, and none of them (nor their repeats)
# reaches promo, which ends on any other key; Ctrl+Q then ends it as the close button does
# (status 0, a running recording completed).
set -euo pipefail
# shellcheck source=tests/window/lib.sh
source "$(dirname "$0")/window/lib.sh"
start_x  # a 1600x1200 desktop
export SDL_AUDIODRIVER=dummy

# Waits up to 5 s for the window to be $1, after what $2 did.
expect_size() {
  local geometry
  for _ in $(seq 50); do
    geometry=$(xdotool getwindowgeometry "$window" 2>/dev/null | awk '/Geometry/ {print $2}') || true
    [ "$geometry" = "$1" ] && return 0
    sleep 0.1
  done
  fail "after $2 the window is $geometry, not $1"
}

"$build/promo" --scale 1 --record "$work/run.gif" >/dev/null 2>"$work/promo.err" &
pid=$!
started+=("$pid")
window=$(find_window "promo \\(recording\\)")
expect_size 640x480 "--scale 1"
sleep 1  # into the animation
focus "$window"

# Without a window manager nobody grants full screen: the window's requests are what is seen.
python3 "$tool" fullscreen-requests "$window" 8 >"$work/requests" &
started+=($!)
for _ in $(seq 50); do [ -s "$work/requests" ] && break; sleep 0.1; done
xdotool key F11
xdotool key ctrl+plus  # nothing in full screen
xdotool key F11
for _ in $(seq 50); do [ "$(grep -c 'o[nf]' "$work/requests")" -ge 2 ] && break; sleep 0.1; done
[ "$(grep 'o[nf]' "$work/requests" | paste -sd' ')" = "on off" ] ||
  fail "F11 twice asked for: $(grep 'o[nf]' "$work/requests" | paste -sd' ')"
expect_size 640x480 "Ctrl+plus in full screen"
echo "ok: F11"

# Moved towards the bottom right corner, the window grown by a step stays on the screen.
xdotool windowmove "$window" 900 700 || fail "the window could not be moved"
xdotool key ctrl+plus
expect_size 1280x960 "Ctrl+plus"
for _ in $(seq 50); do
  read -r x y < <(xdotool getwindowgeometry "$window" | awk -F'[ ,]+' '/Position/ {print $3, $4}')
  [ $((x + 1280)) -le 1600 ] && [ $((y + 960)) -le 1200 ] && [ "$x" -ge 0 ] && [ "$y" -ge 0 ] && break
  sleep 0.1
done
[ $((x + 1280)) -le 1600 ] && [ $((y + 960)) -le 1200 ] && [ "$x" -ge 0 ] && [ "$y" -ge 0 ] ||
  fail "Ctrl+plus put the 1280x960 window at $x,$y, past the 1600x1200 screen"
xdotool key ctrl+KP_Add  # the largest that fits 1600x1200
sleep 0.5
expect_size 1280x960 "Ctrl+plus at the largest scale"
xdotool key ctrl+0
expect_size 640x480 "Ctrl+0"
xdotool key ctrl+minus
sleep 0.5
expect_size 640x480 "Ctrl+minus at scale 1"
echo "ok: Ctrl+plus, Ctrl+minus, Ctrl+0"

# Typed while promo is held up, with the pointer crossing into the window between Ctrl and
# plus: SDL then reads the keyboard as it is when promo gets to the crossing, Ctrl already up,
# while the press of plus still waits. Still Ctrl+plus.
kill -STOP "$pid"
typed=0
xdotool keydown ctrl mousemove 0 0 mousemove --window "$window" 20 20 \
  keydown shift keydown equal keyup equal keyup shift keyup ctrl || typed=$?
kill -CONT "$pid"
[ "$typed" = 0 ] || fail "xdotool could not type Ctrl+plus"
expect_size 1280x960 "Ctrl+plus typed across a pointer crossing"
# Held past the repeat delay with Ctrl let go first (as xdotool's own key command does),
# Ctrl+minus repeats from the X server as a plain '-': one step, and nothing reaches promo.
xdotool keydown ctrl keydown minus keyup ctrl
sleep 1
xdotool keyup minus
expect_size 640x480 "Ctrl+minus held after Ctrl was let go"
echo "ok: Ctrl+plus across a pointer crossing, a held Ctrl+minus"

kill -0 $pid 2>/dev/null || fail "a host key reached promo, which ended"
xdotool key ctrl+q
wait_exit $pid 20
[ "$status" = 0 ] || fail "promo ended with $status after Ctrl+Q"
grep -q "recording saved as $work/run.gif" "$work/promo.err" ||
  fail "Ctrl+Q did not complete the recording"
echo "ok: Ctrl+Q"
echo "PASS: the window's own keys"
