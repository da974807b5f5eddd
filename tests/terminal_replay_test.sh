#!/usr/bin/env bash
# The terminal host's cell painting replayed in an independent emulator: promo's drawing and
# animation at 80x25 and at the largest drawn size, and hunchlot's text screens, in each
# colour mode that draws colours; every cell after every paint as it should be.
set -euo pipefail
export PYTHONDONTWRITEBYTECODE=1  # nothing written into the source tree
# The terminal model is pyte's (Debian's python3-pyte): the first python3 that has it.
for python in python3 /usr/bin/python3; do
  if "$python" -c "import pyte" 2>/dev/null; then
    script="$(dirname "$0")/terminal/replay_test.py"
    for colours in 24 256 16; do
      "$python" "$script" "$1" promo 80 25 "$colours" 400
      "$python" "$script" "$1" promo 320 100 "$colours" 300
      "$python" "$script" "$1" hunchlot 80 25 "$colours" 400
    done
    exit 0
  fi
done
echo "terminal_replay_test: no python3 with pyte (python3-pyte)" >&2
exit 77
