#!/usr/bin/env bash
# --record in the headless host, checked with giflib-tools' own decoder: promo's first 100
# ticks as a GIF whose delays add up to those ticks and whose every frame is the picture the
# headless --png shows at the same ticks; at the period pace the recording keeps its size; a run stopped by a signal still leaves a whole GIF;
# a recording that cannot be written fails the run and leaves an existing file as it was.
set -euo pipefail
# shellcheck source=tests/support/testlib.sh
source "$(dirname "$0")/support/testlib.sh"
here=$(cd "$(dirname "$0")" && pwd)
need gifbuild giftext python3

# 100 ticks: 549 hundredths of a second (100 x 65536 / 1193180 s, rounded once, at the end).
"$build/promo" --headless --ticks 100 --record "$work/promo.gif" --png "$work/end.png" ||
  fail "promo --record"
python3 "$here/gif_frames.py" summary "$work/promo.gif" >"$work/summary"
[ "$(head -1 "$work/summary")" = "320 200" ] || fail "canvas is $(head -1 "$work/summary")"
total=$(($(tail -n +2 "$work/summary" | paste -sd+)))
[ "$total" = 549 ] || fail "the delays add up to $total hundredths, not 549"
# Through a file: grep -q stops reading at the first match, and with pipefail giftext's SIGPIPE
# would fail the test.
giftext "$work/promo.gif" >"$work/giftext"
grep -q "netscape\|NETSCAPE\|application block" "$work/giftext" || fail "no loop block"
for tick in $(seq 0 99); do
  "$build/promo" --headless --ticks "$tick" --png "$work/tick$tick.png" || fail "promo --png"
done
python3 "$here/gif_frames.py" compare "$work/promo.gif" "$work/tick%d.png" ||
  fail "the recording is not what the headless host shows"

# At the period pace promo's return to the text screen at its end takes time too: the recording
# still ends on promo's own picture, every frame on the 320x200 canvas, which says its 4:3 shape.
"$build/promo" --headless --speed period --keys '{wait 300}x' --record "$work/period.gif" ||
  fail "promo --speed period --record"
shape=$(python3 "$here/gif_frames.py" shape "$work/period.gif") || fail "$shape"
[ "$shape" = "320 200 38" ] || fail "at the period pace: canvas and aspect byte $shape, not 320 200 38"

# hunchlot: the title, a game typed in (line input, so the cursor blinks), the circle shower and
# the final screen; the text screen and the 640x480 screen in one recording.
keys='{wait 20}x50{Enter}{wait 30}99{Enter}98{Enter}97{Enter}n{Enter}{wait 400} {wait 10}'
"$build/hunchlot" --headless --keys "$keys" --record "$work/hunchlot.gif" --dump "$work/h.json" ||
  fail "hunchlot --record"
ticks=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["ticks"])' "$work/h.json")
python3 "$here/gif_frames.py" summary "$work/hunchlot.gif" >"$work/summary"
[ "$(head -1 "$work/summary")" = "640 480" ] || fail "hunchlot canvas is $(head -1 "$work/summary")"
total=$(($(tail -n +2 "$work/summary" | paste -sd+)))
expected=$(python3 -c "print((${ticks} * 65536 * 200 + 1193180) // 2386360)")
[ "$total" = "$expected" ] || fail "hunchlot: $total hundredths for $ticks ticks, not $expected"

# SIGTERM in the middle of a long run: the process dies of it, and the GIF is whole.
"$build/promo" --headless --record "$work/cut.gif" &
program=$!
sleep 1
kill -TERM $program
status=0
wait $program || status=$?
[ $status = 143 ] || fail "promo ended with $status after SIGTERM, not 143"
[ "$(tail -c 1 "$work/cut.gif" | od -An -tx1 | tr -d ' ')" = 3b ] || fail "no GIF trailer"
giftext "$work/cut.gif" >/dev/null || fail "the cut recording does not decode"
left=("$work"/.[!.]*)
[ ! -e "${left[0]}" ] || fail "a temporary file was left: ${left[*]}"

# Until the recording is complete, an existing file stays as it was: even a run killed outright
# leaves it alone, and leaves no temporary file beside it (the run is far too long to end first).
echo keep >"$work/old.gif"
for pause in 0.1 0.3 0.5; do
  "$build/promo" --headless --ticks 1573040 --record "$work/old.gif" &
  program=$!
  sleep $pause
  kill -KILL $program
  wait $program || true
  [ "$(cat "$work/old.gif")" = keep ] || fail "the existing file was changed by a killed run"
  left=("$work"/.[!.]*)
  [ ! -e "${left[0]}" ] || fail "a killed run left a file: ${left[*]}"
done

# --record belongs to every host that records: before --headless it is still the headless one's.
"$build/promo" --record "$work/first.gif" --headless --ticks 3 || fail "--record before --headless"
giftext "$work/first.gif" >/dev/null || fail "--record before --headless gave no GIF"

# A recording that cannot be made fails the run before it starts.
mkdir "$work/folder.gif"
for target in "$work/missing/x.gif" "$work/folder.gif"; do
  status=0
  "$build/promo" --headless --ticks 5 --record "$target" 2>"$work/err" || status=$?
  [ $status = 2 ] || fail "--record $target gave status $status, not 2"
  grep -q "cannot write" "$work/err" || fail "no message for --record $target"
done
echo "PASS: recordings"
