#!/usr/bin/env bash
# Installs every Debian package that the build, the tests and the program need, then
# fetches the packaged sources, dlib's sources and the test command's mesh readers.
#
#     setup.sh [packages]
#
# packages (used by scripts/run.sh, which fetches the rest beside its build steps): the
# Debian packages only. Idempotent: when everything is present it only checks and returns.
# When nothing it checks changed since its last full check (the installed packages, this
# script and the fetch scripts with their pinned checksums, the fetched files under
# .cache/), it returns at once.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/stamps.sh"
mode=${1:-all}
inputs=(/var/lib/dpkg/status "$root/scripts/setup.sh")
case $mode in
  all)
    inputs+=("$root/scripts/fetch-sources.sh" "$root/scripts/fetch-dlib.sh" "$root/scripts/download-cache.sh"
      "$root/tools/datagen/sources.sha256" "$root/tools/fitquality/photos.sha256"
      "$root/tools/datagen/extract-sources.js" "$root/scripts/readers" "$root/.cache")
    ;;
  packages) ;;
  *)
    echo "usage: setup.sh [packages]" >&2
    exit 2
    ;;
esac
checked="$root/build/setup-checked-$mode.stamp"
if ! vy_changed_since "$checked" "${inputs[@]}" >/dev/null; then
  echo "setup: everything present (nothing changed since the last check)"
  exit 0
fi
# Everything checked: the next run returns at once unless one of the inputs changes.
setupDone() {
  mkdir -p "$root/build"
  touch "$checked"
  exit 0
}

packages=(
  cmake ninja-build g++ make ccache
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 mingw-w64-tools
  wine wine64 xvfb xauth xdotool imagemagick python3
  libeigen3-dev libstb-dev
  googletest libgtest-dev libbenchmark-dev
  libcgal-dev
  libcgal-demo
  libtinyobjloader-dev
  libembree-dev
  libopencv-dev
  clang-14 libfuzzer-14-dev libclang-rt-14-dev clang-format-14
  libceres-dev
  libdlib-dev libdlib-data nodejs
  assimp-utils opencollada-tools
  python3-jsonschema
)

# One query for all of them, no process per package (a query per package took seconds
# on a loaded machine).
declare -A installed=()
while read -r name status; do
  [ "$status" != "install ok installed" ] || installed[$name]=1
done < <(dpkg-query -W -f='${Package} ${Status}\n' "${packages[@]}" 2>/dev/null || true)
missing=()
for p in "${packages[@]}"; do
  [ -n "${installed[$p]:-}" ] || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -q
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
else
  echo "setup: all packages present"
fi

# The data generator fetches its packaged sources with npm, which some Node.js builds
# bundle and Debian ships separately.
if ! command -v npm >/dev/null 2>&1; then
  echo "setup: installing npm"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends npm
fi

[ "$mode" != packages ] || setupDone

# The packaged sources of the data generator (checked against tools/datagen/sources.sha256).
bash "$(dirname "$0")/fetch-sources.sh"

# dlib's sources for the Windows build of the face localisation (the native build uses
# libdlib-dev).
bash "$(dirname "$0")/fetch-dlib.sh"

# three.js (pinned, with the lock file's sha512 integrity checked by npm ci) in a
# git-ignored cache, reinstalled only when the lock file changes.
cache="$root/.cache/readers"
if ! cmp -s "$root/scripts/readers/package-lock.json" "$cache/package-lock.json" || [ ! -d "$cache/node_modules/three" ]; then
  echo "setup: installing the mesh readers (three.js) into .cache/readers"
  rm -rf "$cache"
  mkdir -p "$cache"
  cp "$root/scripts/readers/package.json" "$root/scripts/readers/package-lock.json" "$cache/"
  (cd "$cache" && npm ci --no-audit --no-fund --ignore-scripts)
fi
setupDone
