#!/usr/bin/env bash
# Screenshots and recordings in the window: F12 saves the picture as the headless --png shows
# it into ~/Pictures (made when missing) and says so in the title for a while, Shift+F12 starts
# and stops a GIF recording with the title saying so into $XDG_PICTURES_DIR, and neither key reaches the program (any key would end promo);
# --record records from the start until the program ends, on the canvas of the screen shown.
set -euo pipefail
# shellcheck source=tests/window/lib.sh
source "$(dirname "$0")/window/lib.sh"
need gifbuild giftext
frames="$(dirname "$tool")/../gif_frames.py"
start_x
export SDL_AUDIODRIVER=dummy
export XDG_PICTURES_DIR="$work/pictures"
mkdir -p "$XDG_PICTURES_DIR"

# Waits up to 30 s for a file matching $1 in the pictures folder and prints its name.
new_picture() {
  local f
  for _ in $(seq 300); do
    f=$(ls "$XDG_PICTURES_DIR"/$1 2>/dev/null | head -1 || true)
    [ -n "$f" ] && { echo "$f"; return 0; }
    sleep 0.1
  done
  fail "no $1 appeared in the pictures folder"
}

# ---- F12 on hunchlot's title: the headless picture, and the title goes on ----
# Without XDG_PICTURES_DIR and ~/Pictures, it is made; nothing goes into the current folder.
mkdir "$work/home" "$work/here"
(cd "$work/here" && exec env -u XDG_PICTURES_DIR HOME="$work/home" \
  "$build/hunchlot" --scale 1 --square-pixels 2>"$work/hunchlot.err") &
program=$!
started+=("$program")
window=$(find_window hunchlot)
until_title "$window" 1
focus "$window"
xdotool key F12
shot=$(XDG_PICTURES_DIR="$work/home/Pictures" new_picture 'hunchlot-*.png')
# The file is complete once its name appears (it is renamed into place).
[ -z "$(ls -A "$work/here")" ] || fail "F12 wrote into the current folder: $(ls -A "$work/here")"
# The title says so for a few seconds, for a window started from a menu.
find_window "hunchlot \\(screenshot saved\\)" >/dev/null
find_window hunchlot >/dev/null
python3 - "$shot" "$work/title.png" "$frames" <<'PY' || fail "the screenshot is not the headless picture"
import os, sys
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(sys.argv[3])))
import gif_frames
data = open(sys.argv[1], "rb").read()
assert data[24:26] == bytes([8, 3]), "not an 8-bit indexed PNG"
w, h, shot = gif_frames.read_png(sys.argv[1])
w2, h2, title = gif_frames.read_png(sys.argv[2])
assert (w, h) == (w2, h2) == (640, 400), f"{w}x{h}"
# Inside the "$" frame, which moves, the title is drawn and still: rows 2..21, columns 2..79.
inner = lambda rows: [row[8:632] for row in rows[16:21 * 16]]
assert inner(shot) == inner(title), "the title differs"
PY
# F12 did not leave the title: once the "$" frame has moved on from where the screenshot shows
# it (the program has run, and polled its keys, since F12), the title is still there, where a
# key would have brought the rules screen.
for _ in $(seq 300); do
  python3 "$tool" match "$window" "$shot" 1 --rows 1-1 --timeout 0 >/dev/null || break
  sleep 0.1
done
python3 "$tool" match "$window" "$work/title.png" 1 --rows 2-21 --columns 2-79 --timeout 0 ||
  fail "F12 reached hunchlot"
kill $program
wait $program || true
echo "ok: F12"

# ---- Shift+F12 on promo's animation: start, title, stop; promo goes on ----
"$build/promo" --scale 1 2>"$work/promo.err" &
program=$!
started+=("$program")
window=$(find_window promo)
sleep 3  # into the animation
focus "$window"
xdotool key shift+F12
find_window "promo \\(recording\\)" >/dev/null
sleep 2
xdotool key shift+F12
find_window promo >/dev/null
gif=$(new_picture 'promo-*.gif')
for _ in $(seq 100); do grep -q "recording saved" "$work/promo.err" && break; sleep 0.1; done
kill -0 $program 2>/dev/null || fail "Shift+F12 ended promo"
python3 "$frames" summary "$gif" >"$work/summary" || fail "the recording does not decode"
[ "$(head -1 "$work/summary")" = "320 200" ] || fail "recording canvas $(head -1 "$work/summary")"
total=$(($(tail -n +2 "$work/summary" | paste -sd+)))
[ "$total" -ge 150 ] && [ "$total" -le 400 ] || fail "2 s of recording last $total hundredths"
[ "$(tail -n +2 "$work/summary" | wc -l)" -ge 10 ] || fail "too few frames in 2 s of animation"
xdotool key x
wait_exit $program 20
[ "$status" = 0 ] || fail "promo ended with $status after a key"
echo "ok: Shift+F12"

# ---- --record from the start until the program ends ----
# At the instant speed the text screen promo ends on appears only as the run ends (at the period
# pace its mode switch takes time, in which it is shown and recorded).
"$build/promo" --scale 1 --speed instant --record "$work/run.gif" 2>"$work/record.err" &
program=$!
started+=("$program")
window=$(find_window "promo \\(recording\\)")
sleep 3
focus "$window"
xdotool key x
wait_exit $program 20
[ "$status" = 0 ] || fail "promo --record ended with $status"
python3 "$frames" summary "$work/run.gif" >"$work/summary" || fail "--record does not decode"
total=$(($(tail -n +2 "$work/summary" | paste -sd+)))
[ "$total" -ge 200 ] || fail "3 s of --record last $total hundredths"
# promo's 320x200 screen is the canvas: the text screen it ends on is shown for no time and
# does not widen it, so there is no small picture in the middle of a black surround.
[ "$(head -1 "$work/summary")" = "320 200" ] || fail "--record canvas $(head -1 "$work/summary")"
python3 - "$work/run.gif" "$frames" <<'PY' || fail "--record shows promo's screen in a surround"
import os, sys
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(sys.argv[2])))
import gif_frames
width, height, images = gif_frames.parse(sys.argv[1])
canvas = [[None] * width for _ in range(height)]
for image in images:
    transparent = gif_frames.DIGITS[image["transparent"]] if image["transparent"] >= 0 else None
    for dy, row in enumerate(image["rows"]):
        line = canvas[image["top"] + dy]
        for dx, c in enumerate(row):
            if c != transparent:
                line[image["left"] + dx] = image["colours"][c]
assert all(None not in row for row in canvas), "pixels no frame covers"
# A picture in the middle would have a surround, in the recorder's border index (17).
border = gif_frames.DIGITS[17]
assert not any(border in row for image in images for row in image["rows"]), "a surround"
PY
echo "PASS: screenshots and recordings in the window"
