#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds everything and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup-debian.sh
cmake --preset release -DOHMWISE_WERROR="${OHMWISE_WERROR:-OFF}"
cmake --build build/release -j"$(nproc)"
QT_QPA_PLATFORM=offscreen ctest --test-dir build/release --output-on-failure -j"$(nproc)"
