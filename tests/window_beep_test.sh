#!/usr/bin/env bash
# The beep really sounds: SDL's disk audio driver writes what the window host plays, and the
# won game's beep in it is a tone of about 800 Hz lasting about a quarter of a second.
set -euo pipefail
# shellcheck source=tests/window/lib.sh
source "$(dirname "$0")/window/lib.sh"
start_x
export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/audio.raw"

"$build/hunchlot" --headless --keys '{wait 20}x97{Enter}' --png "$work/won.png" \
  --dump "$work/won.json" >/dev/null 2>"$work/headless.err" || fail "headless run"
"$build/hunchlot" --scale 2 --square-pixels 2>"$work/hunchlot.err" &
program=$!
started+=("$program")
window=$(find_window hunchlot)
sleep 1.5
focus "$window"
xdotool key --delay 60 x 9 7 Return  # the first game's number
python3 "$tool" match "$window" "$work/won.png" 2 --dump "$work/won.json" --timeout 60 ||
  fail "hunchlot did not reach PLAY AGAIN Y/N: after the win"
python3 "$tool" close "$window"
wait_exit $program 20
[ "$status" = 0 ] || fail "exit status $status after the close"

# The host asks for signed 16-bit mono samples at 48000 Hz, which the disk driver keeps.
read -r _ frequency _ _ length _ _ _ _ quiet < <(python3 "$tool" tone "$work/audio.raw" 48000)
echo "tone: $frequency Hz for $length s"
awk -v f="$frequency" 'BEGIN {exit !(f > 790 && f < 810)}' || fail "the tone is $frequency Hz"
awk -v l="$length" 'BEGIN {exit !(l > 0.235 && l < 0.26)}' || fail "the tone lasts $length s"
[ "$quiet" = 0 ] || fail "the tone has $quiet quiet samples in it"
echo "PASS: the beep is a tone of about 800 Hz for about 0.25 s"
