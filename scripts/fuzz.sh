#!/usr/bin/env bash
# Fuzzes one target for a chosen time:
#   scripts/fuzz.sh <target> <seconds> [libFuzzer options...]
# <target> is a fuzz source's name with or without its prefix (VyFuzzObj or Obj).
# Builds the target with the fuzz preset (clang, libFuzzer, ASan, UBSan), then
# fuzzes from the stored seeds and reproducers. New inputs go to a working corpus in
# build/fuzz/work/<Thing> (kept between runs, never into the stored corpus); a failing
# input is written to build/fuzz/artifacts/<Thing>/ and printed. Keep a mended
# failure as a reproducer in <Lib>/fuzz/repro/<Thing>/ so the test command runs it.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

if [ $# -lt 2 ]; then
  echo "usage: scripts/fuzz.sh <target> <seconds> [libFuzzer options...]" >&2
  echo "targets:" >&2
  for f in Lib*/fuzz/VyFuzz*.cpp; do echo "  $(basename "$f" .cpp)" >&2; done
  exit 2
fi
thing=${1#VyFuzz}
seconds=$2
shift 2
target=VyFuzz$thing

src=$(ls Lib*/fuzz/"$target".cpp 2>/dev/null | head -n 1 || true)
if [ -z "$src" ]; then
  echo "fuzz: no fuzz source $target.cpp in any Lib*/fuzz/ folder" >&2
  exit 2
fi
lib=${src%%/*}

cmake --preset fuzz >/dev/null
cmake --build build/fuzz -j "${VY_JOBS:-3}" --target "$target"

work=$root/build/fuzz/work/$thing
artifacts=$root/build/fuzz/artifacts/$thing
mkdir -p "$work" "$artifacts"
inputs=("$work" "$lib/fuzz/corpus/$thing")
[ -d "$lib/fuzz/repro/$thing" ] && inputs+=("$lib/fuzz/repro/$thing")
dict=()
[ -f "$lib/fuzz/$target.dict" ] && dict=(-dict="$lib/fuzz/$target.dict")

export VY_NO_ERROR_REPORTS=1
set +e
"build/fuzz/$target" -max_total_time="$seconds" -timeout=30 -print_final_stats=1 \
  -artifact_prefix="$artifacts/" "${dict[@]}" "$@" "${inputs[@]}"
status=$?
set -e
if [ $status -ne 0 ]; then
  echo "fuzz: $target found a failure; the input is in $artifacts/" >&2
fi
exit $status
