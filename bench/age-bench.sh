#!/bin/sh
# Builds the native release tree and compares the age format with Debian's
# age command (bench/age-bench.py says how). BUILD_DIR picks another build
# tree than build/linux.
set -e
cd "$(dirname "$0")/.."
dir=${BUILD_DIR:-build/linux}
cmake --preset linux -B "$dir" -DTXTSEAL_BUILD_BENCHMARKS=ON
cmake --build "$dir" -j2 --target txtseal_age_bench
exec python3 bench/age-bench.py "$dir/bench/txtseal_age_bench"
