#!/usr/bin/env bash
# The terminal host's ways out: Ctrl+C, Ctrl+\, --keep-ctrl-c, a key during paced drawing.
set -euo pipefail
export PYTHONDONTWRITEBYTECODE=1  # nothing written into the source tree
command -v tmux >/dev/null || exit 77
exec python3 "$(dirname "$0")/terminal/exit_test.py" "$1"
