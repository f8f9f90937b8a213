#!/usr/bin/env bash
# Makes data/ at the repo root when it is missing or older than the generator: builds the
# native generator (tools/datagen), fetches and checks the packaged sources
# (scripts/fetch-sources.sh) and runs the generator. The generator builds into a temporary
# folder, checks every file through the program's readers and only then replaces data/, so
# a failure leaves the previous data/ (or none) and stops with a message naming the file.
#
#     gen-data.sh [datagen|native]
#
# datagen (used by scripts/run.sh): the generator of an optimised tree of its own,
# build/datagen, which builds only the generator and the library sources it links
# (tools/datagen/linked-sources.txt). native (used by the test command): the generator of
# the sanitizer tree, so that the generator itself runs under AddressSanitizer and
# LeakSanitizer. Both write the same data/. Without an
# argument: native once that tree's generator has made data/, else datagen. Each
# tree runs its generator when data/ is missing, or when its generator or the sources
# changed since that generator last ran. With nothing changed it only checks: neither cmake
# nor ninja runs.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/stamps.sh

tree=${1:-}
if [ -z "$tree" ]; then
  # Once the test command has made data/ with the sanitizer tree's generator, that one is
  # kept (normally with nothing to build), so that no second generator is built and data/
  # is not made again (a Windows test runs run.sh while others read data/).
  tree=datagen
  [ ! -f build/native/tools/datagen/data-generated.stamp ] || tree=native
fi
case $tree in
  datagen | native) ;;
  *)
    echo "usage: gen-data.sh [datagen|native]" >&2
    exit 2
    ;;
esac
build=build/$tree

gen=$build/tools/datagen/VyDataGen
# The generator is built again only when a file it is built from changed since it was last
# built (its own sources, the two libraries it links, the build's set-up).
built=$build/tools/datagen/generator-built.stamp
if [ -x "$gen" ] && ! vy_changed_since "$built" CMakeLists.txt CMakePresets.json cmake LibVyBase LibVy3Main \
  tools/datagen >/dev/null; then
  echo "gen-data: the data generator in $build is up to date"
else
  if [ ! -f "$build/CMakeCache.txt" ]; then
    echo "gen-data: configuring $build (cmake --preset $tree)"
    cmake --preset "$tree" >/dev/null
  fi
  echo "gen-data: building the data generator in $build"
  vy_stamp_begin "$built"
  if ! cmake --build "$build" -j "$(nproc)" --target VyDataGen; then
    if [ "$tree" = datagen ]; then
      echo "gen-data: building the generator in $build failed; if its link names an undefined" \
        "symbol of LibVyBase or LibVy3Main, add the source that defines it to" \
        "tools/datagen/linked-sources.txt (that tree compiles only the sources listed there)" >&2
    fi
    exit 1
  fi
  vy_stamp_done "$built"
fi
# The generator's build needs no sources: they are fetched and checked after it (only the
# generator's run reads them).
bash scripts/fetch-sources.sh
flag=data/_veyrane_data_dir.flag
# Holds the checksums of the generator and of its sources when this tree's generator last
# made data/. data/ is made again only when one of them differs: a generator rebuilt to the
# same bytes, or sources fetched again unchanged, leave it.
ran=$build/tools/datagen/data-generated.stamp
pins=tools/datagen/sources.sha256
dataKey() {
  sha256sum "$gen" .cache/datasrc/sources.json "$pins" | cut -d' ' -f1 | tr '\n' ' '
}
if [ -f "$flag" ] && [ -f "$ran" ]; then
  if [ "$ran" -nt "$gen" ] && [ "$ran" -nt .cache/datasrc/sources.json ] && [ "$ran" -nt "$pins" ]; then
    echo "gen-data: data/ is up to date"
    exit 0
  fi
  key=$(dataKey)
  if [ "$key" = "$(cat "$ran")" ]; then
    touch "$ran"
    echo "gen-data: data/ is up to date (generator and sources unchanged)"
    exit 0
  fi
fi
echo "gen-data: generating data/ with $gen (about 10 s)"
start=$(date +%s)
"$gen" .cache/datasrc data
dataKey >"$ran"
echo "gen-data: data/ generated in $(($(date +%s) - start)) s"
# A new data/ has no compiled shaders: put back those of an existing Windows build, as
# that build does after each build step, so its programs keep finding them.
if [ -d build/windows/shaders ]; then
  cmake -DVY_SHADER_DIR="$(pwd)/build/windows/shaders" -DVY_DATA_DIR="$(pwd)/data" -P cmake/VyInstallShaders.cmake
fi
