#!/usr/bin/env bash
# How much processor time the window host takes (the program's own, all threads, from
# /proc/PID/stat) while the programs idle or animate, under a private Xvfb without a graphics
# card, at every scale from 1 to 4 and full screen on a 2560x1440 desktop.
#   bench/cpu_usage.sh [BUILD_DIR] [SECONDS]
# Goals (share of one core): hunchlot's title with the "$" frame 2 %, hunchlot waiting at
# "PLAY AGAIN Y/N:" 0.8 %, the circle shower 2.5 %, promo's animation 1.5 %. Exits 1 when a
# goal is missed. promo runs at --speed instant here, to reach its animation at once.
set -euo pipefail
bench_dir=$(cd "$(dirname "$0")" && pwd)
build=${1:-build}
seconds=${2:-4}
missed=0

# One desktop size per run of this script's second half.
run_on() {  # desktop WxH, then the window options of each case
  XVFB_SCREEN="$1x24" CPU_SECONDS=$seconds bash "$bench_dir/cpu_usage.sh" --one "$build" "${@:2}" ||
    missed=1
}

if [ "${1:-}" != --one ]; then
  for scale in 1 2 3 4; do run_on 2600x2000 --scale "$scale"; done
  run_on 2560x1440 --fullscreen
  exit $missed
fi

# ---- one configuration ----
shift
source "$bench_dir/../tests/window/lib.sh" "$1"
source "$bench_dir/proc_usage.sh"
shift
options=("$@")
start_x
export SDL_AUDIODRIVER=dummy
seconds=$CPU_SECONDS

measure() { proc_cpu_percent "$1" "$seconds"; }  # the share of one core process $1 uses
report() {  # name, measured %, goal %
  local verdict=ok
  awk -v m="$2" -v g="$3" 'BEGIN {exit !(m > g)}' && { verdict="over the goal"; missed=1; }
  printf '%-16s %-36s %6s %% of one core (goal %s %%): %s\n' "${options[*]}" "$1" "$2" "$3" \
    "$verdict"
}
launch() {  # program, then its extra options; pid in $pid, window in $window
  "$build/$1" "${options[@]}" "${@:2}" 2>"$work/$1.err" &
  pid=$!
  started+=("$pid")
  window=$(find_window "$1")
}

launch promo --speed instant
sleep 2
report "promo, animation" "$(measure $pid)" 1.5
kill $pid

launch hunchlot
sleep 2
report 'hunchlot, title with the "$" frame' "$(measure $pid)" 2
focus "$window"
xdotool key --delay 60 x 9 7 Return  # the first game's number: straight to the question
sleep 2
report "hunchlot, at PLAY AGAIN Y/N:" "$(measure $pid)" 0.8
xdotool key --delay 60 n Return
sleep 0.5
report "hunchlot, circle shower" "$(measure $pid)" 2.5
kill -0 $pid 2>/dev/null || fail "hunchlot ended early"
kill $pid
exit $missed
