#!/usr/bin/env bash
# The HAProxy example in front of two private sshds serving the README's recipe: a game played
# through the balancer, one door stopped, new players reaching the other.
set -euo pipefail
export PYTHONDONTWRITEBYTECODE=1  # nothing written into the source tree
exec python3 "$(dirname "$0")/terminal/haproxy_test.py" "$1"
