#!/usr/bin/env bash
# Runs a command with WINEPREFIX set to a private copy of a build tree's prepared test
# prefix (scripts/wine-prefix.sh), so that it has its own Wine server, registry and user
# folders: the Windows tests (scripts/wine-test.sh) and the GUI checks
# (scripts/wine-gui-test.sh) run through it.
#
#     wine-in-copy.sh <build tree> <command> [arguments...]
#
# The copy is a new folder under <build tree>/test-scratch/wine; its Wine server is ended
# and the folder removed when the command ends, and the prefix's set-up step clears any
# that a killed test left behind.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/wine-prefix.sh"
build=$1
shift
mkdir -p "$build/test-scratch/wine"
copy=$(mktemp -d "$(cd "$build/test-scratch/wine" && pwd)/XXXXXX")
finish() {
  WINEPREFIX="$copy/wine" wineserver -k 2>/dev/null || true
  # A check that made a settings folder unwritable (chattr +i) and was stopped before it
  # undid that would otherwise leave a folder that cannot be removed.
  chattr -R -i "$copy/wine/drive_c/users" 2>/dev/null || true
  rm -rf "$copy"
}
trap finish EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
vy_prefix_copy "$(vy_prefix_of "$build")" "$copy/wine"
WINEPREFIX="$copy/wine" "$@"
