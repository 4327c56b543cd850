#!/usr/bin/env bash
# Builds everything and runs every test: once in build/ (or BUILD_DIR), once
# more built for Release in build-release/ (or RELEASE_BUILD_DIR), and once
# more built with AddressSanitizer and UndefinedBehaviorSanitizer in
# build-sanitize/ (or SANITIZE_BUILD_DIR); then each fuzz target for FUZZ_SECONDS
# (default 15). Warnings are errors in every build here.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
sanitize_build=${SANITIZE_BUILD_DIR:-$root/build-sanitize}
release_build=${RELEASE_BUILD_DIR:-$root/build-release}
"$root/scripts/build.sh"
ctest --test-dir "$build" -j "$(nproc)" --output-on-failure --timeout 300
BUILD_DIR=$release_build "$root/scripts/build.sh" -DCMAKE_BUILD_TYPE=Release
ctest --test-dir "$release_build" -j "$(nproc)" --output-on-failure --timeout 300
BUILD_DIR=$sanitize_build "$root/scripts/build.sh" -DSANITIZE=address,undefined
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir "$sanitize_build" -j "$(nproc)" --output-on-failure --timeout 600

# A bounded run of every fuzz target (libFuzzer, clang) from its seed corpus.
"$root/scripts/fuzz.sh" "${FUZZ_SECONDS:-15}"
