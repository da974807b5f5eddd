#!/usr/bin/env bash
# The window on a Wayland desktop without a graphics card (weston inside a private X server,
# with the X display named as well, as on a desktop that offers XWayland): the host's own
# Wayland window, no OpenGL loaded, only the changed areas damaged; the title, a game and the
# end played with real keys, F12 pictures equal to the headless ones, Alt+Enter in and out of
# full screen, a recording, Ctrl+Q, the cost at the prompt beside the same prompt in an X11
# window (SDL_VIDEODRIVER=x11 on the Wayland desktop), and a compositor that goes away
# (status 4). The compositor's close request is tested against a stand-in compositor
# (test_wayland_window), as weston has no key for it.
set -euo pipefail
# shellcheck source=tests/window/lib.sh
source "$(dirname "$0")/window/lib.sh"
command -v weston >/dev/null || { echo "SKIP: weston is not installed (scripts/setup.sh installs it)"; exit 77; }
frames="$(dirname "$tool")/../gif_frames.py"
start_x
export SDL_AUDIODRIVER=dummy PCSCREENS_REPORT_START=1
export XDG_PICTURES_DIR="$work/pictures"
mkdir -p "$XDG_PICTURES_DIR"
if ! start_weston; then
  echo "SKIP: weston did not start:"
  tail -5 "$work/weston.log"
  exit 77
fi

# Runs the build's program $1 on the Wayland desktop (further arguments: its options), the X
# display named too and no video driver chosen; pid in $pid.
on_wayland() {
  local program=$1
  shift
  env -u SDL_VIDEODRIVER XDG_RUNTIME_DIR="$work/run" WAYLAND_DISPLAY=pcscreens \
    "$build/$program" "$@" >/dev/null 2>>"$work/$program.err" &
  pid=$!
  started+=("$pid")
}

# True when the pixel at $1,$2 of the compositor's window has the colour "$3".
pixel_is() {
  [ "$(python3 "$tool" pixel "$compositor_window" "$1" "$2" 2>/dev/null)" = "$3" ]
}

# Waits up to 30 s for the first picture of the program writing $1.
wait_shown() {
  for i in $(seq 300); do
    grep -q "first present" "$1" 2>/dev/null && return 0
    kill -0 "$pid" 2>/dev/null || fail "the program ended before its first picture"
    sleep 0.1
  done
  fail "no picture within 30 s"
}

