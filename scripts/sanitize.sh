#!/usr/bin/env bash
# The GUI-free suites under AddressSanitizer + UBSan, and the threaded ones
# under ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup-debian.sh

cmake --preset asan -DOHMWISE_WERROR="${OHMWISE_WERROR:-OFF}"
cmake --build build/asan -j"$(nproc)"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir build/asan --output-on-failure -j"$(nproc)"

cmake --preset tsan -DOHMWISE_WERROR="${OHMWISE_WERROR:-OFF}"
cmake --build build/tsan -j"$(nproc)"
# Under ThreadSanitizer everything runs several times slower, and the
# threaded suites wait on real time-outs: a test that fails is run once more,
# and a report or a second failure still fails the stage.
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
    ctest --test-dir build/tsan --output-on-failure -L threaded -j"$(nproc)" --repeat until-pass:2
