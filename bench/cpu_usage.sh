#!/usr/bin/env bash
# How much processor time the window host takes while the programs idle or animate: process
# CPU time (all threads) over wall time, under a private Xvfb at --scale 1.
#   bench/cpu_usage.sh [BUILD_DIR] [SECONDS]
# Goals: promo's animation at most 5 % of one core, hunchlot waiting at "PLAY AGAIN Y/N:" at
# most 2 %. Exits 1 when a goal is missed.
set -euo pipefail
source "$(dirname "$0")/../tests/window/lib.sh" "${1:-build}"
seconds=${2:-10}
start_x
export SDL_AUDIODRIVER=dummy
hz=$(getconf CLK_TCK)

cpu_ticks() {  # user + system time of process $1, in clock ticks
  awk '{print $14 + $15}' "/proc/$1/stat"
}

# Prints the share of one core that process $1 uses over the next $seconds seconds.
measure() {
  local before after t0 t1
  before=$(cpu_ticks "$1")
  t0=$(date +%s.%N)
  sleep "$seconds"
  after=$(cpu_ticks "$1")
  t1=$(date +%s.%N)
  awk -v c=$((after - before)) -v hz="$hz" -v t0="$t0" -v t1="$t1" \
    'BEGIN {printf "%.1f", 100 * c / hz / (t1 - t0)}'
}

missed=0
report() {  # name, measured %, goal %
  local verdict=ok
  awk -v m="$2" -v g="$3" 'BEGIN {exit !(m > g)}' && { verdict="over the goal"; missed=1; }
  printf '%-40s %5s %% of one core (goal %s %%): %s\n' "$1" "$2" "$3" "$verdict"
}

"$build/promo" --scale 1 2>"$work/promo.err" &
promo=$!
started+=($promo)
find_window promo >/dev/null
sleep "${PROMO_SETTLE:-12}"  # the drawing phases run at full speed before the animation
kill -0 $promo 2>/dev/null || fail "promo ended early"
report "promo, animation" "$(measure $promo)" 5
kill $promo

"$build/hunchlot" --scale 1 2>"$work/hunchlot.err" &
hunchlot=$!
started+=($hunchlot)
window=$(find_window hunchlot)
sleep 2
focus "$window"
xdotool key --delay 60 x 9 7 Return  # the first game's number: straight to the question
sleep 3
kill -0 $hunchlot 2>/dev/null || fail "hunchlot ended early"
report "hunchlot, waiting at PLAY AGAIN Y/N:" "$(measure $hunchlot)" 2
kill $hunchlot
exit $missed