# Takes a screenshot with F12 and prints its file name (the pictures folder's newest).
screenshot() {
  local before i f
  before=$(ls "$XDG_PICTURES_DIR" | wc -l)
  # A press the compositor has not yet routed to the window (it takes the keyboard focus late
  # on a loaded machine) is pressed again.
  for i in $(seq 150); do
    [ $((i % 50)) = 1 ] && xdotool key F12
    [ "$(ls "$XDG_PICTURES_DIR" | wc -l)" -gt "$before" ] && break
    sleep 0.1
  done
  f=$(ls -t "$XDG_PICTURES_DIR"/*.png 2>/dev/null | head -1 || true)
  [ "$(ls "$XDG_PICTURES_DIR" | wc -l)" -gt "$before" ] || fail "F12 saved no picture"
  echo "$f"
}

# Compares PNGs $1 and $2 (rows of pixels $3 to $4, columns 8..631 when $5 is "inner").
same_picture() {
  python3 - "$@" "$frames" <<'PY'
import os, sys
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(sys.argv[-1])))
import gif_frames
a, b, first, last, part = sys.argv[1:6]
w, h, one = gif_frames.read_png(a)
w2, h2, two = gif_frames.read_png(b)
assert (w, h) == (w2, h2), f"{w}x{h} against {w2}x{h2}"
cut = (lambda row: row[8:632]) if part == "inner" else (lambda row: row)
rows = range(int(first), int(last))
assert [cut(one[y]) for y in rows] == [cut(two[y]) for y in rows], "the pictures differ"
PY
}

# Prints the CPU ticks (1/100 s), resident kB and threads of process $1 over $2 seconds.
cost() {
  local a b
  a=$(awk '{print $14 + $15}' "/proc/$1/stat")
  sleep "$2"
  b=$(awk '{print $14 + $15}' "/proc/$1/stat")
  echo "$((b - a)) $(awk '/^VmRSS/{print $2}' "/proc/$1/status") $(awk '/^Threads/{print $2}' "/proc/$1/status")"
}

keys='x 5 0 Return 9 9 Return 9 8 y BackSpace Return 9 7 Return'
"$build/hunchlot" --headless --keys '{wait 40}x' --ticks 20 --png "$work/title.png" \
  2>"$work/headless.err" || fail "headless run"
"$build/hunchlot" --headless --keys '{wait 20}x50{Enter}99{Enter}98y{Backspace}{Enter}97{Enter}' \
  --png "$work/prompt.png" >/dev/null 2>>"$work/headless.err" || fail "headless run"
"$build/hunchlot" --headless --keys '{wait 20}x50{Enter}99{Enter}98y{Backspace}{Enter}97{Enter}n{Enter}' \
  --png "$work/end.png" >/dev/null 2>>"$work/headless.err" || fail "headless run"

# ---- the title, a game, the prompt, the end ----
on_wayland hunchlot --scale 1 --speed instant --record "$work/run.gif"
wait_shown "$work/hunchlot.err"
# The host's own window: no OpenGL (SDL's Wayland window would load it) and no client-drawn
# frame (SDL's decorations draw with cairo).
if grep -E 'libEGL|swrast_dri|libLLVM|libGLX|libcairo' "/proc/$pid/maps"; then
  fail "the window on Wayland loaded OpenGL or a frame's drawing library"
fi
echo "ok: the host's own Wayland window"
xdotool mousemove --window "$compositor_window" 700 550
sleep 1
title=$(screenshot)
same_picture "$title" "$work/title.png" 16 336 inner || fail "F12 on the title is not the headless title"
echo "ok: the title"
# shellcheck disable=SC2086
xdotool key --delay 60 $keys
sleep 1
prompt=$(screenshot)
same_picture "$prompt" "$work/prompt.png" 0 400 all || fail "F12 at the prompt is not the headless picture"
echo "ok: a game, typed"
read -r ticks rss threads < <(cost "$pid" 3)
wayland_cost="$ticks $rss $threads"
# Full screen covers the compositor's panel along the screen's top with the picture's black
# border (the picture is 4:3 on a taller screen).
black="0 0 0"
pixel_is 700 10 "$black" && fail "the panel is not shown before Alt+Enter"
xdotool key alt+Return
eventually pixel_is 700 10 "$black" || fail "Alt+Enter did not make the window full screen"
full=$(screenshot)
same_picture "$full" "$work/prompt.png" 0 400 all || fail "F12 in full screen is not the headless picture"
xdotool key alt+Return
eventually eval '! pixel_is 700 10 "$black"' || fail "Alt+Enter did not end full screen"
echo "ok: Alt+Enter in and out of full screen"
xdotool key --delay 60 n Return
# The circle shower takes its time; F12 never reaches the program.
for i in $(seq 30); do
  sleep 1
  end=$(screenshot)
  same_picture "$end" "$work/end.png" 0 400 all 2>/dev/null && break
  [ "$i" -lt 30 ] || fail "F12 on the final screen is not the headless picture"
done
xdotool key space
wait_exit "$pid" 20
[ "$status" = 0 ] || fail "hunchlot on Wayland ended with $status"
python3 "$frames" summary "$work/run.gif" >"$work/summary" || fail "the recording does not decode"
[ "$(tail -n +2 "$work/summary" | wc -l)" -ge 10 ] || fail "the recording has too few frames"
echo "ok: the end, recorded"

# ---- the same prompt on X11, on the same machine ----
# SDL_VIDEODRIVER=x11 chooses the X display on the Wayland desktop too: the window is the X
# server's own.
XDG_RUNTIME_DIR="$work/run" WAYLAND_DISPLAY=pcscreens SDL_VIDEODRIVER=x11 \
  "$build/hunchlot" --scale 1 --square-pixels --speed instant 2>"$work/x11.err" >/dev/null &
pid=$!
started+=("$pid")
window=$(find_window hunchlot)
python3 "$tool" match "$window" "$work/title.png" 1 --rows 2-21 --timeout 20 ||
  fail "the title screen did not appear on X11"
focus "$window"
# shellcheck disable=SC2086
xdotool key --delay 60 $keys
sleep 1
read -r x_ticks x_rss x_threads < <(cost "$pid" 3)
kill "$pid"
wait "$pid" || true
read -r ticks rss threads <<<"$wayland_cost"
printf 'at the prompt over 3 s:   CPU (%% of a core)  resident (MB)  threads\n'
printf '  Wayland                  %5d.%d            %5d          %3d\n' $((ticks / 3)) $((ticks * 10 / 3 % 10)) $((rss / 1024)) "$threads"
printf '  X11                      %5d.%d            %5d          %3d\n' $((x_ticks / 3)) $((x_ticks * 10 / 3 % 10)) $((x_rss / 1024)) "$x_threads"
# Bounds that hold on a loaded machine: no busy loop (a tenth of a core), no OpenGL drawing
# threads, and no OpenGL context's memory on top of what SDL loads.
[ "$ticks" -le 30 ] || fail "hunchlot on Wayland took $ticks ticks in 3 s at the prompt"
[ "$threads" -le "$((x_threads + 1))" ] || fail "hunchlot on Wayland runs $threads threads"
# A sanitized build keeps shadow memory beside every page it touches.
rss_limit=100000
grep -q __asan_init "$build/hunchlot" && rss_limit=200000
[ "$rss" -le "$rss_limit" ] || fail "hunchlot on Wayland is $rss kB resident"
echo "ok: the cost at the prompt"

# ---- only what changed is damaged ----
# The title's moving "$" frame, the compositor's requests logged: after the program's first
# picture no commit damages the whole window.
: >"$work/hunchlot.err"
WAYLAND_DEBUG=client on_wayland hunchlot --scale 1
wait_shown "$work/hunchlot.err"
commits_after_start() { sed -n '/first present/,$p' "$work/hunchlot.err" | grep -ac 'commit()' || true; }
for i in $(seq 300); do
  [ "$(commits_after_start)" -ge 20 ] && break
  sleep 0.1
done
# Ctrl+Q ends the run as the close button does (pressed again while weston has not yet
# given the new window the keyboard).
for i in $(seq 100); do
  [ $((i % 20)) = 1 ] && xdotool key ctrl+q
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
wait_exit "$pid" 5
[ "$status" = 0 ] || fail "Ctrl+Q on Wayland ended hunchlot with $status"
[ "$(commits_after_start)" -ge 20 ] || fail "the title was not drawn on Wayland"
if sed -n '/first present/,$p' "$work/hunchlot.err" | grep -a 'damage.*2147483647'; then
  fail "a commit of the title's frame damaged the whole window"
fi
echo "ok: only the changed areas damaged, Ctrl+Q"

# ---- the compositor goes away ----
: >"$work/hunchlot.err"
on_wayland hunchlot --scale 1
wait_shown "$work/hunchlot.err"
kill "$compositor"
wait_exit "$pid" 20
[ "$status" = 4 ] || fail "with the compositor gone hunchlot ended with $status, not 4"
grep -q "^hunchlot: the connection to the display was lost$" "$work/hunchlot.err" ||
  fail "no line about the lost display"
echo "ok: the compositor gone"
echo "PASS: the window on Wayland"
