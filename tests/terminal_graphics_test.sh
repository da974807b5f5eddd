#!/usr/bin/env bash
# The terminal host's choice between sixel images and half blocks, through a pseudo-terminal.
set -euo pipefail
export PYTHONDONTWRITEBYTECODE=1  # nothing written into the source tree
exec python3 "$(dirname "$0")/terminal/graphics_test.py" "$1"
