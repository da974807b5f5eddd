#!/usr/bin/env bash
# How much processor time the terminal host takes (the program's own, from /proc/PID/schedstat) and
# how many bytes it writes a clock tick (/proc/PID/io) while promo animates in half blocks with
# 24-bit colour in a private tmux server, over several runs at each size; then the polls it
# makes a tick at the first size, counted by strace (when installed) over SECONDS.
#   bench/terminal_cpu.sh [BUILD_DIR] [SECONDS] [RUNS] [SIZES]
# SIZES: COLUMNSxROWS words, default "80x25 320x100". Goals: the median run at the first size at
# most 0.45 % of one core; at every other size at most 2 times the processor time and 8 times
# the bytes of the first in the same run; at most 1.2 polls a tick (the host sleeps once a
# tick). Exits 1 when one is missed. promo runs at --speed instant, to
# reach its animation at once; the animation itself is paced by the clock.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
seconds=${2:-20}
runs=${3:-3}
sizes=${4:-80x25 320x100}
goal=0.45 cpu_ratio_goal=2 bytes_ratio_goal=8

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

cpu_ns() { awk '{print $1}' "/proc/$1/schedstat"; }
written() { awk '$1 == "wchar:" {print $2}' "/proc/$1/io"; }
median() { sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }

# Starts promo in tmux session $1 at size $2; sets pid. It reaches its animation at once.
start_promo() {
  tmux -S "$socket" -f /dev/null new-session -d -s "$1" -x "${2%x*}" -y "${2#*x}" \
    "exec env COLORTERM=truecolor '$build/promo' --terminal --terminal-graphics blocks --speed instant"
  pid=$(tmux -S "$socket" display-message -p -t "$1" '#{pane_pid}')
  sleep 2  # the drawing phases and the first frames
}

failed=0
base_cpu="" base_bytes=""
for size in $sizes; do
  shares=() bytes=()
  for ((run = 1; run <= runs; ++run)); do
    start_promo "promo$run" "$size"
    before=$(cpu_ns "$pid") wrote=$(written "$pid")
    t0=$(date +%s.%N)
    sleep "$seconds"
    after=$(cpu_ns "$pid") wrote_after=$(written "$pid")
    t1=$(date +%s.%N)
    tmux -S "$socket" kill-session -t "promo$run"
    read -r share tick_bytes < <(awk -v c=$((after - before)) -v t0="$t0" -v t1="$t1" \
      -v b=$((wrote_after - wrote)) \
      'BEGIN {printf "%.3f %.0f\n", 100 * c / 1e9 / (t1 - t0), b / ((t1 - t0) * 1193182 / 65536)}')
    printf 'promo --terminal at %s, animation, run %d: %s %% of one core, %s bytes a tick\n' \
      "$size" "$run" "$share" "$tick_bytes"
    shares+=("$share")
    bytes+=("$tick_bytes")
  done
  cpu=$(printf '%s\n' "${shares[@]}" | median)
  tick=$(printf '%s\n' "${bytes[@]}" | median)
  if [ -z "$base_cpu" ]; then
    base_cpu=$cpu base_bytes=$tick
    verdict=ok
    awk -v m="$cpu" -v g="$goal" 'BEGIN {exit !(m > g)}' && verdict="over the goal" && failed=1
    printf 'promo --terminal at %s, median of %d: %s %% of one core (goal %s %%), %s bytes a tick: %s\n' \
      "$size" "$runs" "$cpu" "$goal" "$tick" "$verdict"
    continue
  fi
  read -r cpu_ratio bytes_ratio < <(awk -v c="$cpu" -v bc="$base_cpu" -v t="$tick" \
    -v bt="$base_bytes" 'BEGIN {printf "%.2f %.2f\n", (bc > 0 ? c / bc : 0), (bt > 0 ? t / bt : 0)}')
  verdict=ok
  awk -v r="$cpu_ratio" -v g="$cpu_ratio_goal" -v b="$bytes_ratio" -v bg="$bytes_ratio_goal" \
    'BEGIN {exit !(r > g || b > bg)}' && verdict="over the goal" && failed=1
  printf 'promo --terminal at %s, median of %d: %s %% of one core, %s bytes a tick: %s and %s times %s (goals %s and %s): %s\n' \
    "$size" "$runs" "$cpu" "$tick" "$cpu_ratio" "$bytes_ratio" "${sizes%% *}" "$cpu_ratio_goal" \
    "$bytes_ratio_goal" "$verdict"
done

if command -v strace >/dev/null; then
  start_promo polls "${sizes%% *}"
  timeout -s INT "$seconds" strace -c -e trace=poll -o "$work/counts" -p "$pid" 2>/dev/null || true
  tmux -S "$socket" kill-session -t polls
  polls=$(awk '$NF == "poll" {print $4; found = 1} END {if (!found) print 0}' "$work/counts")
  per_tick=$(awk -v p="$polls" -v s="$seconds" 'BEGIN {printf "%.2f", p / (s * 1193182 / 65536)}')
  verdict=ok
  awk -v v="$per_tick" 'BEGIN {exit !(v > 1.2)}' && verdict="over the goal" && failed=1
  printf 'promo --terminal at %s: %s polls in %s s, %s a tick (goal 1.2): %s\n' "${sizes%% *}" \
    "$polls" "$seconds" "$per_tick" "$verdict"
fi
exit "$failed"
