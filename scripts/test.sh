#!/usr/bin/env bash
# Builds Tessel and runs every test:
#   1. the unit and integration suites (GCC, RelWithDebInfo), in build/;
#   2. the Debian package installed into this machine, used, and removed
#      (root only: a user's run skips it);
#   3. the same suites built with clang, AddressSanitizer and
#      UndefinedBehaviorSanitizer (any report fails the run), in build-sanitize/;
#   4. each libFuzzer target for a fixed number of runs over its seed corpus;
#   5. the Windows build (mingw-w64) and its tests under Wine.
# Set TESSEL_FUZZ_RUNS to change the number of fuzz runs per target and
# TESSEL_FUZZ_SEED its seed (1; 0 for a random one).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
fuzz_runs=${TESSEL_FUZZ_RUNS:-20000}
fuzz_seed=${TESSEL_FUZZ_SEED:-1}

scripts/install-deps.sh --windows

echo "== build and test (gcc)"
# The benchmarks are built (not run) so that a change that breaks one is seen.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSEL_BUILD_BENCH=ON
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs" --timeout 600

if [[ $(id -u) -eq 0 ]]; then
  echo "== the Debian package: install, use, remove"
  scripts/package-test.sh
else
  echo "== the Debian package test needs root: skipped"
fi

echo "== build and test with AddressSanitizer and UndefinedBehaviorSanitizer (clang)"
cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DTESSEL_SANITIZE=ON -DTESSEL_BUILD_FUZZ=ON
cmake --build build-sanitize -j "$jobs"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir build-sanitize --output-on-failure -j "$jobs" --timeout 900

echo "== fuzz targets, $fuzz_runs runs each"
shopt -s nullglob
for target in build-sanitize/fuzz/*_fuzz; do
  name=$(basename "$target")
  scratch=$(mktemp -d)
  corpus=fuzz/corpus/$name
  mkdir -p "$corpus"
  echo "-- $name"
  # A fixed seed makes a run repeatable: the same tree fuzzes the same way
  # here and in CI. Exploring runs set TESSEL_FUZZ_SEED=0 (a random seed).
  if ! "$target" -runs="$fuzz_runs" -max_total_time=300 -timeout=10 -rss_limit_mb=2048 \
      -seed="$fuzz_seed" -print_final_stats=1 "$scratch" "$corpus" >"$scratch.log" 2>&1; then
    cat "$scratch.log"
    exit 1
  fi
  tail -n 12 "$scratch.log"
  rm -rf "$scratch" "$scratch.log"
done
echo "fuzz: every target ran clean"

echo "== Windows build and tests under Wine"
scripts/windows-test.sh
