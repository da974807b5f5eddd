#!/usr/bin/env bash
# The beep really sounds: SDL's disk audio driver writes what the window host plays, and the
# won game's beep in it is a tone of about 800 Hz lasting about a quarter of a second.
set -euo pipefail
# shellcheck source=tests/window/lib.sh
source "$(dirname "$0")/window/lib.sh"
start_x
export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/audio.raw"

"$build/hunchlot" --scale 2 --square-pixels 2>"$work/hunchlot.err" &
program=$!
started+=("$program")
window=$(find_window hunchlot)
until_title "$window" 2
focus "$window"
xdotool key --delay 60 x 9 7 Return  # the first game's number
until_won "$window" 2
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
