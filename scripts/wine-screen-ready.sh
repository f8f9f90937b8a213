#!/usr/bin/env bash
# Runs a command once Wine's desktop in WINEPREFIX knows the X display: the GUI checks
# (scripts/wine-gui-test.sh) start their programs through it. Wine's desktop process takes
# the display's size when it starts; a program that asked for the screen before then laid
# itself out for Wine's default of 1024 x 768 on a 1280 x 1024 display (seen once, under a
# 1-minute load of 115 on 8 processors). VyScreenProbe.exe asks for the desktop, which
# starts that process and waits for it, and prints the screen size Windows then reports;
# it runs until that is the display's size.
#
#     wine-screen-ready.sh <build tree> <command> [arguments...]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$1
shift
probe=$build/VyScreenProbe.exe
if [ ! -f "$probe" ]; then
  echo "wine-screen-ready: $probe is not built" >&2
  exit 1
fi
want=$(xdotool getdisplaygeometry)
# A minute on a quiet machine (a probe takes a few seconds), times the test command's time
# factor (scripts/test.sh).
limit=$(awk -v f="${VY_TEST_TIME_FACTOR:-1}" 'BEGIN { printf "%d", 60 * (f >= 1 ? f : 1) + 0.5 }')
start=$SECONDS
while true; do
  got=$("$here/wine-run.sh" "$probe" 2>/dev/null | tr -d '\r') || got=""
  [ "$got" != "$want" ] || break
  if ((SECONDS - start >= limit)); then
    echo "wine-screen-ready: Wine reports the screen '$got', not the display's '$want', after $limit s" >&2
    exit 1
  fi
  echo "wine-screen-ready: Wine reports the screen '$got', not the display's '$want'; asking again" >&2
  sleep 1
done
exec "$@"
