#!/usr/bin/env bash
# Kills writers (in-process engine writers, `tessel append`, `tessel import`,
# `tessel pack`, `tessel create --overwrite`, the bus server) with SIGKILL at
# random moments, round after round, then
# checks the file: `tessel check --repair` then `tessel check` clean, whole
# records only, every confirmed record present, a killed pack leaving the old
# or the packed file. Prints the figures.
#
#   scripts/crash-kill.sh [BUILD_DIR] [ROUNDS]
#
# The suite runs the same test for 4 rounds (one per kind of writer killed).
# TESSEL_CRASH_KEEP=PATH keeps the file of a failing round, TESSEL_CRASH_SEED
# picks another sequence of moments, TESSEL_CRASH_WRITERS=N runs the first N
# writers only.
set -euo pipefail
build=${1:-build}
rounds=${2:-50}
cmake --build "$build" --target tessel_crash_test tessel_crash_server_test tessel tssl16 >/dev/null
TESSEL_CRASH_ROUNDS=$rounds "$build/tests/crash/tessel_crash_test" --gtest_filter="CrashKill.Killed*" 2>&1 |
  grep -E "crash-kill:|round [0-9]+:|PASSED|FAILED" | sort | uniq -c | sort -rn | head -40
# The server itself killed while four clients append over a private bus.
TESSEL_CRASH_ROUNDS=$rounds "$build/tests/crash/tessel_crash_server_test" 2>&1 |
  grep -E "crash-server:|round [0-9]+:|PASSED|FAILED" | sort | uniq -c | sort -rn | head -40
