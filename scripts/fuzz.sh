#!/usr/bin/env bash
# Builds the fuzz targets with clang's libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer
# and runs each for SECONDS (default 600). The working corpus grows in the build directory,
# seeded from tests/fuzz/corpus/; an input that crashes, hangs, leaks or breaks a check is
# written to DIR/findings/TARGET/ and makes the script fail.
#
#   scripts/fuzz.sh [SECONDS]        (FUZZ_BUILD_DIR picks the build directory, default build-fuzz)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
dir=${FUZZ_BUILD_DIR:-build-fuzz}
targets=(fuzz_hunchlot fuzz_promo fuzz_line_items fuzz_text_table fuzz_terminal_input)

CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja -DFUZZ=ON -DSANITIZE=ON \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$dir" -j"$(nproc)" --target fuzz_targets >/dev/null

failed=0
for target in "${targets[@]}"; do
  corpus="$dir/corpus/$target"
  findings="$dir/findings/$target"
  mkdir -p "$corpus" "$findings"
  log="$dir/findings/$target.log"
  # -timeout: an input that runs this long is a hang. Leaks are checked after every input.
  if "$dir/obj/fuzz/$target" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$findings/" "$corpus" "tests/fuzz/corpus/$target" \
      >"$log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    echo "$target: ${runs:-?} runs in ${seconds}s, nothing found"
  else
    failed=1
    echo "$target: FINDING (see $log and $findings/)"
    grep -m1 -E 'ERROR|runtime error|fuzz check failed|timeout' "$log" || true
  fi
done
exit "$failed"
