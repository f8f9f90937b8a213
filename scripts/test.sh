#!/usr/bin/env bash
# Runs every test: installs what is missing, builds the native tree with
# AddressSanitizer and UBSan (the benchmarks included: built, not run) and runs
# its tests, runs the threaded tests under ThreadSanitizer, runs every fuzz
# target once over its stored seeds and reproducers, builds the Windows tree and
# runs its tests under Wine on a private Xvfb display. Every test has a time limit, and every
# wait of the GUI checks too, scaled by the machine's load (see timeFactor below).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

# Wall time of each stage, printed as it ends and again in a table at the end.
testStart=$(date +%s)
stageName=""
stageStart=$testStart
stageTimes=()
stage() {
  local now
  now=$(date +%s)
  if [ -n "$stageName" ]; then
    stageTimes+=("$(printf '%6d s  %s' $((now - stageStart)) "$stageName")")
    echo "-- $stageName: $((now - stageStart)) s"
  fi
  stageName="$1"
  stageStart=$now
  [ -z "$1" ] || echo "== $1"
}
printTimes() {
  stage ""
  echo "== stage times"
  printf '%s\n' "${stageTimes[@]}"
  echo "$(printf '%6d s' $(( $(date +%s) - testStart )))  total"
}

# Free disk space in MB of the file system that holds a folder (or its nearest parent).
freeMb() {
  local dir=$1
  while [ ! -d "$dir" ]; do dir=$(dirname "$dir"); done
  df -Pm "$dir" | awk 'NR == 2 { print $4 }'
}
# A run from a fresh clone writes 3.5 GB of build trees and data here, and up to 0.5 GB
# more for a while (the Windows tests' prefix copies and screenshots) and 0.1 GB into an
# empty compiler cache: with less free, it would stop in the middle with "No space left
# on device", so it stops now and says why.
needMb=5000
ccacheDir=${CCACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/ccache}
freeHere=$(freeMb "$root")
echo "== free disk: $freeHere MB here, $(freeMb "$ccacheDir") MB for the compiler cache"
if [ "$freeHere" -lt "$needMb" ]; then
  echo "test.sh: $freeHere MB free on the disk of $root; a run needs about $needMb MB" >&2
  exit 1
fi

stage "set-up (packages, packaged sources)"
bash scripts/setup.sh

# Whatever the outcome, nothing is left running: the Wine processes of the test prefix
# (the shader step and the Windows tests start them) and the private Xvfb display.
source scripts/xvfb.sh
winePrefix="$root/build/windows/wineprefix"
cleanup() {
  if [ -d "$winePrefix" ]; then
    WINEPREFIX="$winePrefix" wineserver -k 2>/dev/null || true
  fi
  vy_stop_xvfb
}
trap cleanup EXIT
# An interrupted run exits through the EXIT trap too.
trap 'exit 130' INT
trap 'exit 143' TERM

jobs=$(nproc)
# Error reporting stays off in every test environment.
export VY_NO_ERROR_REPORTS=1
# LeakSanitizer is on: a leak fails the native tests, the data generator and the fuzz run.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:strict_string_checks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}
# Time limits. Each test names the seconds its run takes on a quiet machine of two
# processors, by its kind (cmake/VyTestLimits.cmake: a unit suite 300, a whole photo fit
# 900, a GUI check 600, a fuzz target 60), and each wait of the GUI checks names the
# seconds its step takes there (scripts/vygui.py). Both are multiplied by
# VY_TEST_TIME_FACTOR, which each test stage sets as it starts from the machine's load:
# 1 plus the 1-minute load average per processor (0.1 steps, rounded up), so that on a
# machine whose every core already runs two other processes a step may take three times its
# named time, and a test that hangs still fails within minutes. The GUI checks raise their
# factor when the load grows during the stage. A VY_TEST_TIME_FACTOR given to this script
# (a number of at least 1) is kept for every stage instead.
givenFactor=${VY_TEST_TIME_FACTOR:-}
timeFactor() {
  if [ -n "$givenFactor" ]; then
    VY_TEST_TIME_FACTOR=$givenFactor
  else
    VY_TEST_TIME_FACTOR=$(awk -v n="$jobs" '{ f = 1 + $1 / n; t = int(f * 10); if (t < f * 10) t++; printf "%d.%d", t / 10, t % 10 }' /proc/loadavg)
  fi
  export VY_TEST_TIME_FACTOR
  echo "== time factor $VY_TEST_TIME_FACTOR (load $(cut -d' ' -f1 /proc/loadavg) on $jobs processors)"
}

stage "formatting (clang-format 14 over every C++ source)"
# The style of .clang-format stays applied: a file that clang-format would change fails.
git ls-files -z '*.cpp' '*.hpp' '*.h' | xargs -0 clang-format-14 --dry-run -Werror

stage "native build (AddressSanitizer + UBSan)"
cmake --preset native >/dev/null
# Naming `bench` fails the build loudly if the benchmarks were left out.
cmake --build build/native -j "$jobs" --target all bench
stage "data directory (generate data/ when missing or stale)"
# The generator of the sanitizer tree just built, so that it runs under the sanitizers.
bash scripts/gen-data.sh native
stage "native tests"
timeFactor
ctest --test-dir build/native --output-on-failure -j "$jobs"

stage "threaded build (ThreadSanitizer): every test listed as threaded"
cmake --preset tsan >/dev/null
cmake --build build/tsan -j "$jobs"
stage "threaded tests (ThreadSanitizer)"
timeFactor
ctest --test-dir build/tsan --output-on-failure -j "$jobs"

stage "fuzz build (clang, libFuzzer)"
cmake --preset fuzz >/dev/null
cmake --build build/fuzz -j "$jobs"
stage "fuzz regression run over seeds and reproducers"
timeFactor
ctest --test-dir build/fuzz --output-on-failure -j "$jobs"

stage "windows build (MinGW-w64)"
cmake --preset windows >/dev/null
cmake --build build/windows -j "$jobs"
stage "windows tests (Wine)"
timeFactor
vy_start_xvfb
export WINEPREFIX="$winePrefix"
# Twice as many tests as processors: the GUI checks spend most of their time waiting for
# the program they drive (each has its own prefix copy and display).
ctest --test-dir build/windows --output-on-failure -j $((jobs * 2))
printTimes
echo "== disk: $(du -sm "$root/build" "$root/data" 2>/dev/null | awk '{ t += $1 } END { print t }') MB of build trees and data, $(freeMb "$root") MB free"
command -v ccache >/dev/null && ccache --show-stats 2>/dev/null | grep -iE "hits|misses" | head -4 || true
echo "== all tests passed"
