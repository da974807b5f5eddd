#!/usr/bin/env bash
# The settings file in a real window: its scale and mute are used, the command line wins over
# them, and a bad line is reported by file and line while the window opens with the
# defaults.
set -euo pipefail
# shellcheck source=tests/window/lib.sh
source "$(dirname "$0")/window/lib.sh"
start_x  # a 1600x1200 desktop
export SDL_AUDIODRIVER=dummy
settings="$XDG_CONFIG_HOME/hunchlot/settings"
mkdir -p "$(dirname "$settings")"

# Starts hunchlot with further arguments; prints the window's size once it is mapped, then
# closes it.
geometry_of_run() {
  "$build/hunchlot" "$@" >/dev/null 2>"$work/hunchlot.err" &
  local pid=$!
  started+=("$pid")
  local window
  window=$(find_window hunchlot)
  sleep 0.5  # a full-screen window is resized once it is mapped
  xdotool getwindowgeometry "$window" | awk '/Geometry/ {print $2}'
  python3 "$tool" close "$window"
  wait_exit "$pid" 20
  [ "$status" = 0 ] || fail "exit status $status after the close"
}

expect() {  # expect WHAT GOT WANTED
  [ "$2" = "$3" ] || fail "$1: window $2, not $3"
}

printf '# saved\nscale = 1\n' >"$settings"
expect "scale = 1" "$(geometry_of_run)" 640x480
[ -s "$work/hunchlot.err" ] && fail "a good settings file said: $(cat "$work/hunchlot.err")"
expect "scale = 1 and --scale 2" "$(geometry_of_run --scale 2)" 1280x960
echo "ok: the settings file's scale is used, and --scale wins over it"

# mute = yes opens no audio device for the beep of a won game; --sound does.
printf 'scale = 1\nmute = yes\nsquare-pixels = yes\n' >"$settings"
for run in "muted|" "sound|--sound"; do
  name=${run%%|*}
  SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/$name.raw" "$build/hunchlot" ${run#*|} \
    >/dev/null 2>"$work/hunchlot.err" &
  pid=$!
  started+=("$pid")
  window=$(find_window hunchlot)
  until_title "$window" 1
  focus "$window"
  xdotool key --delay 60 x 9 7 Return  # the first number is 97: a win, which beeps
  until_won "$window" 1
  [ "$name" = muted ] || eventually test -e "$work/$name.raw" || true
  python3 "$tool" close "$window"
  wait_exit "$pid" 20
done
[ -e "$work/muted.raw" ] && fail "mute = yes: the audio device was opened"
[ -e "$work/sound.raw" ] || fail "mute = yes and --sound: the beep did not open the audio device"
echo "ok: the settings file's mute is used, and --sound undoes it"

printf 'scale = 1\nscale = huge\n' >"$settings"
expect "a bad scale line" "$(geometry_of_run)" 640x480
[ "$(cat "$work/hunchlot.err")" = "hunchlot: $settings:2: scale takes a whole number 1..16, not 'huge'; line skipped" ] ||
  fail "a bad line: $(cat "$work/hunchlot.err")"
echo "ok: a bad line is one line naming the file and line, and the run goes on"

# A scale too large for the desktop is named by where it was asked for: the file's line, or
# the option when the command line gives it over the file's.
printf '# larger\nscale = 3\n' >"$settings"
expect "scale = 3" "$(geometry_of_run)" 1280x960
case $(cat "$work/hunchlot.err") in
  "hunchlot: $settings:2: scale = 3 does not fit the "*" desktop; using scale 2") ;;
  *) fail "scale = 3: $(cat "$work/hunchlot.err")" ;;
esac
expect "scale = 3 and --scale 4" "$(geometry_of_run --scale 4)" 1280x960
case $(cat "$work/hunchlot.err") in
  "hunchlot: --scale 4 does not fit the "*" desktop; using --scale 2") ;;
  *) fail "--scale 4 over the file: $(cat "$work/hunchlot.err")" ;;
esac
echo "ok: a scale that does not fit is named by the file's line, or by --scale"
