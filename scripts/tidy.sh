#!/usr/bin/env bash
# Runs clang-tidy (the checks of .clang-tidy) over every C++ source of the tree that the native
# build compiles, with the compile commands of build directory DIR (default build; configured
# first when it has none). Fails when anything is found. The web host's sources, compiled only
# by emscripten, are left out.
#   scripts/tidy.sh [DIR] [JOBS]
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build}
jobs=${2:-$(nproc)}
tidy=$(command -v run-clang-tidy-14 || command -v run-clang-tidy || true)
if [ -z "$tidy" ]; then
  echo "tidy.sh: run-clang-tidy not found (Debian package clang-tidy-14)" >&2
  exit 2
fi
[ -f "$dir/compile_commands.json" ] || cmake -S . -B "$dir" -G Ninja >/dev/null
root=$(pwd)
out=$(mktemp)
trap 'rm -f "$out"' EXIT
status=0
# The compile commands may be the GCC build's: its warning options unknown to clang are not
# findings. The regular expression keeps generated sources in the build directory out.
"$tidy" -p "$dir" -j "$jobs" -quiet -extra-arg=-Wno-unknown-warning-option \
  "^$root/(pc|services|hunchlot|promo|platform|runner|tools|tests|bench)/" >"$out" 2>&1 ||
  status=$?
# Only the findings, without colours or the per-file command lines and warning counts.
sed 's/\x1b\[[0-9;]*m//g' "$out" |
  grep -v -E '^(clang-tidy-14 |[0-9]+ warnings?( and [0-9]+ errors?)? generated|Suppressed [0-9]+ warnings|Use -header-filter|Error while processing)' || true
if [ "$status" -ne 0 ]; then
  echo "tidy.sh: clang-tidy found problems" >&2
  exit 1
fi
echo "tidy.sh: no findings"
