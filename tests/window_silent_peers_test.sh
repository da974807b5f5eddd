#!/usr/bin/env bash
# Peers that accept the connection and never answer. A display: a stop signal ends the program
# within a second with 128+N, and without one it gives up after 5 s with one line and status 2,
# without running the exit handlers (the probe's thread may still be inside the X library).
# A sound server at the first beep: a stop signal ends the program within a second, and without
# one the game goes on after 2 s with one line, the beep silent.
set -euo pipefail
# shellcheck source=tests/window/lib.sh
source "$(dirname "$0")/window/lib.sh"

# The silent server: listens on the TCP port of a free display number (6000 + N), accepts and
# keeps every connection, and never sends a byte. It prints N once it listens, and a line to
# $work/accepted for every connection.
python3 - "$work/accepted" >"$work/number" <<'EOF' &
import random, socket, sys
server = socket.socket()
for number in random.sample(range(100, 900), 800):
    try:
        server.bind(("127.0.0.1", 6000 + number))
        break
    except OSError:
        continue
server.listen(16)
print(number, flush=True)
kept = []
while True:
    kept.append(server.accept()[0])
    with open(sys.argv[1], "a") as accepted:
        print(len(kept), file=accepted)
EOF
started+=($!)
for _ in $(seq 50); do
  [ -s "$work/number" ] && break
  sleep 0.1
done
[ -s "$work/number" ] || fail "the silent server did not start"
port=$((6000 + $(cat "$work/number")))
DISPLAY="localhost:$(cat "$work/number")"
export DISPLAY
unset WAYLAND_DISPLAY SDL_VIDEODRIVER
export SDL_AUDIODRIVER=dummy

# Seconds since the epoch, to the millisecond.
now() { date +%s.%N; }
elapsed() { python3 -c "import sys; print(round(float(sys.argv[2]) - float(sys.argv[1]), 2))" "$@"; }

# ---- a stop signal while the program waits for the display ----
connections=0
for case in "hunchlot TERM 143" "hunchlot INT 130" "hunchlot HUP 129" "promo TERM 143"; do
  read -r program signal expected <<<"$case"
  # A background job of a script starts with SIGINT ignored, which the program would keep:
  # the default action is given back on the way, the same process going on as the program.
  python3 -c 'import os, signal, sys
signal.signal(signal.SIGINT, signal.SIG_DFL)
os.execv(sys.argv[1], sys.argv[1:])' "$build/$program" --mute >"$work/out" 2>"$work/program.err" &
  pid=$!
  started+=("$pid")
  # Signalled once it waits for the display's answer.
  for _ in $(seq 100); do
    [ "$(wc -l 2>/dev/null <"$work/accepted" || echo 0)" -gt "$connections" ] && break
    sleep 0.1
  done
  connections=$((connections + 1))
  kill -0 "$pid" 2>/dev/null || fail "$program ended before the signal"
  kill -"$signal" "$pid"
  for _ in $(seq 10); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$pid" 2>/dev/null && fail "$program still waits for the display 1 s after SIG$signal"
  status=0
  wait "$pid" || status=$?
  [ "$status" = "$expected" ] || fail "$program after SIG$signal: exit status $status, not $expected"
  echo "ok: SIG$signal ends $program while it waits for the display"
done

# ---- no answer at all ----
# An exit handler that leaves a mark shows whether the process ran them.
cat >"$work/mark.c" <<'EOF'
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>
static void mark(void) {
  const char* path = getenv("EXIT_HANDLERS_MARK");
  if (path) close(open(path, O_WRONLY | O_CREAT, 0644));
}
__attribute__((constructor)) static void start(void) { atexit(mark); }
EOF
cc -shared -fPIC -o "$work/mark.so" "$work/mark.c" || fail "cannot build the exit handler mark"
start=$(now)
status=0
timeout -s KILL 20 env EXIT_HANDLERS_MARK="$work/exit-handlers-ran" LD_PRELOAD="$work/mark.so" \
  ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0" \
  "$build/hunchlot" --mute >"$work/out" 2>"$work/program.err" || status=$?
took=$(elapsed "$start" "$(now)")
[ "$status" = 2 ] || fail "a silent display: exit status $status, not 2 (after $took s)"
python3 -c "import sys; sys.exit(not 4.5 <= float(sys.argv[1]) <= 8)" "$took" ||
  fail "a silent display: given up after $took s, not about 5 s"
[ "$(wc -l <"$work/program.err")" = 1 ] || fail "a silent display: not one line of message"
grep -q "DISPLAY=$DISPLAY) did not answer within 5 s" "$work/program.err" ||
  fail "a silent display: the message does not name the display and the time"
[ -s "$work/out" ] && fail "a silent display: output on standard output"
[ -e "$work/exit-handlers-ran" ] && fail "a silent display: the exit handlers ran"
echo "ok: a silent display is given up after $took s with one line and status 2"

# ---- a silent sound server at the first beep ----
start_x
export SDL_AUDIODRIVER=pulseaudio PULSE_SERVER="tcp:127.0.0.1:$port"
# Starts hunchlot and wins the first game (the number is 97), which beeps.
beep() {
  "$build/hunchlot" --scale 1 --square-pixels >/dev/null 2>"$work/program.err" &
  pid=$!
  started+=("$pid")
  window=$(find_window hunchlot)
  until_title "$window" 1
  focus "$window"
  xdotool key --delay 60 x 9 7 Return
  sleep 0.5
}
beep
if grep -q "no audio device" "$work/program.err"; then
  echo "SKIP: no PulseAudio support in SDL here: the silent sound server is not tried"
else
  kill -TERM "$pid"
  for _ in $(seq 10); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$pid" 2>/dev/null && fail "hunchlot still waits for the sound server 1 s after SIGTERM"
  status=0
  wait "$pid" || status=$?
  [ "$status" = 143 ] || fail "SIGTERM while the sound server is silent: exit status $status"
  echo "ok: SIGTERM ends hunchlot while it waits for the sound server"

  beep
  for _ in $(seq 50); do
    [ -s "$work/program.err" ] && break
    sleep 0.1
  done
  kill -0 "$pid" 2>/dev/null || fail "hunchlot ended after a silent sound server"
  [ "$(cat "$work/program.err")" = "hunchlot: the sound server did not answer; the beep is silent" ] ||
    fail "a silent sound server: not the one line saying so"
  python3 "$tool" close "$window"
  wait_exit "$pid" 5
  [ "$status" = 0 ] || fail "closed after a silent sound server: exit status $status, not 0"
  echo "ok: a silent sound server is given up with one line, and the game goes on"
fi

echo "PASS: silent peers"
