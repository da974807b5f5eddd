#!/usr/bin/env bash
# The SSH recipe's firewall example: at most 10 connections per source, in a network namespace
# of its own (as root, with nft and unshare; skipped elsewhere).
set -euo pipefail
export PYTHONDONTWRITEBYTECODE=1  # nothing written into the source tree
if [ "$(id -u)" -ne 0 ] || ! command -v nft >/dev/null || ! command -v ip >/dev/null ||
  ! unshare -n true 2>/dev/null; then
  echo "SKIP: needs root, nft (Debian's nftables), ip and unshare -n"
  exit 77
fi
exec unshare -n python3 "$(dirname "$0")/terminal/nftables_test.py"
