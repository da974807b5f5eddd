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

# Fails unless the installed program $1 finds the window's module where it looks for it:
# without a display it gets as far as asking for one.
window_module_loads() {
  local status=0
  env -u DISPLAY -u WAYLAND_DISPLAY -u PCSCREENS_WINDOW_MODULE "$1" 2>"$work/window.err" ||
    status=$?
  [ "$status" -eq 2 ] && grep -q "no display" "$work/window.err" ||
    fail "the installed window does not load (status $status): $(cat "$work/window.err")"
}

# Ends the test as skipped (status 77) unless every command named is installed.
need() {
  local t
  for t in "$@"; do
    command -v "$t" >/dev/null ||
      { echo "SKIP: $t is not installed (scripts/setup.sh installs it)"; exit 77; }
  done
}
