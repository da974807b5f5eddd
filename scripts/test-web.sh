#!/usr/bin/env bash
# The browser tests: the pages in headless Chromium and Firefox ESR against the headless host's
# pictures, then the page around them (sizes, touch, notices, accessibility, the offline cache).
#   scripts/test-web.sh [NATIVE_BUILD_DIR] [WEB_BUILD_DIR]
# NATIVE_BUILD_DIR (default build) must hold the built programs; the pages and the tests' own
# page are built into WEB_BUILD_DIR (default build-web), the driver (npm's puppeteer-core,
# using Debian's chromium and firefox-esr) is installed into WEB_BUILD_DIR/obj/node.
# ENGINES="chromium firefox" (the default) names the engines; they run side by side, each line
# of output marked with its engine.
set -euo pipefail
cd "$(dirname "$0")/.."
native=${1:-build}
web=${2:-build-web}
read -ra engines <<<"${ENGINES:-chromium firefox}"
[ ${#engines[@]} -gt 0 ] || engines=(chromium firefox)
for engine in "${engines[@]}"; do
  case "$engine" in
    chromium | firefox) ;;
    *)
      printf 'test-web.sh: ENGINES holds %q, not chromium or firefox\n' "$engine" >&2
      exit 2
      ;;
  esac
done
# examples/tiles as a program from outside the tree: its page made as the tree's are.
scripts/build-web.sh "$web" -DWEB_TEST_PAGES=ON -DPCSCREENS_PROGRAMS="$PWD/examples/tiles"
modules="$web/obj/node"
mkdir -p "$modules"
if ! cmp -s tests/web/package.json "$modules/package.json" ||
   [ ! -d "$modules/node_modules/puppeteer-core" ] || [ ! -d "$modules/node_modules/axe-core" ]; then
  cp tests/web/package.json "$modules/package.json"
  (cd "$modules" && npm install --no-audit --no-fund --no-package-lock --loglevel=error)
fi
# One engine's tests, all of them even when one fails.
run_engine() {
  local status=0
  node tests/web/browser_test.mjs "$web" "$native" "$modules/node_modules" "$1" || status=1
  node tests/web/page_test.mjs "$web" "$native" "$modules/node_modules" "$1" || status=1
  return "$status"
}
# Each engine in a process group of its own (job control), so that a stop signal or an early
# exit ends them whole; their browsers go with them (the tests kill them on the way out).
set -m
pids=()
stop() {
  for pid in "${pids[@]}"; do kill -TERM -- "-$pid" 2>/dev/null || true; done
}
trap stop EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP
for engine in "${engines[@]}"; do
  (set +m && run_engine "$engine" 2>&1 | sed -u "s/^/[$engine] /") &
  pids+=("$!")
done
status=0
for pid in "${pids[@]}"; do wait "$pid" || status=1; done
pids=()
exit "$status"
