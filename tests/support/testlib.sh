#!/usr/bin/env bash
# What every shell test shares: the build directory (given as $1), a work folder removed at
# the end, failing with one line, and skipping when a tool is missing. Source it first.
# shellcheck disable=SC2034  # build and work are for the scripts that source it
set -euo pipefail

build=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Ends the test as failed, with the programs' messages kept in $work/*.err; also from inside
# $(...), as everything goes to standard error.
fail() {
  {
    echo "FAIL: $*"
    for f in "$work"/*.err; do
      [ -s "$f" ] && { echo "--- $(basename "$f"):"; cat "$f"; }
    done
  } >&2
  exit 1
}

# Ends the test as skipped (status 77) unless every command named is installed.
need() {
  local t
  for t in "$@"; do
    command -v "$t" >/dev/null ||
      { echo "SKIP: $t is not installed (scripts/setup.sh installs it)"; exit 77; }
  done
}
