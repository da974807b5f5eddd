#!/usr/bin/env bash
# The terminal host under the TERM values players arrive with: dumb, linux, vt100, xterm.
set -euo pipefail
export PYTHONDONTWRITEBYTECODE=1  # nothing written into the source tree
exec python3 "$(dirname "$0")/terminal/terms_test.py" "$1"
