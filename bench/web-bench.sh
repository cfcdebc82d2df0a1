#!/bin/sh
# Builds the web page and the native txtseal-cli and prints the page's
# figures beside their goals (bench/web-bench.js says which). RUNS sets how
# many times each short figure is measured (the median is printed).
set -e
cd "$(dirname "$0")/.."
scripts/install-deps.sh web
cmake --preset linux >/dev/null
cmake --build --preset linux --target txtseal-cli
cmake --preset web >/dev/null
cmake --build --preset web --target txtseal_page
NODE_PATH=$(pwd)/build/web/web/npm/node_modules \
TXTSEAL_PAGE=$(pwd)/build/web/txtseal.html \
TXTSEAL_FORM=$(pwd)/build/web/web/form.json \
TXTSEAL_CLI=$(pwd)/build/linux/txtseal-cli \
TXTSEAL_BENCH_RUNS=${RUNS:-5} \
  exec node bench/web-bench.js
