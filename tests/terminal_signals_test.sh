#!/usr/bin/env bash
# The terminal host under signals: output nobody reads, and every signal that ends the process.
set -euo pipefail
export PYTHONDONTWRITEBYTECODE=1  # nothing written into the source tree
exec python3 "$(dirname "$0")/terminal/signals_test.py" "$1"
