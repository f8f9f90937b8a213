#!/usr/bin/env bash
# Runs one Windows test executable under Wine in a private copy of its build tree's
# prepared test prefix (ctest's emulator for the Windows tree): every test has its own
# Wine server, so a test never waits on the server of another (a shared server held
# short tests for minutes while the photo fits ran), and no test sees another's
# registry or files. Runs on the caller's X display (scripts/test.sh starts one).
#
#     wine-test.sh <executable> [arguments...]
#
# The copy is a new folder under <build tree>/test-scratch/wine; it goes away when the
# test ends, and the prefix's set-up step clears the folder of any a killed test left.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/wine-prefix.sh"
exe=$1
shift
build=$(vy_build_tree_of "$exe")
shared=$(vy_prefix_of "$build")
mkdir -p "$build/test-scratch/wine"
prefix=$(mktemp -d "$build/test-scratch/wine/test-XXXXXX")
finish() {
  WINEPREFIX="$prefix/wine" wineserver -k 2>/dev/null || true
  rm -rf "$prefix"
}
trap finish EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
vy_prefix_copy "$shared" "$prefix/wine"
WINEPREFIX="$prefix/wine" "$here/wine-run.sh" "$exe" "$@"
