#!/usr/bin/env bash
# The terminal's plain text mode on a pseudo-terminal: a whole game of hunchlot heard as lines,
# and not one escape sequence written.
set -euo pipefail
export PYTHONDONTWRITEBYTECODE=1  # nothing written into the source tree
exec python3 "$(dirname "$0")/terminal/text_test.py" "$1"
