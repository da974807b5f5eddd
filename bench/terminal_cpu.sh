#!/usr/bin/env bash
# How much processor time the terminal host takes (the program's own, from /proc/PID/stat)
# while promo animates in a private tmux server at 80x25, over several runs.
#   bench/terminal_cpu.sh [BUILD_DIR] [SECONDS] [RUNS]
# Goal: the median run at most 0.45 % of one core. Exits 1 when it is missed. promo runs at
# --speed instant, to reach its animation at once; the animation itself is paced by the clock.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
seconds=${2:-20}
runs=${3:-3}
goal=0.45

if ! command -v tmux >/dev/null; then
  echo "SKIP: tmux is not installed"
  exit 0
fi
work=$(mktemp -d)
socket="$work/tmux"
cleanup() {
  tmux -S "$socket" kill-server 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

hz=$(getconf CLK_TCK)
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }

shares=()
for ((run = 1; run <= runs; ++run)); do
  tmux -S "$socket" -f /dev/null new-session -d -s "promo$run" -x 80 -y 25 \
    "exec '$build/promo' --terminal --speed instant"
  pid=$(tmux -S "$socket" display-message -p -t "promo$run" '#{pane_pid}')
  sleep 2  # the drawing phases and the first frames
  before=$(cpu_ticks "$pid")
  t0=$(date +%s.%N)
  sleep "$seconds"
  after=$(cpu_ticks "$pid")
  t1=$(date +%s.%N)
  tmux -S "$socket" kill-session -t "promo$run"
  share=$(awk -v c=$((after - before)) -v hz="$hz" -v t0="$t0" -v t1="$t1" \
    'BEGIN {printf "%.3f", 100 * c / hz / (t1 - t0)}')
  printf 'promo --terminal, animation, run %d: %s %% of one core\n' "$run" "$share"
  shares+=("$share")
done

median=$(printf '%s\n' "${shares[@]}" | sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}')
verdict=ok
awk -v m="$median" -v g="$goal" 'BEGIN {exit !(m > g)}' && verdict="over the goal"
printf 'promo --terminal, animation, median of %d: %s %% of one core (goal %s %%): %s\n' \
  "$runs" "$median" "$goal" "$verdict"
[ "$verdict" = ok ]
