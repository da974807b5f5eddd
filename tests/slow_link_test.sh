#!/usr/bin/env bash
# The terminal host behind a slow link (2 KB/s, 150 ms each way): a key pressed on hunchlot's
# animated title shows the game's screen within seconds, not behind every frame in flight.
set -euo pipefail
export PYTHONDONTWRITEBYTECODE=1  # nothing written into the source tree
# The terminal model is pyte's (Debian's python3-pyte): the first python3 that has it.
for python in python3 /usr/bin/python3; do
  if "$python" -c "import pyte" 2>/dev/null; then
    exec "$python" "$(dirname "$0")/terminal/slow_link_test.py" "$1" 12
  fi
done
echo "slow_link_test: no python3 with pyte (python3-pyte)" >&2
exit 77
