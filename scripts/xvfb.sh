# Sourced by the scripts that need an X display for Wine: starts a private Xvfb
# on a free display number and exports DISPLAY. The screen is 1280 x 1024 unless
# VY_XVFB_SCREEN gives another width x height (a GUI check of a small screen). vy_stop_xvfb stops it; when the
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
  local screen=${VY_XVFB_SCREEN:-1280x1024}
  if ! [[ "$screen" =~ ^[0-9]+x[0-9]+$ ]]; then
    rm -f "$fifo"
    echo "VY_XVFB_SCREEN must be WIDTHxHEIGHT, not '$screen'" >&2
    return 1
  fi
  Xvfb -displayfd 3 -screen 0 "${screen}x24" -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
  VY_XVFB_PID=$!
  if [ -z "$(trap -p EXIT)" ]; then
    trap vy_stop_xvfb EXIT
  fi
  local num limit
  # Xvfb names its display within a second on a quiet machine (30 s named), times the test
  # command's time factor (scripts/test.sh): it took more than 30 s when some fifty GUI
  # checks and Wine servers started at once on 8 cores.
  limit=$(awk -v f="${VY_TEST_TIME_FACTOR:-1}" 'BEGIN { printf "%d", 30 * (f >= 1 ? f : 1) + 0.5 }')
  if ! read -r -t "$limit" num <"$fifo"; then
    rm -f "$fifo"
    echo "Xvfb did not name its display within $limit s" >&2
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
