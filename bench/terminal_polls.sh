#!/usr/bin/env bash
# The system calls the terminal host makes while promo animates in a private tmux server at
# 80x25: polls and writes per tick of the PC clock (18.2 a second), counted by strace attached
# for SECONDS (default 10) once the animation runs.
#   bench/terminal_polls.sh [BUILD_DIR] [SECONDS]
# Goal: at most 1.2 polls a tick (the host sleeps once a tick). Exits 1 when it is missed.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
seconds=${2:-10}
goal=1.2

for tool in tmux strace; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is not installed"
    exit 0
  fi
done
work=$(mktemp -d)
socket="$work/tmux"
cleanup() {
  tmux -S "$socket" kill-server 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

tmux -S "$socket" -f /dev/null new-session -d -s promo -x 80 -y 25 \
  "exec '$build/promo' --terminal --speed instant"
pid=$(tmux -S "$socket" display-message -p -t promo '#{pane_pid}')
sleep 2  # the drawing phases and the first frames
timeout -s INT "$seconds" strace -c -e trace=poll,write -o "$work/counts" -p "$pid" 2>/dev/null ||
  true
tmux -S "$socket" kill-session -t promo
calls() { awk -v name="$1" '$NF == name {print $4; found = 1} END {if (!found) print 0}' \
  "$work/counts"; }
polls=$(calls poll)
writes=$(calls write)
# 1193182 / 65536 ticks a second.
read -r per_tick writes_per_tick < <(awk -v p="$polls" -v w="$writes" -v s="$seconds" \
  'BEGIN {t = s * 1193182 / 65536; printf "%.2f %.2f\n", p / t, w / t}')
verdict=ok
awk -v v="$per_tick" -v g="$goal" 'BEGIN {exit !(v > g)}' && verdict="over the goal"
printf 'promo --terminal at 80x25 over %s s: %s polls, %s writes: %s polls a tick (goal %s), %s writes a tick: %s\n' \
  "$seconds" "$polls" "$writes" "$per_tick" "$goal" "$writes_per_tick" "$verdict"
[ "$verdict" = ok ]
