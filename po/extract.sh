#!/bin/sh
# Writes the messages of txtseal-cli's sources (cli/*.cpp: tr() and
# trCount()) as a gettext template.
#
#   po/extract.sh OUT.pot
set -eu
out=$(realpath "$1")
cd "$(dirname "$0")/../cli"
version=$(sed -n 's/^project(txtseal VERSION \([0-9.]*\).*/\1/p' ../CMakeLists.txt)
xgettext --language=C++ --from-code=UTF-8 --keyword= --keyword=tr --keyword=trCount:1,2 \
  --package-name=txtseal-cli --package-version="$version" --no-location --sort-output --output="$out" ./*.cpp
