#!/usr/bin/env bash
# The terminal host in tmux: console text drawn as characters on graphics screens, and the finer
# cells of the sextant mode.
set -euo pipefail
export PYTHONDONTWRITEBYTECODE=1  # nothing written into the source tree
exec python3 "$(dirname "$0")/terminal/picture_text_test.py" "$1"
