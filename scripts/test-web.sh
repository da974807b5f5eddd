#!/usr/bin/env bash
# The browser tests: the pages in headless Chromium against the headless host's pictures, then
# the page around them (sizes, touch, notices, accessibility, the offline cache).
#   scripts/test-web.sh [NATIVE_BUILD_DIR] [WEB_BUILD_DIR]
# NATIVE_BUILD_DIR (default build) must hold the built programs; the pages and the tests' own
# page are built into WEB_BUILD_DIR (default build-web), the driver (npm's puppeteer-core,
# using Debian's chromium) is installed into WEB_BUILD_DIR/obj/node.
set -euo pipefail
cd "$(dirname "$0")/.."
native=${1:-build}
web=${2:-build-web}
# examples/tiles as a program from outside the tree: its page made as the tree's are.
scripts/build-web.sh "$web" -DWEB_TEST_PAGES=ON -DPCSCREENS_PROGRAMS="$PWD/examples/tiles"
modules="$web/obj/node"
mkdir -p "$modules"
if ! cmp -s tests/web/package.json "$modules/package.json" ||
   [ ! -d "$modules/node_modules/puppeteer-core" ] || [ ! -d "$modules/node_modules/axe-core" ]; then
  cp tests/web/package.json "$modules/package.json"
  (cd "$modules" && npm install --no-audit --no-fund --no-package-lock --loglevel=error)
fi
node tests/web/browser_test.mjs "$web" "$native" "$modules/node_modules"
node tests/web/page_test.mjs "$web" "$native" "$modules/node_modules"
