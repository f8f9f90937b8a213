#!/usr/bin/env bash
# Runs one Windows test executable under Wine in a private copy of its build tree's
# prepared test prefix (ctest's emulator for the Windows tree; scripts/wine-in-copy.sh):
# every test has its own Wine server, so a test never waits on the server of another (a
# shared server held short tests for minutes while the photo fits ran), and no test sees
# another's registry or files. Runs on the caller's X display (scripts/test.sh starts one).
#
#     wine-test.sh <executable> [arguments...]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/wine-prefix.sh"
exec "$here/wine-in-copy.sh" "$(vy_build_tree_of "$1")" "$here/wine-run.sh" "$@"
