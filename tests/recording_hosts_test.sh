#!/usr/bin/env bash
# One recording in every host: hunchlot waiting 5.5 s at the guess prompt, recorded by the
# headless host, in a window (Xvfb) and in a terminal (tmux), shows the same two pictures (the
# cursor on and off) with the same delays: the cursor blinks at 70/8 phases a second in each.
# And a recording that cannot be written is reported on a line that starts with the program's
# name, in each host.
set -euo pipefail
# shellcheck source=tests/window/lib.sh
source "$(dirname "$0")/window/lib.sh"
need tmux gifbuild
frames="$(dirname "$tool")/../gif_frames.py"
start_x
export SDL_AUDIODRIVER=dummy

# ---- the headless host: the title for 20 ticks, then 100 ticks (5.49 s) at the prompt ----
"$build/hunchlot" --headless --keys '{wait 20}x{wait 100}' --record "$work/headless.gif" \
  2>"$work/headless.err" || fail "headless run"

# ---- the window and the terminal at once, each ended by SIGTERM after 5.5 s at the prompt ----
"$build/hunchlot" --scale 1 --square-pixels --record "$work/window.gif" 2>"$work/window.err" &
window_pid=$!
started+=("$window_pid")
socket="$work/tmux"
tmux -S "$socket" -f /dev/null new-session -d -s rec -x 100 -y 30 \
  "exec '$build/hunchlot' --terminal --record '$work/terminal.gif' 2>'$work/terminal.err'"
trap 'tmux -S "$socket" kill-server 2>/dev/null || true; cleanup' EXIT
terminal_pid=$(tmux -S "$socket" display-message -p -t rec '#{pane_pid}')
window=$(find_window "hunchlot \\(recording\\)")
# Each key once the title is drawn, so that it leaves the "$" frame rather than the title.
until_title "$window" 1
title_shown() { tmux -S "$socket" capture-pane -p -t rec | grep -q "PRESS A KEY TO START GAME"; }
eventually title_shown || fail "the terminal did not show the title"
focus "$window"
xdotool key x
tmux -S "$socket" send-keys -t rec x
sleep 5.5
kill -TERM "$window_pid" "$terminal_pid"
wait_exit "$window_pid" 10
[ "$status" = 143 ] || fail "the window ended with $status after SIGTERM, not 143"
for _ in $(seq 100); do
  kill -0 "$terminal_pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$terminal_pid" 2>/dev/null && fail "the terminal host did not end after SIGTERM"

python3 - "$frames" "$work" <<'PY' || fail "the recordings differ"
import os, sys
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(sys.argv[1])))
import gif_frames

CURSOR_PHASE = 100 * 8 / 70  # hundredths of a second per cursor phase

def prompt_run(path, pictures):
    """The delays of the longest run of frames showing only `pictures`, alternating."""
    _, _, shown = gif_frames.frames(path)
    best, run, previous = [], [], None
    for delay, canvas in shown:
        if canvas in pictures and canvas != previous:
            run.append(delay)
        else:
            run = [delay] if canvas in pictures else []
        previous = canvas
        if len(run) > len(best):
            best = list(run)
    return best

work = sys.argv[2]
_, _, headless = gif_frames.frames(os.path.join(work, "headless.gif"))
# The run ends at the prompt: its last two pictures are the cursor on and off.
pictures = [headless[-1][1], headless[-2][1]]
assert pictures[0] != pictures[1], "the headless cursor does not blink"
runs = {host: prompt_run(os.path.join(work, host + ".gif"), pictures)
        for host in ("headless", "window", "terminal")}
for host, delays in runs.items():
    # The first and the last phase are cut by the start of the prompt and the end of the run.
    inner = delays[1:-1]
    print(f"{host}: {len(delays)} frames at the prompt, inner delays {inner[:8]}...")
    assert len(inner) >= 40, f"{host}: {len(inner)} whole cursor phases in 5.5 s"
    # Each phase starts on the schedule of 8/70 s phases, within 2 hundredths. A loaded
    # machine may show a frame late (the phase before it longer, its own shorter): at most two
    # phases may start late, by less than 8 hundredths. A wrong phase length moves every start.
    starts = [sum(inner[:k]) - k * CURSOR_PHASE for k in range(len(inner) + 1)]
    anchor = sorted(starts)[len(starts) // 2]
    off = [(k, start - anchor) for k, start in enumerate(starts) if abs(start - anchor) >= 2]
    assert len(off) <= 2 and all(0 < late < 8 for _, late in off), \
        f"{host}: phases start off their schedule (phase, hundredths late): {off}; delays {inner}"
    drift = sum(inner) - len(inner) * CURSOR_PHASE
    assert abs(drift) < 2, f"{host}: {len(inner)} phases last {sum(inner)} hundredths"
counts = {host: len(delays) for host, delays in runs.items()}
# The real-time hosts show the prompt as long as the test waits, which a loaded machine
# stretches or shortens by a few phases; the phases themselves are checked above.
assert max(counts.values()) - min(counts.values()) <= 6, f"frames at the prompt: {counts}"
PY
echo "ok: the same blinking prompt in the headless, window and terminal recordings"

# ---- a recording that cannot be written: one line, after the program's name ----
check_lines() {  # host, file of its standard error
  [ -s "$2" ] || fail "$1: no message"
  if grep -v '^hunchlot: ' "$2" >/dev/null; then fail "$1: a line without the program's name"; fi
  grep -q "cannot write" "$2" || fail "$1: no line says what could not be written"
}
status=0
"$build/hunchlot" --headless --ticks 5 --record "$work/missing/x.gif" 2>"$work/h.err" || status=$?
[ "$status" = 2 ] || fail "headless: status $status"
check_lines headless "$work/h.err"
status=0
"$build/hunchlot" --scale 1 --record "$work/missing/x.gif" 2>"$work/w.err" || status=$?
[ "$status" = 2 ] || fail "window: status $status"
check_lines window "$work/w.err"
tmux -S "$socket" new-session -d -s bad -x 100 -y 30 \
  "'$build/hunchlot' --terminal --record '$work/missing/x.gif' 2>'$work/t.err'; echo \$? >'$work/t.status'"
for _ in $(seq 100); do
  [ -s "$work/t.status" ] && break
  sleep 0.1
done
[ "$(cat "$work/t.status" 2>/dev/null)" = 2 ] || fail "terminal: status $(cat "$work/t.status" 2>/dev/null)"
check_lines terminal "$work/t.err"
echo "PASS: every host records the same blinking prompt and names the program in its messages"
