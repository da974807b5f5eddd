#!/usr/bin/env bash
# The window's pixels on an X server: in memory shared with the server where it offers that,
# sent over the connection where it does not (a server without MIT-SHM, as a remote display
# is). Either way the window shows the headless picture; with shared memory the animation
# sleeps once a picture, not once more for the server's answer after each.
set -euo pipefail
# shellcheck source=tests/window/lib.sh
source "$(dirname "$0")/window/lib.sh"
export SDL_AUDIODRIVER=dummy

"$build/hunchlot" --headless --keys '{wait 40}x' --ticks 20 --png "$work/title.png" 2>"$work/headless.err" ||
  fail "headless run"

# Sleeps (voluntary context switches of all threads) of process $1 so far.
sleeps() {
  cat /proc/"$1"/task/*/status 2>/dev/null |
    awk '/^voluntary_ctxt_switches:/ {n += $2} END {print n + 0}'
}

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

  [ $server = shared ] || continue
  "$build/promo" --scale 1 --speed instant 2>"$work/promo.err" &
  pid=$!
  started+=("$pid")
  find_window promo >/dev/null
  sleep 2  # the drawing done: one picture a clock tick
  before=$(sleeps $pid)
  t0=$(date +%s.%N)
  sleep 3
  after=$(sleeps $pid)
  t1=$(date +%s.%N)
  kill $pid
  per_tick=$(awk -v n=$((after - before)) -v t0="$t0" -v t1="$t1" \
    'BEGIN {printf "%.2f", n / (t1 - t0) / (1193180 / 65536)}')
  awk -v p="$per_tick" 'BEGIN {exit !(p <= 1.5)}' ||
    fail "promo's animation slept $per_tick times a clock tick (at most 1.5: one a picture)"
done
echo "PASS"
