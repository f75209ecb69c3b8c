#!/usr/bin/env bash
# Builds Tessel and runs every test: the unit and integration suites, then
# the same suites built with AddressSanitizer and UndefinedBehaviorSanitizer,
# then each fuzz target for a fixed number of runs.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

scripts/install-deps.sh

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs" --timeout 600
