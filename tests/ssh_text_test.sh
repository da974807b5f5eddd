#!/usr/bin/env bash
# The README's SSH recipe for the plain text account: a game played in lines over SSH.
set -euo pipefail
export PYTHONDONTWRITEBYTECODE=1  # nothing written into the source tree
exec python3 "$(dirname "$0")/terminal/ssh_test.py" "$1" text
