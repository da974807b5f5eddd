#!/usr/bin/env bash
# The window host on a real (virtual) X server: SIGINT, SIGTERM, SIGHUP and SIGQUIT (one of the
# other signals that would end the process) end promo in order, which dies of the signal; Ctrl+C and Ctrl+Break typed into the window are keys like any other, so
# promo ends on them normally, with status 0.
set -euo pipefail
# shellcheck source=tests/window/lib.sh
source "$(dirname "$0")/window/lib.sh"
start_x
export SDL_AUDIODRIVER=dummy
ulimit -c 0  # SIGQUIT's default action leaves no core file

# Starts promo in its window through a small watcher that keeps how the process ended
# ("-N" for death by signal N, else the exit status) in $work/how.$1; the program's id goes
# to $work/pid.$1. A background job of a script starts with SIGINT and SIGQUIT ignored, which
# promo would keep, so the watcher gives the program the default actions back.
start_promo() {
  python3 - "$work/pid.$1" "$work/how.$1" "$build/promo" 2>"$work/promo.$1.err" <<'PY' &
import signal, subprocess, sys
signal.signal(signal.SIGINT, signal.SIG_DFL)
signal.signal(signal.SIGQUIT, signal.SIG_DFL)
child = subprocess.Popen(sys.argv[3:])
with open(sys.argv[1], "w") as f:
    f.write(str(child.pid))
code = child.wait()
with open(sys.argv[2], "w") as f:
    f.write(str(code))
PY
  started+=($!)
  window=$(find_window promo)
  pid=$(cat "$work/pid.$1")
}

# Waits up to 30 s for the watcher to report and prints how the program ended.
ended() {
  local _
  for _ in $(seq 300); do
    [ -s "$work/how.$1" ] && { cat "$work/how.$1"; return 0; }
    sleep 0.1
  done
  fail "promo did not end ($1)"
}

for signal in INT TERM HUP QUIT; do
  start_promo "$signal"
  number=$(kill -l "$signal")
  # The handler is in place (bit N-1 of the caught-signal mask), so the signal meets promo.
  caught=$(sed -n 's/^SigCgt:\s*//p' "/proc/$pid/status")
  (( (16#$caught >> (number - 1)) & 1 )) || fail "promo does not catch SIG$signal"
  sleep 0.5
  kill -s "$signal" "$pid"
  how=$(ended "$signal")
  [ "$how" = "-$number" ] || fail "after SIG$signal promo ended with $how, not death by signal"
  [ -s "$work/promo.$signal.err" ] && fail "promo wrote to standard error after SIG$signal"
  echo "SIG$signal: promo died of the signal, nothing on standard error"
done

for keys in ctrl+c ctrl+Pause; do
  start_promo "$keys"
  sleep 1
  focus "$window"
  xdotool key "$keys"
  how=$(ended "$keys")
  [ "$how" = "0" ] || fail "$keys typed into the window ended promo with $how, not as a key"
  echo "$keys: a key for promo, which ended normally"
done
echo "PASS: signals end the window host in order; Ctrl+C and Ctrl+Break are keys"
