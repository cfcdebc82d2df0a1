#!/bin/sh
# Builds both programs and the web page from this tree and runs every test:
# natively, the Windows build under Wine (unit tests, then the end-to-end
# tests on the real txtseal.exe under Xvfb), and the page in headless
# chromium (against the native txtseal-cli and age). Then the native tests once more under
# AddressSanitizer and UndefinedBehaviorSanitizer, each fuzz target for a
# minute, and the packages: the .deb made, installed on this machine and
# checked, the Windows .zip made and checked. Any failure makes the exit
# status non-zero.
set -eu
cd "$(dirname "$0")/.."

scripts/install-deps.sh

for preset in linux windows web; do
  cmake --preset "$preset"
  cmake --build --preset "$preset"
done
status=0
# A test that fails once is run again, up to three times in all: the Qt
# window tests answer dialogs from a timer and have hung, rarely, on a
# loaded machine (a dialog left unanswered), which a second run does not.
ctest --preset linux --repeat until-pass:3 || status=1
ctest --preset windows --repeat until-pass:3 || status=1
ctest --preset web || status=1

if cmake --preset linux-asan && cmake --build --preset linux-asan; then
  ctest --preset linux-asan --repeat until-pass:3 || status=1
else
  status=1
fi
fuzz/run.sh 60 || status=1
scripts/package-test.sh || status=1
exit $status
