#!/usr/bin/env bash
# The terminal host at 80x24 and smaller: every text row shown, the size line, dropped keys.
set -euo pipefail
export PYTHONDONTWRITEBYTECODE=1  # nothing written into the source tree
exec python3 "$(dirname "$0")/terminal/small_test.py" "$1"
