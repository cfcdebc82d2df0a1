#!/bin/sh
# Every message of txtseal-cli's sources has its translation: each .po of
# po/ holds every message that the sources hold now, well-formed (msgfmt
# --check: the same values filled in, in Chinese as in English), with none
# untranslated or fuzzy.
#
#   catalog_test.sh WORK_DIR
set -eu
po=$(cd "$(dirname "$0")/../../po" && pwd)
mkdir -p "$1"
"$po/extract.sh" "$1/sources.pot"
status=0
for translation in "$po"/*.po; do
  msgcmp "$translation" "$1/sources.pot" || status=1
  said=$(msgfmt --check --statistics --output-file=/dev/null "$translation" 2>&1) || { echo "$said" >&2; status=1; }
  case "$said" in
    *untranslated* | *fuzzy*) echo "$translation: $said" >&2; status=1 ;;
  esac
  echo "$translation: $said"
done
exit $status
