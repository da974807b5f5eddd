#!/usr/bin/env bash
# A window destroyed by another client (as `xdotool windowclose` does) ends the run as the close
# button does: status 0, and no process is left behind, during drawing and at a prompt.
set -euo pipefail
# shellcheck source=tests/window/lib.sh
source "$(dirname "$0")/window/lib.sh"
start_x
export SDL_AUDIODRIVER=dummy

# program | keys typed first (- for none) | the state then
cases=(
  "hunchlot|-|the title screen"
  "hunchlot|x 9 7 Return|line input at PLAY AGAIN Y/N:"
  "promo|-|the animation"
)
for c in "${cases[@]}"; do
  IFS='|' read -r program keys state <<<"$c"
  "$build/$program" --scale 1 --square-pixels >/dev/null 2>>"$work/$program.err" &
  pid=$!
  started+=("$pid")
  window=$(find_window "$program")
  if [ "$keys" != - ]; then
    until_title "$window" 1  # the keys leave the "$" frame, not the title
    focus "$window"
    # shellcheck disable=SC2086
    xdotool key --delay 60 $keys
    sleep 1
  else
    sleep 1.5
  fi
  kill -0 "$pid" 2>/dev/null || fail "$program ended before its window was destroyed, in $state"
  xdotool windowclose "$window"
  wait_exit "$pid" 10
  [ "$status" = 0 ] || fail "$program with its window destroyed in $state: exit status $status, not 0"
  echo "ok: $program's window destroyed in $state"
done
echo "PASS: a destroyed window ends the run"
