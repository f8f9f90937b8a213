#!/usr/bin/env bash
# Runs one GUI check of the Windows tree in a private copy of the test prefix
# (scripts/wine-in-copy.sh) and on a private Xvfb display, so that the checks can run
# beside each other and beside the other Windows tests: each has its own pointer,
# keyboard focus, windows, settings folder and Wine server. ctest runs it after the
# WinePrefix fixture has prepared the shared prefix; the check starts once Wine's desktop
# knows the display (scripts/wine-screen-ready.sh).
#
#     wine-gui-test.sh <build tree> <command> [arguments...]
#
# The display goes away when the check ends (after the copy's Wine server).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$1
shift
source "$here/xvfb.sh"
trap vy_stop_xvfb EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
vy_start_xvfb
"$here/wine-in-copy.sh" "$build" "$here/wine-screen-ready.sh" "$build" "$@"
