#!/usr/bin/env bash
# Shared by the window tests: a private X server, the programs' windows, clean-up.
# Source it with the build directory as $1.
# shellcheck disable=SC2034  # tool and status are for the scripts that source it
# shellcheck source=tests/support/testlib.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/testlib.sh"
tool="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/xtool.py"

need Xvfb xdotool xwd python3

# LeakSanitizer cannot name the allocations that X11, Mesa and D-Bus keep until the process
# ends (SDL unloads some of them first), so a sanitized program in a window would always fail
# at exit. The window host's own allocations are leak-checked by test_window_host, which runs
# it on SDL's offscreen driver.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

# The window reads its settings from here, not from the settings of whoever runs the tests.
export XDG_CONFIG_HOME="$work/config"
mkdir -p "$XDG_CONFIG_HOME"
started=()  # the processes this test started, ended by their ids at exit

cleanup() {
  local pid
  for pid in "${started[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${started[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 143' TERM INT HUP  # so that a stopped test still cleans up

# Starts Xvfb on a free display number and points DISPLAY at it. -noreset: without it the
# server resets whenever its last client disconnects, and a program connecting during that
# reset finds no display.
start_x() {
  rm -f "$work/display"  # a second server's number must not be read from the first one's
  # shellcheck disable=SC2086 # XVFB_ARGS: further options, split into words
  Xvfb -displayfd 3 -noreset -nolisten tcp -screen 0 "${XVFB_SCREEN:-1600x1200x24}" ${XVFB_ARGS:-} 3>"$work/display" 2>"$work/xvfb.log" &
  started+=($!)
  for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    sleep 0.1
  done
  [ -s "$work/display" ] || { cat "$work/xvfb.log"; fail "Xvfb did not start"; }
  DISPLAY=":$(head -1 "$work/display")"
  export DISPLAY
  unset WAYLAND_DISPLAY
  export SDL_VIDEODRIVER=x11
}

# Starts weston (its X11 back end, 1400x1100) on the private X server with the further options
# "$@", its socket "pcscreens" in $work/run; its pid in $compositor and its X window (which
# takes the keys xdotool types, focused) in $compositor_window. False when it did not start
# (its log is $work/weston.log).
start_weston() {
  mkdir -p "$work/run"
  chmod 700 "$work/run"
  XDG_RUNTIME_DIR="$work/run" weston --backend=x11-backend.so --socket=pcscreens --no-config \
    --width=1400 --height=1100 --idle-time=0 "$@" >"$work/weston.log" 2>&1 &
  compositor=$!
  started+=("$compositor")
  for _ in $(seq 100); do
    [ -S "$work/run/pcscreens" ] && xdotool search --class '^Weston Compositor$' >/dev/null 2>&1 &&
      break
    sleep 0.1
  done
  [ -S "$work/run/pcscreens" ] && kill -0 "$compositor" 2>/dev/null || return 1
  compositor_window=$(xdotool search --class '^Weston Compositor$' | head -1)
  # Focused before any program's window opens: the X focus moving to weston's window later can
  # take the keyboard from the program's window for good (weston's keyboard leave, and no enter
  # again, seen on a loaded machine).
  focus "$compositor_window"
}

# Prints the id of the window titled $1, waiting up to 30 s for it to be mapped.
find_window() {
  local i id
  for _ in $(seq 300); do
    id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1 || true)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.1
  done
  fail "no window titled $1 appeared"
}

# Gives the window the keyboard focus, so that xdotool's key presses reach it.
focus() {
  # Keys typed before the server has moved the focus are lost, which on a loaded machine takes
  # a while: ask again until it reports the window focused (a desktop that never reports it,
  # as a nested compositor may, is given 5 s).
  for _ in $(seq 50); do
    xdotool windowfocus "$1" 2>/dev/null || true
    [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ] && break
    sleep 0.1
  done
  xdotool mousemove --window "$1" 10 10
}

# Waits up to $2 seconds for process $1 (started by this shell) to end; its exit status is
# then in $status.
wait_exit() {
  local pid=$1 limit=$2
  for _ in $(seq $((limit * 10))); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$pid" 2>/dev/null && fail "the program did not end within $limit s"
  status=0
  wait "$pid" || status=$?
}

# Waits (up to 60 s) until hunchlot's window $1, at the whole scale $2 with square pixels, shows
# its title drawn to the end (the text inside the moving "$" frame as the headless host shows
# it), so that the next key leaves the frame instead of cutting the title short.
until_title() {
  if [ ! -s "$work/title.png" ]; then
    "$build/hunchlot" --headless --keys '{wait 40}x' --ticks 20 --png "$work/title.png" \
      2>>"$work/headless.err" || fail "headless title"
  fi
  python3 "$tool" match "$1" "$work/title.png" "$2" --rows 2-21 --columns 2-79 --timeout 60 ||
    fail "the title was not drawn"
}

# Waits (up to 60 s) until hunchlot's window $1, at the whole scale $2 with square pixels, shows
# the first game won (97 guessed at once) at "PLAY AGAIN Y/N:"; the win's beep has been asked
# for by then.
until_won() {
  if [ ! -s "$work/won.png" ]; then
    "$build/hunchlot" --headless --keys '{wait 20}x97{Enter}' --png "$work/won.png" \
      --dump "$work/won.json" 2>>"$work/headless.err" || fail "headless win"
  fi
  python3 "$tool" match "$1" "$work/won.png" "$2" --dump "$work/won.json" --timeout 60 ||
    fail "hunchlot did not reach PLAY AGAIN Y/N: after the win"
}

# True once hunchlot's window $1, at the whole scale $2 with square pixels, shows the first
# game's prompt (the title left with x) within $3 seconds.
shows_game() {
  if [ ! -s "$work/game.png" ]; then
    "$build/hunchlot" --headless --keys '{wait 20}x' --png "$work/game.png" \
      --dump "$work/game.json" 2>>"$work/headless.err" || fail "headless game"
  fi
  python3 "$tool" match "$1" "$work/game.png" "$2" --dump "$work/game.json" --timeout "$3" \
    >/dev/null 2>&1
}

# Waits up to 20 s until the command "$@" succeeds; false when it never does.
eventually() {
  for _ in $(seq 200); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}
