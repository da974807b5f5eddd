#!/usr/bin/env bash
# The committed README pictures and icons are what scripts/pictures.sh makes from the programs
# of this build today, byte for byte, so they never go stale.
set -euo pipefail
# shellcheck source=tests/support/testlib.sh
source "$(dirname "$0")/support/testlib.sh"
root=$(cd "$(dirname "$0")/.." && pwd)

need convert
"$root/scripts/pictures.sh" "$build" "$work"
stale=0
for dir in docs/pictures dist/icons; do
  diff -r "$root/$dir" "$work/$dir" >&2 || stale=1
done
if [ "$stale" -ne 0 ]; then
  echo "FAIL: the committed pictures differ from what scripts/pictures.sh makes now;" \
    "run scripts/pictures.sh and commit the result" >&2
  exit 1
fi
echo "pictures: up to date"
