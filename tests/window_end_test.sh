#!/usr/bin/env bash
# How a program in a window ends: the close button in every state ends it with status 0, a key
# ends promo with status 0, and without a display the program says so in one line and exits
# with 2.
set -euo pipefail
# shellcheck source=tests/window/lib.sh
source "$(dirname "$0")/window/lib.sh"

# ---- no display ----
for display in "" ":9999"; do
  [ -n "$display" ] && [ -e /tmp/.X11-unix/X9999 ] && continue
  status=0
  env -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER DISPLAY="$display" timeout 20 "$build/hunchlot" \
    >"$work/out" 2>"$work/nodisplay.err" || status=$?
  [ "$status" = 2 ] || fail "no display (DISPLAY='$display'): exit status $status, not 2"
  [ "$(wc -l <"$work/nodisplay.err")" = 1 ] ||
    fail "no display (DISPLAY='$display'): not one line of message"
  grep -q -- "--headless" "$work/nodisplay.err" ||
    fail "no display (DISPLAY='$display'): the message does not name --headless"
  grep -q "^hunchlot: " "$work/nodisplay.err" ||
    fail "no display (DISPLAY='$display'): the line does not start with the program's name"
  # A display that is named but not there is named in the line.
  [ -z "$display" ] || grep -qF "display \"$display\"" "$work/nodisplay.err" ||
    fail "no display (DISPLAY='$display'): the line does not name $display: $(cat "$work/nodisplay.err")"
  [ -s "$work/out" ] && fail "no display: output on stdout"
done
rm -f "$work/nodisplay.err"
echo "ok: without a display"

start_x
export SDL_AUDIODRIVER=dummy

# Starts program $1 (further arguments: its options, default --scale 1); its pid is in $pid.
launch() {
  local program=$1
  shift
  [ $# -gt 0 ] || set -- --scale 1 --square-pixels
  "$build/$program" "$@" >/dev/null 2>>"$work/$program.err" &
  pid=$!
  started+=("$pid")
}

# ---- the close button, in every state ----
# program | keys typed first (- for none) | seconds to wait after them | the state then
cases=(
  "hunchlot|-|1|the title screen's frame"
  "hunchlot|x 9 7 Return|0.1|the beep"
  "hunchlot|x 9 7 Return|2|line input at PLAY AGAIN Y/N:"
  "hunchlot|x 9 7 Return n Return|1|the circle shower"
  "hunchlot|x 9 7 Return n Return|14|the final screen's key loop"
  "promo|-|0|the drawing phases"
  "promo|-|6|the frame loop"
)
for c in "${cases[@]}"; do
  IFS='|' read -r program keys pause state <<<"$c"
  launch "$program"
  window=$(find_window "$program")
  if [ "$keys" != - ]; then
    until_title "$window" 1  # the keys leave the "$" frame, not the title
    focus "$window"
    # shellcheck disable=SC2086
    xdotool key --delay 60 $keys
  fi
  sleep "$pause"
  kill -0 "$pid" 2>/dev/null || fail "$program ended before the close, in $state"
  python3 "$tool" close "$window"
  wait_exit "$pid" 20
  [ "$status" = 0 ] || fail "$program closed during $state: exit status $status, not 0"
  echo "ok: closing $program during $state"
done

# ---- a key ends promo ----
launch promo
window=$(find_window promo)
sleep 3
kill -0 "$pid" 2>/dev/null || fail "promo ended by itself"
focus "$window"
xdotool key space
wait_exit "$pid" 30
[ "$status" = 0 ] || fail "promo after a key: exit status $status, not 0"
echo "ok: a key ends promo"

echo "PASS: window endings"
