#!/bin/sh
# Builds the program and makes the package a user installs:
#
#   scripts/package.sh [linux | windows] [build dir]
#
# linux (the default): build/linux/txtseal_<version>_<arch>.deb, installed with
#   sudo apt-get install ./build/linux/txtseal_*.deb
# windows: build/windows/txtseal-<version>-windows-x64.zip, the download for
#   Windows: txtseal.exe with its guide and licenses.
#
# Both carry the web page, build/web/txtseal.html, which this builds first.
# The build dir defaults to the preset's own.
set -eu
cd "$(dirname "$0")/.."

preset=${1:-linux}
case "$preset" in
  linux)
    scripts/install-deps.sh linux
    targets="txtseal txtseal_icons txtseal_docs"
    package="txtseal_*.deb" ;;
  windows)
    scripts/install-deps.sh
    targets="txtseal"
    package="txtseal-*-windows-x64.zip" ;;
  *) echo "usage: package.sh [linux | windows] [build dir]" >&2; exit 2 ;;
esac
dir=${2:-build/$preset}

scripts/install-deps.sh web
cmake --preset web
cmake --build --preset web --target txtseal_page

cmake --preset "$preset" -B "$dir"
# shellcheck disable=SC2086
cmake --build "$dir" -j2 --target $targets
# Only this package in the folder, so that a pattern such as txtseal_*.deb
# names it alone.
# shellcheck disable=SC2086
(cd "$dir" && rm -f $package)
# The guide's Chinese file name goes into the .zip, marked as UTF-8, only when
# CPack runs in a UTF-8 locale.
(cd "$dir" && LC_ALL=C.UTF-8 cpack)
