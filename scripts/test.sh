#!/usr/bin/env bash
# Runs every test: installs what is missing, builds the native tree with
# AddressSanitizer and UBSan (the benchmarks included: built, not run) and runs
# its tests, runs the threaded tests under ThreadSanitizer, runs every fuzz
# target once over its stored seeds and reproducers, builds the Windows tree and
# runs its tests under Wine on a private Xvfb display. Every test has a time limit.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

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
# Seconds one test may take before ctest fails it (a Wine start that never returns).
timeout=600

echo "== native build (AddressSanitizer + UBSan)"
cmake --preset native >/dev/null
# Naming `bench` fails the build loudly if the benchmarks were left out.
cmake --build build/native -j "$jobs" --target all bench
echo "== data directory (fetch packaged sources, generate data/ when missing or stale)"
bash scripts/gen-data.sh
echo "== native tests"
ctest --test-dir build/native --output-on-failure -j "$jobs" --timeout "$timeout"

echo "== threaded tests (ThreadSanitizer): every test named for threads"
cmake --preset tsan >/dev/null
cmake --build build/tsan -j "$jobs"
ctest --test-dir build/tsan --output-on-failure -j "$jobs" --timeout "$timeout"

echo "== fuzz targets (clang, libFuzzer): regression run over seeds and reproducers"
cmake --preset fuzz >/dev/null
cmake --build build/fuzz -j "$jobs"
ctest --test-dir build/fuzz --output-on-failure -j "$jobs" --timeout "$timeout"

echo "== windows build (MinGW-w64)"
cmake --preset windows >/dev/null
cmake --build build/windows -j "$jobs"
echo "== windows tests (Wine)"
vy_start_xvfb
export WINEPREFIX="$winePrefix"
ctest --test-dir build/windows --output-on-failure -j "$jobs" --timeout "$timeout"
echo "== all tests passed"
