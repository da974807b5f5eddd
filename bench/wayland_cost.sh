#!/usr/bin/env bash
# The window's cost on a Wayland desktop against X11, at hunchlot's prompt (the cursor
# blinking), in one run under a private Xvfb without a graphics card:
#   - Wayland: hunchlot's own Wayland window in weston (weston's X11 back end, inside the
#     Xvfb), DISPLAY and WAYLAND_DISPLAY both set as on a Wayland desktop with XWayland;
#   - X11: its X11 window straight on the Xvfb;
#   - XWayland (when weston can start it): the X11 window in weston through XWayland.
# For each, hunchlot's resident memory at the prompt and the display server's processor time
# over SECONDS (weston's for Wayland, Xvfb's for X11, weston's and XWayland's for XWayland).
#   bench/wayland_cost.sh [BUILD_DIR] [SECONDS]
# Goals: the Wayland window's memory at most 2x the X11 window's, and weston's processor time
# for it at most 3x Xvfb's for the X11 window; exits 1 when one is missed. The XWayland
# ratios are shown beside them. weston draws with pixman (WESTON_RENDERER=gl for its OpenGL
# renderer, which on this machine draws through llvmpipe and sends its whole screen to the
# X server at every frame, whoever asked for it).
set -euo pipefail
bench_dir=$(cd "$(dirname "$0")" && pwd)
source "$bench_dir/../tests/window/lib.sh" "${1:-build}"
source "$bench_dir/proc_usage.sh"
seconds=${2:-10}
command -v weston >/dev/null || { echo "weston is not installed (scripts/setup.sh installs it)"; exit 2; }
frames="$bench_dir/../tests/gif_frames.py"
start_x
x_display=$DISPLAY
export SDL_AUDIODRIVER=dummy PCSCREENS_REPORT_START=1
export XDG_PICTURES_DIR="$work/pictures"
mkdir -p "$XDG_PICTURES_DIR"
missed=0

renderer=(--use-pixman)
[ "${WESTON_RENDERER:-pixman}" = gl ] && renderer=()
xwayland=()
command -v Xwayland >/dev/null && xwayland=(--xwayland)
start_weston "${renderer[@]}" "${xwayland[@]}" || { tail -5 "$work/weston.log"; fail "weston did not start"; }
xvfb=${started[0]}

"$build/hunchlot" --headless --keys '{wait 20}x' --png "$work/prompt.png" 2>/dev/null ||
  fail "headless run"

