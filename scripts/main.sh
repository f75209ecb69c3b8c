#!/usr/bin/env bash
# Builds Tessel and runs the main job: a whole client session.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)" --target tessel_demo
./build/tools/demo/tessel_demo "${1:-$(mktemp -d)/cities.tdb}"
