#!/usr/bin/env bash
# Runs a Windows executable under Wine with a private prefix, no debug noise and
# no attempt to download Mono or Gecko. Needs an X display (Xvfb in tests) and
# fails loudly without one: a Windows test must never pass by not running.
set -euo pipefail

if ! command -v wine >/dev/null 2>&1; then
  echo "wine-run: wine is not installed (run scripts/setup.sh)" >&2
  exit 127
fi
if [ -z "${DISPLAY:-}" ]; then
  echo "wine-run: no DISPLAY; start Xvfb first (scripts/test.sh does)" >&2
  exit 126
fi

exe=$1
shift
# Without WINEPREFIX, the prefix beside the build tree that holds the executable.
source "$(dirname "$0")/wine-prefix.sh"
export WINEPREFIX
WINEPREFIX=$(vy_prefix_of "$(vy_build_tree_of "$exe")")
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEARCH=win64

vy_prefix_prepare "$WINEPREFIX"

exec wine "$exe" "$@"
