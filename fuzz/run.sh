#!/bin/sh
# Builds the libFuzzer targets with clang, with AddressSanitizer and
# UndefinedBehaviorSanitizer, in build/fuzz, and runs each for the given
# number of seconds (60 by default; fuzz/run.sh 3600 for a long run). Exits
# non-zero when any target finds a fault: its input is kept under
# build/fuzz/findings/<target>/ and replays with
#   build/fuzz/fuzz/<target> build/fuzz/findings/<target>/<file>
# Inputs found to reach new code go to build/fuzz/corpus/<target>/; the
# committed seeds in fuzz/corpus/<target>/ are only read.
set -eu
cd "$(dirname "$0")/.."
seconds=${1:-60}
dir=build/fuzz

cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DTXTSEAL_BUILD_FUZZERS=ON -DTXTSEAL_BUILD_TESTS=OFF -DTXTSEAL_BUILD_BENCHMARKS=OFF
cmake --build "$dir" -j2 --target fuzzers

export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
status=0
for target in $(cat "$dir/fuzz/targets.txt"); do
  corpus="$dir/corpus/$target"
  findings="$dir/findings/$target"
  mkdir -p "$corpus" "$findings"
  seeds=""
  [ -d "fuzz/corpus/$target" ] && seeds="fuzz/corpus/$target"
  echo "== $target: $seconds s"
  # shellcheck disable=SC2086
  if ! "$dir/fuzz/$target" -max_total_time="$seconds" -timeout=30 -print_final_stats=1 \
      -artifact_prefix="$findings/" "$corpus" $seeds; then
    echo "fuzz/run.sh: $target found a fault; its input is in $findings/" >&2
    status=1
  fi
done
exit $status