# True when F12 in the window saves the headless prompt's picture (keys go through weston).
at_prompt() {
  local before f
  before=$(ls "$XDG_PICTURES_DIR" | wc -l)
  xdotool key F12
  for _ in $(seq 30); do
    [ "$(ls "$XDG_PICTURES_DIR" | wc -l)" -gt "$before" ] && break
    sleep 0.1
  done
  f=$(ls -t "$XDG_PICTURES_DIR"/*.png 2>/dev/null | head -1) || return 1
  python3 - "$f" "$work/prompt.png" "$frames" <<'PY'
import os, sys
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(sys.argv[3])))
import gif_frames
sys.exit(0 if gif_frames.read_png(sys.argv[1]) == gif_frames.read_png(sys.argv[2]) else 1)
PY
}

# Runs hunchlot in weston with the environment "$@" and brings it to the prompt; pid in $pid.
in_weston() {
  : >"$work/hunchlot.err"
  env -u SDL_VIDEODRIVER XDG_RUNTIME_DIR="$work/run" "$@" "$build/hunchlot" --scale 1 \
    >/dev/null 2>"$work/hunchlot.err" &
  pid=$!
  started+=("$pid")
  for _ in $(seq 300); do
    grep -q "first present" "$work/hunchlot.err" && break
    sleep 0.1
  done
  grep -q "first present" "$work/hunchlot.err" || fail "hunchlot showed nothing in weston"
  xdotool mousemove --window "$compositor_window" 700 550
  # The title takes the key once weston has given the window the keyboard.
  for _ in $(seq 20); do
    xdotool key x
    eventually at_prompt && return 0
  done
  fail "hunchlot did not reach the prompt in weston"
}

# Prints "RSS_KB SERVER_NS" for hunchlot ($pid) and the server processes "$@" over $seconds.
measure() {
  local before=0 after=0 p
  for p in "$@"; do before=$((before + $(proc_cpu_ns "$p"))); done
  sleep "$seconds"
  for p in "$@"; do after=$((after + $(proc_cpu_ns "$p"))); done
  echo "$(awk '/^VmRSS/{print $2}' "/proc/$pid/status") $((after - before))"
}

stop() { kill "$pid"; wait "$pid" 2>/dev/null || true; }

# ---- Wayland: the own window ----
xwayland_display=$x_display
if [ ${#xwayland[@]} -gt 0 ]; then
  for _ in $(seq 100); do
    xwayland_display=$(sed -n 's/.*xserver listening on display \(:[0-9]*\).*/\1/p' "$work/weston.log" | head -1)
    [ -n "$xwayland_display" ] && break
    sleep 0.1
  done
  [ -n "$xwayland_display" ] || xwayland=()
fi
in_weston DISPLAY="${xwayland_display:-$x_display}" WAYLAND_DISPLAY=pcscreens
grep -qE 'libEGL|swrast_dri|libLLVM' "/proc/$pid/maps" && fail "the Wayland window loaded OpenGL"
read -r wayland_rss wayland_ns < <(measure "$compositor")
stop

# ---- X11: straight on the Xvfb ----
env -u WAYLAND_DISPLAY DISPLAY="$x_display" SDL_VIDEODRIVER=x11 "$build/hunchlot" --scale 1 \
  --square-pixels >/dev/null 2>&1 &
pid=$!
started+=("$pid")
window=$(find_window hunchlot)
focus "$window"
for _ in $(seq 20); do
  xdotool key x
  shows_game "$window" 1 5 && break
done
shows_game "$window" 1 1 || fail "hunchlot did not reach the prompt on X11"
read -r x11_rss x11_ns < <(measure "$xvfb")
stop

# ---- XWayland ----
if [ ${#xwayland[@]} -gt 0 ]; then
  in_weston DISPLAY="$xwayland_display" SDL_VIDEODRIVER=x11
  server=$(pgrep -P "$compositor" -x Xwayland | head -1 || true)
  read -r xw_rss xw_ns < <(measure "$compositor" ${server:+"$server"})
  stop
fi

mb() { awk -v k="$1" 'BEGIN {printf "%.1f", k / 1024}'; }
share() { awk -v n="$1" -v s="$seconds" 'BEGIN {printf "%.3f", 100 * n / 1e9 / s}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", (b > 0) ? a / b : 999}'; }
report() {  # what, ratio, goal
  local verdict=ok
  awk -v r="$2" -v g="$3" 'BEGIN {exit !(r > g)}' && { verdict="over the goal"; missed=1; }
  printf '%-58s %6s (goal %s): %s\n' "$1" "$2" "$3" "$verdict"
}
echo "at hunchlot's prompt, over $seconds s (weston renderer: ${WESTON_RENDERER:-pixman}):"
printf '  %-26s resident %6s MB   display server %s %% of a core\n' \
  "Wayland (own window)" "$(mb "$wayland_rss")" "$(share "$wayland_ns")"
printf '  %-26s resident %6s MB   display server %s %% of a core\n' \
  "X11 (Xvfb)" "$(mb "$x11_rss")" "$(share "$x11_ns")"
if [ -n "${xw_rss:-}" ]; then
  printf '  %-26s resident %6s MB   display server %s %% of a core\n' \
    "XWayland (in weston)" "$(mb "$xw_rss")" "$(share "$xw_ns")"
fi
report "memory, Wayland against X11" "$(ratio "$wayland_rss" "$x11_rss")" 2
report "display server's processor time, Wayland against X11" "$(ratio "$wayland_ns" "$x11_ns")" 3
if [ -n "${xw_rss:-}" ]; then
  printf '%-58s %6s\n' "memory, Wayland against XWayland" "$(ratio "$wayland_rss" "$xw_rss")"
  printf '%-58s %6s\n' "display server's processor time, Wayland against XWayland" \
    "$(ratio "$wayland_ns" "$xw_ns")"
else
  echo "XWayland: not measured (Xwayland is not installed)"
fi
exit $missed
