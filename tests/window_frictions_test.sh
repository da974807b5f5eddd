#!/usr/bin/env bash
# What a user of the window meets at the edges: a scale too large for the desktop is reduced
# with one line; without an audio device one line of our own and none of the audio library's;
# --mute opens no audio device; the device is closed again between beeps; a display that goes
# away ends the run with status 4 and one line. Every line starts with the program's name.
set -euo pipefail
# shellcheck source=tests/window/lib.sh
source "$(dirname "$0")/window/lib.sh"
start_x  # a 1600x1200 desktop
xvfb=${started[-1]}

# Starts hunchlot with further arguments; its pid is in $pid, its window in $window.
launch() {
  "$build/hunchlot" "$@" >/dev/null 2>"$work/hunchlot.err" &
  pid=$!
  started+=("$pid")
  window=$(find_window hunchlot)
}
# Wins the first game (the number is 97), which beeps.
win() {
  until_title "$window" 1
  # On a loaded X server a key typed into a window just mapped is now and then lost before the
  # window has it: x is typed again until the title gives way (the title takes any key).
  for attempt in 1 2 3; do
    focus "$window"
    xdotool key x
    shows_game "$window" 1 20 && break
    [ "$attempt" = 3 ] && fail "the title did not give way to x, typed three times"
  done
  xdotool key --delay 60 9 7 Return
  until_won "$window" 1
}
close_window() {
  python3 "$tool" close "$window"
  wait_exit "$pid" 20
  [ "$status" = 0 ] || fail "exit status $status after the close"
}
audio_threads() {  # the audio threads of process $1
  cat /proc/"$1"/task/*/comm 2>/dev/null | grep -c '^SDLAudio' || true
}

# ---- a scale larger than the desktop ----
SDL_AUDIODRIVER=dummy launch --scale 3
geometry=$(xdotool getwindowgeometry "$window" | awk '/Geometry/ {print $2}')
[ "$geometry" = 1280x960 ] || fail "--scale 3 on 1600x1200: window $geometry, not 1280x960"
[ "$(wc -l <"$work/hunchlot.err")" = 1 ] && grep -q -- "^hunchlot: --scale 3 does not fit" "$work/hunchlot.err" ||
  fail "--scale 3 on 1600x1200: not one line saying it does not fit"
close_window
echo "ok: a scale too large is reduced to the largest that fits, with one line"

# ---- no audio device ----
for driver in no-such-driver alsa; do
  SDL_AUDIODRIVER=$driver ALSA_CONFIG_PATH="$work/no-alsa.conf" launch --scale 1 --square-pixels
  : >"$work/no-alsa.conf"
  win
  eventually test -s "$work/hunchlot.err" || true
  close_window
  [ "$(cat "$work/hunchlot.err")" = "hunchlot: no audio device; the beep is silent" ] ||
    fail "without an audio device ($driver): $(cat "$work/hunchlot.err")"
done
echo "ok: without an audio device, one line of our own"

# ---- --mute, and the device closed between beeps ----
SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/muted.raw" launch --scale 1 --square-pixels --mute
win
[ -e "$work/muted.raw" ] && fail "--mute: the audio device was opened"
close_window
echo "ok: --mute opens no audio device"

SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/beep.raw" launch --scale 1 --square-pixels
[ "$(audio_threads $pid)" = 0 ] || fail "an audio thread runs before the first beep"
win
eventually test -e "$work/beep.raw" || fail "the beep did not open the audio device"
no_audio_thread() { [ "$(audio_threads "$pid")" = 0 ]; }
eventually no_audio_thread || fail "the audio thread still runs after the beep"
close_window
echo "ok: the audio device is open only while the beep plays"

# ---- the display goes away ----
SDL_AUDIODRIVER=dummy launch --scale 1
sleep 1
kill "$xvfb"
wait_exit "$pid" 20
[ "$status" = 4 ] || fail "display lost: exit status $status, not 4"
[ "$(cat "$work/hunchlot.err")" = "hunchlot: the connection to the display was lost" ] ||
  fail "display lost: $(cat "$work/hunchlot.err")"
echo "ok: a lost display ends the run with status 4 and one line"
echo "PASS: window frictions"
