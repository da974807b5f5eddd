#!/usr/bin/env bash
# The window's pixels on an X server: in memory shared with the server where it offers that,
# sent over the connection where it does not (a server without MIT-SHM, as a remote display
# is). Either way the window shows the headless picture.
set -euo pipefail
# shellcheck source=tests/window/lib.sh
source "$(dirname "$0")/window/lib.sh"
export SDL_AUDIODRIVER=dummy

"$build/hunchlot" --headless --keys '{wait 40}x' --ticks 20 --png "$work/title.png" 2>"$work/headless.err" ||
  fail "headless run"

for server in shared unshared; do
  if [ $server = unshared ]; then
    kill "${started[@]}" 2>/dev/null || true
    wait 2>/dev/null || true
    started=()
    XVFB_ARGS="-extension MIT-SHM" start_x
  else
    start_x
  fi
  "$build/hunchlot" --scale 1 --square-pixels 2>"$work/hunchlot-$server.err" &
  started+=($!)
  window=$(find_window hunchlot)
  python3 "$tool" match "$window" "$work/title.png" 1 --rows 2-21 --timeout 60 ||
    fail "$server: the title screen did not appear"
  kill "${started[-1]}"
done
echo "PASS"
