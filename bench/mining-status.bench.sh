#!/bin/sh
# Builds and runs the mining_status benchmark (see mining-status.bench.cpp).
set -e
cd "$(dirname "$0")/.."
cmake --build "${BUILD:-build}" --target mining_status_bench -j2 >/dev/null
"./${BUILD:-build}/mining_status_bench"
