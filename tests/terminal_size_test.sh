#!/usr/bin/env bash
# What a player's terminal size costs the terminal host: memory and processor time bounded.
set -euo pipefail
export PYTHONDONTWRITEBYTECODE=1  # nothing written into the source tree
exec python3 "$(dirname "$0")/terminal/size_test.py" "$1"
