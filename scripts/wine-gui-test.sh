#!/usr/bin/env bash
# Runs one GUI check of the Windows tree in a copy of the test prefix of its own and on a
# private Xvfb display, so that the checks can run beside each other and beside the other
# Windows tests: each has its own pointer, keyboard focus, windows, settings folder and
# Wine server. ctest runs it after the WinePrefix fixture has prepared the shared prefix.
#
#     wine-gui-test.sh <build tree> <check name> <command> [arguments...]
#
# The shared prefix is WINEPREFIX, or the build tree's wineprefix; the copy is
# <build tree>/test-scratch/wine/<check name>. It and the display go away when the check
# ends.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$1
name=$2
shift 2
source "$here/wine-prefix.sh"
shared=$(vy_prefix_of "$build")
mkdir -p "$build/test-scratch/wine"
prefix=$(cd "$build/test-scratch/wine" && pwd)/$name
vy_prefix_copy "$shared" "$prefix"

source "$here/xvfb.sh"
finish() {
  WINEPREFIX="$prefix" wineserver -k 2>/dev/null || true
  vy_stop_xvfb
  rm -rf "$prefix"
}
trap finish EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
vy_start_xvfb
export WINEPREFIX="$prefix"
"$@"
