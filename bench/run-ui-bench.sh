#!/bin/sh
# Times Save and Import of a text of the given size in MiB (default 4) on a
# real window: the Windows one under Wine and Xvfb as a Chinese system (code
# page 936), or the Linux one under Qt's offscreen platform, which also times
# one line of 1 MiB and of 4 MiB without a break opportunity. Then each shape
# of text (one line without a break, lines ending in LF, in CR LF, Chinese
# lines) at that size, or at each size in KiB given after it: Import, the
# memory it takes and a key press in the box afterwards, with the box's limit
# lifted, the figures each window's limit is set by.
#
#   bench/run-ui-bench.sh [windows | linux] [MiB [KiB...]]
#
# TXTSEAL_BENCH_SHAPES=lines measures the shapes with line breaks alone,
# =line the one line alone, which grows dear much sooner.
set -e
cd "$(dirname "$0")/.."
target=${1:-windows}
[ $# -eq 0 ] || shift
case "$target" in
  windows)
    cmake --preset windows -DTXTSEAL_BUILD_BENCHMARKS=ON
    cmake --build --preset windows --target txtseal_ui_bench
    LANG=zh_CN.UTF-8 exec scripts/wine-env.sh run wine build/windows/bench/win32/txtseal_ui_bench.exe "${@:-4}"
    ;;
  linux)
    cmake --preset linux -DTXTSEAL_BUILD_BENCHMARKS=ON
    cmake --build --preset linux --target txtseal_qt_ui_bench
    QT_QPA_PLATFORM=offscreen exec build/linux/bench/qt/txtseal_qt_ui_bench "${@:-4}"
    ;;
  *)
    echo "usage: run-ui-bench.sh [windows | linux] [MiB [KiB...]]" >&2
    exit 2
    ;;
esac
