# Sourced by the scripts that need an X display for Wine: starts a private Xvfb
# on a free display number and exports DISPLAY. vy_stop_xvfb stops it; when the
# caller has no EXIT trap of its own, vy_start_xvfb sets one that calls it (a
# caller with its own EXIT trap calls vy_stop_xvfb there).
vy_start_xvfb() {
  if ! command -v Xvfb >/dev/null 2>&1; then
    echo "Xvfb is not installed (run scripts/setup.sh)" >&2
    return 1
  fi
  local fifo
  fifo=$(mktemp -u)
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
  VY_XVFB_PID=$!
  if [ -z "$(trap -p EXIT)" ]; then
    trap vy_stop_xvfb EXIT
  fi
  local num
  if ! read -r -t 30 num <"$fifo"; then
    rm -f "$fifo"
    echo "Xvfb did not start" >&2
    return 1
  fi
  rm -f "$fifo"
  export DISPLAY=":$num"
}

vy_stop_xvfb() {
  if [ -n "${VY_XVFB_PID:-}" ]; then
    kill "$VY_XVFB_PID" 2>/dev/null || true
    wait "$VY_XVFB_PID" 2>/dev/null || true
    VY_XVFB_PID=
  fi
}
