#!/bin/sh
# Runs the file tests that need a volume which fills up: a 256 KiB tmpfs,
# mounted in a mount namespace of this script's own (so it disappears with
# it, whatever happens) and seen by Wine on drive Z:. The Wine prefix is one
# of its own too, because its wineserver opens the files and must run inside
# the namespace to see the mount.
#
#   full-volume.sh FILES_TESTS_EXE
#
# Exits 77 (skipped) where mount namespaces or tmpfs are not permitted.
set -eu
exe=$1
here=$(cd "$(dirname "$0")" && pwd)
work=$(cd "$(dirname "$exe")" && pwd)/full-volume

if [ "${TXTSEAL_IN_NAMESPACE:-}" != 1 ]; then
  mkdir -p "$work/mount"
  if ! unshare -m true 2>/dev/null; then
    echo "full-volume: mount namespaces are not permitted here; skipped" >&2
    exit 77
  fi
  TXTSEAL_IN_NAMESPACE=1 exec unshare -m --propagation private "$0" "$@"
fi

if ! mount -t tmpfs -o size=256k txtseal-full "$work/mount" 2>/dev/null; then
  echo "full-volume: mounting a tmpfs is not permitted here; skipped" >&2
  exit 77
fi
export TXTSEAL_WINEPREFIX="$work/wineprefix"
export WINEPREFIX="$TXTSEAL_WINEPREFIX"
export TXTSEAL_FULL_VOLUME="$work/mount"
# A wineserver left from before runs outside this namespace and would not see
# the mount.
wineserver -k 2>/dev/null || true
rc=0
"$here/../../cmake/wine-run.sh" "$exe" --gtest_brief=1 --gtest_filter=FullVolume.* || rc=$?
wineserver -k 2>/dev/null || true
wineserver -w 2>/dev/null || true
exit $rc
