#!/usr/bin/env bash
# Kills writers (in-process engine writers, `tessel append`, `tessel import`,
# `tessel pack`) with SIGKILL at random moments, round after round, then
# checks the file: `tessel check --repair` then `tessel check` clean, whole
# records only, every confirmed record present, a killed pack leaving the old
# or the packed file. Prints the figures.
#
#   scripts/crash-kill.sh [BUILD_DIR] [ROUNDS]
#
# Known open fault: after some kills, a torn record stays in the middle of the
# file with the start of another writer's off-grid record after it (TESSEL_CRASH_KEEP=PATH keeps such a file), so
# the rounds can fail with "mixes two writes" / "no record anyone wrote".
set -euo pipefail
build=${1:-build}
rounds=${2:-50}
cmake --build "$build" --target tessel_crash_test tessel >/dev/null
TESSEL_CRASH_ROUNDS=$rounds "$build/tests/crash/tessel_crash_test" 2>&1 |
  grep -E "crash-kill:|round [0-9]+:|PASSED|FAILED" | sort | uniq -c | sort -rn | head -40
