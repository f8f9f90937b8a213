# Sourced by the scripts that need an X display for Wine: starts a private Xvfb
# on a free display number, exports DISPLAY and stops the server on exit.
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
  local num
  if ! read -r -t 30 num <"$fifo"; then
    rm -f "$fifo"
    echo "Xvfb did not start" >&2
    return 1
  fi
  rm -f "$fifo"
  export DISPLAY=":$num"
  trap 'kill $VY_XVFB_PID 2>/dev/null || true' EXIT
}
