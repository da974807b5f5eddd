#!/usr/bin/env bash
# The terminal host in tmux: hunchlot's screens against the headless host, resizing, suspend
# and continue, and the terminal given back after every way of ending.
set -euo pipefail
export PYTHONDONTWRITEBYTECODE=1  # nothing written into the source tree
exec python3 "$(dirname "$0")/terminal/play_test.py" "$1"
