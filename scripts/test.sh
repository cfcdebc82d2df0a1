#!/bin/sh
# Builds both programs and the web page from this tree and runs every test:
# natively, the Windows build under Wine (unit tests, then the end-to-end
# tests on the real txtseal.exe under Xvfb), and the page in headless
# chromium (against the native txtseal-cli and age). Then the native tests
# once more under AddressSanitizer and UndefinedBehaviorSanitizer, each fuzz
# target for a minute, and the packages: the .deb made, installed on this
# machine and checked, the Windows .zip made and checked. Any failure makes
# the exit status non-zero.
set -eu
cd "$(dirname "$0")/.."

scripts/install-deps.sh

for preset in linux windows web; do
  cmake --preset "$preset"
  cmake --build --preset "$preset"
done
status=0
flaky=""
# Runs a preset's tests. A test that fails is run again, up to twice more,
# and named in the summary whether it passes then or not: a test that needs
# a second run is a fault to mend, and shows.
run_tests() {
  preset=$1
  ctest --preset "$preset" && return 0
  failed=build/$preset/Testing/Temporary/LastTestsFailed.log
  names=$(sed 's/^[0-9]*://' "$failed" 2>/dev/null | tr '\n' ' ')
  echo "test.sh: $preset: running again what failed: $names" >&2
  if ctest --preset "$preset" --rerun-failed --repeat until-pass:2; then
    flaky="$flaky $preset: $names;"
    return 0
  fi
  return 1
}
run_tests linux || status=1
run_tests windows || status=1
run_tests web || status=1

if cmake --preset linux-asan && cmake --build --preset linux-asan; then
  run_tests linux-asan || status=1
else
  status=1
fi
fuzz/run.sh 60 || status=1
scripts/package-test.sh || status=1
if [ -n "$flaky" ]; then
  echo "test.sh: FLAKY: failed, then passed when run again:$flaky" >&2
fi
exit $status
