#!/usr/bin/env bash
# How often the window host wakes up, against how often its picture changes, under a private
# Xvfb at scale 1: context switches of all its threads (/proc/PID/task/*/status) and its
# processor time (/proc/PID/stat), each the median of RUNS runs of SECONDS seconds.
#   bench/window_wakeups.sh [BUILD_DIR] [SECONDS] [RUNS]
# The goal is the processor time a user pays: promo's animation (one picture a clock tick, 18.2
# a second) at most 0.6 % of one core; exits 1 when it is missed. The wake-ups are shown beside
# it, against one a picture change (promo) and one per tick plus one per blink phase
# (hunchlot's title), as what they are: a way to see where the time goes, not a goal.
set -euo pipefail
bench_dir=$(cd "$(dirname "$0")" && pwd)
source "$bench_dir/../tests/window/lib.sh" "${1:-build}"
source "$bench_dir/proc_usage.sh"
seconds=${2:-3}
runs=${3:-5}
start_x
export SDL_AUDIODRIVER=dummy
missed=0

ticks_per_second=$(awk 'BEGIN {printf "%.4f", 1193180 / 65536}')
blinks_per_second=$(awk 'BEGIN {printf "%.4f", 70 / 16}')

report() {  # what, measured, goal, unit
  local verdict=ok
  awk -v m="$2" -v g="$3" 'BEGIN {exit !(m > g)}' && { verdict="over the goal"; missed=1; }
  printf '%-40s %8s %s (goal %s): %s\n' "$1" "$2" "$4" "$3" "$verdict"
}
show() {  # what, measured, what it is set against, unit
  printf '%-40s %8s %s (against %s)\n' "$1" "$2" "$4" "$3"
}

# Starts program $1 with the options after it at scale 1; its process id in $pid.
launch() {
  "$build/$1" --scale 1 "${@:2}" 2>"$work/$1.err" &
  pid=$!
  started+=("$pid")
  find_window "$1" >/dev/null
}

# The median over $runs runs of command "$@" PID SECONDS.
median_of() {
  local _
  for _ in $(seq "$runs"); do "$@" "$pid" "$seconds"; echo; done | median
}

launch promo --speed instant
sleep 2  # the drawing phases done: the animation runs
wakeups=$(median_of proc_wakeups_per_second)
cpu=$(median_of proc_cpu_percent)
kill "$pid"
show "promo animation: wake-ups per picture" \
  "$(awk -v w="$wakeups" -v t="$ticks_per_second" 'BEGIN {printf "%.2f", w / t}')" 1.2 "per change"
report "promo animation: processor" "$cpu" 0.6 "% of one core"

launch hunchlot
sleep 1.5  # the title drawn: the "$" frame runs
wakeups=$(median_of proc_wakeups_per_second)
kill "$pid"
show "hunchlot title: wake-ups a second" "$wakeups" \
  "$(awk -v t="$ticks_per_second" -v b="$blinks_per_second" 'BEGIN {printf "%.1f", t + b}')" \
  "per second"
exit $missed
