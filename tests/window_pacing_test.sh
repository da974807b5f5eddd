#!/usr/bin/env bash
# Drawing at the period pace in the window (the default speed): promo's drawing phases are seen
# building up (screenshots during them differ from the finished picture and from each other),
# the close button during them ends the program within 0.2 s, --speed instant shows the
# finished picture at once, and a recording keeps promo's 320x200 to its end.
set -euo pipefail
# shellcheck source=tests/window/lib.sh
source "$(dirname "$0")/window/lib.sh"
start_x
export SDL_AUDIODRIVER=dummy

# The finished picture: where the drawing phases leave the screen, as the headless host shows it.
"$build/promo" --headless --ticks 0 --png "$work/finished.png" --dump "$work/finished.json" \
  2>"$work/headless.err" || fail "headless promo"

launch() {
  "$build/promo" --scale 1 --square-pixels "$@" >/dev/null 2>>"$work/promo.err" &
  pid=$!
  started+=("$pid")
  window=$(find_window promo)
}
# Picture rows 16 to 175 (text rows 2-11), which the animation after the drawing leaves alone.
stable=2-11
shows_finished() {  # the window shows the finished picture there now
  python3 "$tool" match "$window" "$work/finished.png" 2 --rows $stable --timeout 0 >/dev/null 2>&1
}

# ---- instant: the finished picture at once ----
launch --speed instant
python3 "$tool" match "$window" "$work/finished.png" 2 --rows $stable --timeout 5 ||
  fail "--speed instant: the finished picture is not shown within 5 s"
python3 "$tool" close "$window"
wait_exit "$pid" 20
echo "ok: --speed instant shows the finished picture at once"

# ---- period: the drawing builds up ----
launch
sleep 1
xwd -silent -id "$window" >"$work/early.xwd"
shows_finished && fail "1 s after the start the window already shows the finished picture"
sleep 1
xwd -silent -id "$window" >"$work/later.xwd"
shows_finished && fail "2 s after the start the window already shows the finished picture"
cmp -s "$work/early.xwd" "$work/later.xwd" && fail "the picture did not change between 1 s and 2 s"
echo "ok: at the period pace the drawing is seen building up"

# ---- the close button during the drawing ----
kill -0 "$pid" 2>/dev/null || fail "promo ended during its drawing"
# Timed from when the close request has been sent (the tool's own start-up is not the program's).
python3 "$tool" close "$window"
start=$(date +%s%N)
while kill -0 "$pid" 2>/dev/null && [ $(($(date +%s%N) - start)) -lt 5000000000 ]; do
  sleep 0.01
done
elapsed=$((($(date +%s%N) - start) / 1000000))
status=0
wait "$pid" || status=$?
[ "$status" = 0 ] || fail "closed during the drawing: exit status $status"
[ "$elapsed" -le 200 ] || fail "closed during the drawing: ended after $elapsed ms, not within 200"
echo "ok: the close button during the drawing ends promo within $elapsed ms"
# ---- a recording at the period pace: promo's own pictures, not the text screen it ends on ----
"$build/promo" --scale 1 --square-pixels --record "$work/period.gif" >/dev/null 2>>"$work/promo.err" &
pid=$!
started+=("$pid")
window=$(find_window "promo \\(recording\\)")
python3 "$tool" match "$window" "$work/finished.png" 2 --rows $stable --timeout 60 ||
  fail "recording: the drawing did not finish"
focus "$window"
xdotool key x
wait_exit "$pid" 20
[ "$status" = 0 ] || fail "recording: exit status $status"
shape=$(python3 "$(dirname "$tool")/../gif_frames.py" shape "$work/period.gif") || fail "$shape"
[ "$shape" = "320 200 38" ] || fail "recording: canvas and aspect byte $shape, not 320 200 38"
echo "ok: a recording at the period pace is 320x200 to its end"
echo "PASS: window pacing"
