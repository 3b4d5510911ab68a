#!/usr/bin/env bash
# Run by hand: the random-program table over more csmith seeds than CI runs,
# printing how many of them print clang's checksum built by qzcomp at -O0.
#   bench/random_programs.sh [BUILD_DIR] [FIRST-LAST]     (default: build 1-300)
# The failures found are written to random_failures.found in the build folder,
# in the form of tests/qzcomp/random_failures.txt.
set -uo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
seeds=${2:-1-300}
QZ_RANDOM_SEEDS=$seeds QZ_RANDOM_TABLE="$build/random_failures.found" \
  "$build/tests/qz_random" --gtest_brief=1 |
  grep -E 'programs print|^seed [0-9]+: '
echo "failures: $build/random_failures.found"
