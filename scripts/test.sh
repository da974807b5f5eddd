#!/usr/bin/env bash
# Installs what is missing, checks the formatting of the C++ sources and the shell scripts, builds,
# and runs every test: once normally, once built with clang,
# once under AddressSanitizer and UndefinedBehaviorSanitizer; clang-tidy over the tree; the
# browser tests of the web pages; then each fuzz target for a short while.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --web
jobs=$(nproc)
# Every C++ source as .clang-format lays it out, every shell script clean of shellcheck warnings.
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror
git ls-files -z '*.sh' | xargs -0 shellcheck -S warning
scripts/build.sh build -DBUILD_TESTING=ON
(cd build && ctest --output-on-failure -j"$jobs")
# clang-tidy over the tree, with the compile commands of build/.
scripts/tidy.sh build "$jobs"
# Every target with clang as well, tests included.
CC=clang CXX=clang++ scripts/build.sh build-clang -DBUILD_TESTING=ON
(cd build-clang && ctest --output-on-failure -j"$jobs")
scripts/build.sh build-asan -DSANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
   ctest --output-on-failure -j"$jobs")
# The web pages in headless Chromium, against the headless host's pictures of build/.
scripts/test-web.sh build build-web
# A short fuzzing round (clang, libFuzzer); scripts/fuzz.sh SECONDS runs a longer one.
scripts/fuzz.sh 10
echo "all tests passed"
