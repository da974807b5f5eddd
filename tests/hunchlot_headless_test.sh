#!/usr/bin/env bash
# The guessing game as a user runs it, headless: whole runs through the real executable.
set -euo pipefail
# shellcheck source=tests/support/testlib.sh
source "$(dirname "$0")/support/testlib.sh"
program="$build/hunchlot"
# expect FILE TEXT: the dump holds TEXT (a fixed string) somewhere.
expect() {
  grep -qF -- "$2" "$1" || fail "$1 lacks: $2"
}

# The title is drawn over 10 ticks; a key that arrives by then is its quit poll's, so each
# script waits for it before the key that leaves the "$" frame.
# Two games and the end: each secret number guessed at once, the shower cut short, space bar.
"$program" --headless --keys '{wait 10}k97{Enter}Y{Enter}21{Enter}N{Enter}X ' --dump "$work/end.json" \
  --png "$work/end.png" || fail "full run exited with $?"
expect "$work/end.json" '"stop": "ended"'
expect "$work/end.json" '"exitStatus": 0'
expect "$work/end.json" '"mode": 0'
expect "$work/end.json" '"beeps": 2'

# The same keys without the space bar: the run waits on the final screen.
"$program" --headless --keys '{wait 10}k97{Enter}Y{Enter}21{Enter}N{Enter}X' --dump "$work/final.json" \
  --png "$work/final.png"
expect "$work/final.json" '"stop": "keys"'
expect "$work/final.json" '"mode": 12'
expect "$work/final.json" '"    YOU HAVE CHOSEN TO CANCEL THE GAME -ON THE WIN SIDE. '
expect "$work/final.json" '"    YOUR FINAL SCORES ARE- 2 '
expect "$work/final.json" '"    I WOULD RATHER OWE YOU THAN BEAT YOU OUT OF IT. '
expect "$work/final.json" '"PRESS SPACEBAR TO END '
expect "$work/final.json" '"palette": [1,'

# A guess far beyond the integer range is an ordinary entry with its hint.
"$program" --headless --keys '{wait 10}k99999{Enter}-99999{Enter}' --dump "$work/range.json"
expect "$work/range.json" '"stop": "keys"'
expect "$work/range.json" '"error": null'
expect "$work/range.json" '"Guess lower. '
expect "$work/range.json" '"Guess higher. '
expect "$work/range.json" '"TRIES = 3 '

# The title's quit key: a "Q" that arrives while the title is drawn (ticks 1 to 10) skips the
# games; one that arrives later only leaves the "$" frame, as any key does; so does a "q".
for keys in 'Q' '{wait 9}Q'; do
  "$program" --headless --keys "$keys" --dump "$work/quit.json"
  expect "$work/quit.json" '"mode": 12'
  expect "$work/quit.json" '"    YOUR FINAL SCORES ARE- 0 '
done
for keys in '{wait 10}Q' 'q{wait 20}Q'; do
  "$program" --headless --keys "$keys" --dump "$work/play.json"
  expect "$work/play.json" '"mode": 0'
  expect "$work/play.json" '"TRIES = 1 '
done

# The same arguments give the same outputs, byte for byte.
"$program" --headless --keys '{wait 10}k97{Enter}Y{Enter}21{Enter}N{Enter}X' --dump "$work/again.json" \
  --png "$work/again.png"
cmp -s "$work/final.json" "$work/again.json" || fail "dumps differ between identical runs"
cmp -s "$work/final.png" "$work/again.png" || fail "pictures differ between identical runs"

echo "hunchlot headless runs passed"
