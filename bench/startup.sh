#!/usr/bin/env bash
# Start-up: a headless run against /bin/true, timed in pairs; the window's first present after
# exec, its resident memory and threads, under a private Xvfb (drawn without a graphics card).
#   bench/startup.sh [BUILD_DIR] [PAIRS]
# Goals: `hunchlot --headless --ticks 0` at most 3 ms slower than /bin/true (median of the
# pairs), and loading no SDL or display library; the first present at most 60 ms after exec
# with at most 25 MB resident (median of 5 starts). Exits 1 when a goal is missed.
set -euo pipefail
source "$(dirname "$0")/../tests/window/lib.sh" "${1:-build}"
pairs=${2:-40}
missed=0

now() { date +%s%N; }
stats() {  # min and median of the numbers on standard input
  sort -n | awk '{v[NR] = $1} END {printf "min %.2f median %.2f", v[1], v[int((NR + 1) / 2)]}'
}
median() { sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }

# ---- headless against /bin/true ----
: >"$work/true" && : >"$work/headless" && : >"$work/diff"
for _ in $(seq "$pairs"); do
  t0=$(now); /bin/true; t1=$(now)
  "$build/hunchlot" --headless --ticks 0 >/dev/null; t2=$(now)
  a=$(((t1 - t0) / 1000)) b=$(((t2 - t1) / 1000))
  echo "$a" >>"$work/true"; echo "$b" >>"$work/headless"; echo $((b - a)) >>"$work/diff"
done
ms() { awk '{printf "%.3f\n", $1 / 1000}' "$1"; }
echo "/bin/true:                      $(ms "$work/true" | stats) ms"
echo "hunchlot --headless --ticks 0:  $(ms "$work/headless" | stats) ms"
difference=$(ms "$work/diff" | median)
verdict=ok
awk -v d="$difference" 'BEGIN {exit !(d > 3)}' && { verdict="over the goal"; missed=1; }
echo "difference (pairs):             $(ms "$work/diff" | stats) ms (goal 3 ms): $verdict"
loaded=$(LD_DEBUG=files "$build/hunchlot" --headless --ticks 0 2>&1 >/dev/null |
  sed -n 's/.*file=\([^ ]*\).*/\1/p' | sort -u | grep -Ei 'sdl|x11|xcb|wayland|gl' || true)
if [ -n "$loaded" ]; then
  echo "headless run loads display libraries: $loaded: over the goal"
  missed=1
else
  echo "headless run loads no SDL or display library: ok"
fi

# ---- the window's first present ----
start_x
export SDL_AUDIODRIVER=dummy
: >"$work/present" && : >"$work/rss"
for _ in 1 2 3 4 5; do
  t0=$(now)
  PCSCREENS_REPORT_START=1 "$build/promo" --scale 1 2>"$work/start.err" &
  pid=$!
  started+=("$pid")
  for _ in $(seq 200); do grep -q "first present" "$work/start.err" && break; sleep 0.05; done
  # The memory and threads as soon as the first present is seen.
  rss=$(awk '/^VmRSS:/ {print $2}' "/proc/$pid/status" 2>/dev/null || true)
  threads=$(awk '/^Threads:/ {print $2}' "/proc/$pid/status" 2>/dev/null || true)
  kill "$pid"; wait "$pid" 2>/dev/null || true
  read -r _ _ _ _ at _ < <(grep "first present" "$work/start.err") && [ -n "$rss" ] ||
    fail "no first present reported"
  awk -v at="$at" -v t0="$t0" 'BEGIN {printf "%.1f\n", (at * 1e9 - t0) / 1e6}' >>"$work/present"
  awk -v kb="$rss" 'BEGIN {printf "%.1f\n", kb / 1024}' >>"$work/rss"
done
echo "window first present after exec: $(stats <"$work/present") ms (goal 60 ms)"
echo "window resident at first present: $(stats <"$work/rss") MB (goal 25 MB), $threads threads"
awk -v p="$(median <"$work/present")" -v r="$(median <"$work/rss")" 'BEGIN {exit !(p > 60 || r > 25)}' &&
  { echo "window start-up: over the goal"; missed=1; }
exit $missed
