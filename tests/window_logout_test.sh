#!/usr/bin/env bash
# A logout: the X server goes away while the program gets SIGTERM. Full screen and windowed,
# promo and hunchlot, with the server killed just before, with or just after the signal, the
# program must be gone within a second each time, with status 143 or 4 (the display lost
# first), and not left behind spinning on the dead connection.
set -euo pipefail
# shellcheck source=tests/window/lib.sh
source "$(dirname "$0")/window/lib.sh"
export SDL_AUDIODRIVER=dummy

# Starts a private X server for one round; its pid is in $xvfb.
round_x() {
  : >"$work/display"
  Xvfb -displayfd 3 -noreset -nolisten tcp -screen 0 1024x768x24 3>"$work/display" \
    2>"$work/xvfb.log" &
  xvfb=$!
  started+=("$xvfb")
  local _
  for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    sleep 0.1
  done
  [ -s "$work/display" ] || fail "Xvfb did not start"
  DISPLAY=":$(head -1 "$work/display")"
  export DISPLAY
  unset WAYLAND_DISPLAY
  export SDL_VIDEODRIVER=x11
}

# program | options | order of the two kills (server first, signal first, both at once)
cases=(
  "promo|--fullscreen|server"
  "promo|--fullscreen|signal"
  "promo|--fullscreen|both"
  "promo|--fullscreen|stopped"
  "hunchlot|--fullscreen|server"
  "hunchlot|--fullscreen|signal"
  "hunchlot|--fullscreen|stopped"
  "promo|--scale 1|server"
  "promo|--scale 1|stopped"
  "hunchlot|--scale 1|signal"
  "hunchlot|--scale 1|stopped"
)
for c in "${cases[@]}"; do
  IFS='|' read -r program options order <<<"$c"
  round_x
  # shellcheck disable=SC2086
  "$build/$program" $options >/dev/null 2>"$work/$program.err" &
  pid=$!
  started+=("$pid")
  find_window "$program" >/dev/null
  sleep 0.3
  # Either may already be gone when the other's end reached it first.
  case $order in
    server) kill -TERM "$xvfb"; kill -TERM "$pid" 2>/dev/null || true ;;
    signal) kill -TERM "$pid"; kill -TERM "$xvfb" 2>/dev/null || true ;;
    both) { kill -TERM "$xvfb" 2>/dev/null || true; } & kill -TERM "$pid" 2>/dev/null || true; wait $! ;;
    # The server stops answering first, and ends while the program takes its window down.
    stopped)
      kill -STOP "$xvfb"; kill -TERM "$pid"; sleep 0.3
      kill -TERM "$xvfb" 2>/dev/null || true; kill -CONT "$xvfb" 2>/dev/null || true ;;
  esac
  for _ in $(seq 10); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$pid" 2>/dev/null; then
    cpu=$(awk '{print $14 + $15}' /proc/"$pid"/stat 2>/dev/null || echo '?')
    fail "$program $options ($order first): still running 1 s after SIGTERM and the server's end ($cpu ticks of CPU used)"
  fi
  status=0
  wait "$pid" || status=$?
  [ "$status" = 143 ] || [ "$status" = 4 ] ||
    fail "$program $options ($order first): exit status $status, not 143 or 4"
  wait "$xvfb" 2>/dev/null || true
  echo "ok: $program $options, $order first: ended with status $status"
done

echo "PASS: a logout ends the program at once"
