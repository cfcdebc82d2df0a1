#!/bin/sh
# Installs the Debian packages that building and testing need, if any is missing.
#
#   scripts/install-deps.sh [linux | web | all]
#
# linux: what the native Linux program and its tests need (Qt 6, OpenSSL,
# libgcrypt, GoogleTest, Google Benchmark; zlib, age and Python for the age
# format's tests and the icon; dpkg-dev and file for its .deb; time and xxd
# for bench/cli-bench.sh; gettext for txtseal-cli's translations; locales,
# whose sources the tests compile the locales they run txtseal-cli in from; a
# D-Bus session, the AT-SPI bus and pyatspi for reading the window's
# accessible tree as a screen reader does). web: what the web page and its
# tests need (emscripten, chromium, and node with npm where the machine has
# none), without the packages they only recommend. all (the default) adds to
# linux the web page, and the Windows build and its tests: the MinGW-w64 cross compiler
# with static libgcrypt and zlib, Wine, Xvfb and the X tools that look at its
# windows, CJK fonts, Xlib's headers for the end-to-end tests'
# drop helper; clang
# with libFuzzer and its sanitizer runtimes for fuzz/run.sh; and the desktop's
# validators, unzip, and glib's gio with its Python binding (the desktop's
# choice of an application for a file) for scripts/package-test.sh.
set -eu

linux="cmake make g++ pkg-config libssl-dev googletest libgtest-dev libbenchmark-dev
  qt6-base-dev qt6-qpa-plugins qt6-translations-l10n fonts-wqy-microhei libgcrypt20-dev zlib1g-dev age python3
  dpkg-dev file time xxd gettext locales dbus-daemon at-spi2-core python3-pyatspi"
windows="g++-mingw-w64-x86-64-posix wine wine64 xvfb xauth x11-utils imagemagick libx11-dev
  libgcrypt-mingw-w64-dev libgpg-error-mingw-w64-dev libz-mingw-w64-dev"
fuzz="clang libclang-rt-14-dev libfuzzer-14-dev"
packaging="desktop-file-utils appstream unzip libglib2.0-bin python3-gi"

web="emscripten chromium"
# A node and npm of the machine's own (not Debian's) are fine.
command -v node >/dev/null 2>&1 || web="$web nodejs"
command -v npm >/dev/null 2>&1 || web="$web npm"

case "${1:-all}" in
  linux) packages=$linux; lean="" ;;
  web) packages=""; lean=$web ;;
  all) packages="$linux $windows $fuzz $packaging"; lean=$web ;;
  *) echo "usage: install-deps.sh [linux | web | all]" >&2; exit 2 ;;
esac

# The packages of a list that are not installed.
missing_of() {
  for p in $1; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || printf ' %s' "$p"
  done
}
missing=$(missing_of "$packages")
missing_lean=$(missing_of "$lean")
[ -z "$missing$missing_lean" ] && exit 0

echo "Installing:$missing$missing_lean"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
$sudo apt-get update -q
# shellcheck disable=SC2086
[ -z "$missing" ] || DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q $missing
# emscripten and chromium recommend some 80 packages that neither needs here.
# shellcheck disable=SC2086
[ -z "$missing_lean" ] || DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends $missing_lean
