#!/usr/bin/env bash
# The README's SSH recipe on a real OpenSSH server on 127.0.0.1: a game played through the ssh
# client in tmux, and nothing left behind once the connection is closed.
set -euo pipefail
export PYTHONDONTWRITEBYTECODE=1  # nothing written into the source tree
exec python3 "$(dirname "$0")/terminal/ssh_test.py" "$1"
