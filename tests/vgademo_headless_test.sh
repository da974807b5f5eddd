#!/usr/bin/env bash
# The demonstration of the 256-colour screen as a user runs it, headless: the picture it waits
# on (its PNG) and the tones it played (the dump's list), through the real executable.
set -euo pipefail
program="$1/vgademo"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$program" --headless --dump "$work/run.json" --png "$work/run.png"
PYTHONPATH="$(dirname "$0")/support" python3 - "$work/run.json" "$work/run.png" <<'PY'
import json, sys
from indexed_png import read_indexed_png

dump = json.load(open(sys.argv[1]))
width, height, rows, palette = read_indexed_png(sys.argv[2])
problems = []
def check(what, got, want):
    if got != want:
        problems.append(f"{what}: {got!r}, expected {want!r}")

check("stop", dump["stop"], "keys")
check("mode", dump["mode"], 13)
check("ticks", dump["ticks"], 36)  # a frame a tick: the tones held nothing up
check("border", dump["palette"][16], 159)
check("tones", dump["tones"], [{"at": 4, "frequency": 439.963, "ticks": 9},
                               {"at": 16, "frequency": 879.926, "ticks": 9}])
check("size", (width, height, len(palette)), (320, 200, 256))
for (x, y), rgb in {(32, 30): (0, 0, 0), (95, 30): (255, 0, 0), (159, 30): (0, 255, 0),
                    (223, 30): (0, 0, 255), (287, 30): (255, 255, 255),
                    (20, 56): (255, 255, 255), (70, 125): (255, 0, 0),
                    (200, 130): (0, 255, 0), (160, 120): (0, 0, 0)}.items():
    check(f"pixel {x},{y}", palette[rows[y][x]], rgb)
check("text", dump["text"][23].strip(), "VAL(3.5E2)= 350 NEXT=B")
if problems:
    sys.exit("FAIL: " + "; ".join(problems))
PY
