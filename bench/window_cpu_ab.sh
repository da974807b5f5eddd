#!/usr/bin/env bash
# The processor time a change to the window costs a user: the program's and the X server's
# together, two builds side by side under one private Xvfb without a graphics card, taken in
# turns so that the machine's other load falls on both alike. Cases: promo's animation,
# hunchlot's title with the "$" frame, hunchlot waiting at "PLAY AGAIN Y/N:".
#   bench/window_cpu_ab.sh BUILD_A BUILD_B [SCALE] [SECONDS] [ROUNDS]
# Prints each round, then per case and build the median share of one core (program, X server,
# both) and B's against A's. Measures only; no goal.
set -euo pipefail
bench_dir=$(cd "$(dirname "$0")" && pwd)
a=$(cd "$1" && pwd)
b=$(cd "$2" && pwd)
scale=${3:-1}
seconds=${4:-10}
rounds=${5:-5}
source "$bench_dir/../tests/window/lib.sh" "$a"
source "$bench_dir/proc_usage.sh"
XVFB_SCREEN=2600x2000x24 start_x
server=${started[0]}
export SDL_AUDIODRIVER=dummy

# The shares of one core, in per cent, process $1 and the X server use over $seconds.
shares() {
  local p0 x0 t0 p1 x1 t1
  p0=$(proc_run_ns "$1") x0=$(proc_run_ns "$server") t0=$(date +%s%N)
  sleep "$seconds"
  p1=$(proc_run_ns "$1") x1=$(proc_run_ns "$server") t1=$(date +%s%N)
  awk -v p=$((p1 - p0)) -v x=$((x1 - x0)) -v d=$((t1 - t0)) \
    'BEGIN {printf "%.3f %.3f %.3f", 100 * p / d, 100 * x / d, 100 * (p + x) / d}'
}
launch() {  # build, program, options; pid in $pid, window in $window
  "$1/$2" --scale "$scale" "${@:3}" 2>"$work/$2.err" &
  pid=$!
  started+=("$pid")
  window=$(find_window "$2")
  sleep 2
}
stop() { kill "$pid"; wait "$pid" 2>/dev/null || true; }

results="$work/results"
for _ in $(seq "$rounds"); do
  for build in "$a" "$b"; do
    side=$([ "$build" = "$a" ] && echo A || echo B)
    launch "$build" promo --speed instant
    echo "$side promo-animation $(shares "$pid")" | tee -a "$results"
    stop
    launch "$build" hunchlot
    echo "$side hunchlot-title $(shares "$pid")" | tee -a "$results"
    focus "$window"
    xdotool key --delay 60 x 9 7 Return  # the first game's number: straight to the question
    sleep 2
    echo "$side hunchlot-play-again $(shares "$pid")" | tee -a "$results"
    stop
  done
done

echo "scale $scale, medians of $rounds runs of $seconds s (% of one core: program, X server, both)"
for what in promo-animation hunchlot-title hunchlot-play-again; do
  line=$what
  for side in A B; do
    for column in 3 4 5; do
      line+=" $(awk -v s="$side" -v w="$what" -v c="$column" '$1 == s && $2 == w {print $c}' \
        "$results" | median)"
    done
  done
  awk '{printf "%-20s A %6s %6s %6s   B %6s %6s %6s   B/A %.2f\n", $1, $2, $3, $4, $5, $6, $7,
        ($4 > 0 ? $7 / $4 : 0)}' <<<"$line"
done
