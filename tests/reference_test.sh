#!/usr/bin/env bash
# The reference: Doxygen over the installed public headers, with the Doxyfile the package
# installs, warns of nothing (no undocumented member, no fault in a comment), and its pages
# document every call of svc::Services.
set -euo pipefail
# shellcheck source=tests/support/testlib.sh
source "$(dirname "$0")/support/testlib.sh"
need doxygen
prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" --component Development >"$work/install.log" ||
  fail "install: $(cat "$work/install.log")"
include="$prefix/include/pcscreens"
doxyfile=$(find "$prefix" -name Doxyfile)
[ -n "$doxyfile" ] || fail "no Doxyfile installed"
[ -f "$(dirname "$(find "$prefix" -path '*/reference/index.html')")/classsvc_1_1Services.html" ] ||
  fail "the reference of Services is not installed"
{
  cat "$doxyfile"
  echo "INPUT = $(cd "$include" && find . -name '*.h' | sort | sed "s|^\.|$include|" | tr '\n' ' ')"
  echo "OUTPUT_DIRECTORY = $work/doc"
  echo "STRIP_FROM_PATH = $include"
  echo "STRIP_FROM_INC_PATH = $include"
  echo "WARN_LOGFILE = $work/warnings.log"
} | doxygen - >"$work/doxygen.log" 2>&1 || fail "doxygen failed: $(cat "$work/doxygen.log")"
[ ! -s "$work/warnings.log" ] || fail "the reference has warnings:
$(head -20 "$work/warnings.log")"
# The page of Services has the calls' entries.
page="$work/doc/html/classsvc_1_1Services.html"
for call in startProgram readKey beep setScreenMode writePort placeBlock sound readPort numberText \
  charText charCode upperText textValue; do
  grep -qF ">$call()</h2>" "$page" || grep -qF ">$call</a>" "$page" ||
    fail "the reference has no entry for $call"
done
echo "reference: ok"
