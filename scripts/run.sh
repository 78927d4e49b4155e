#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds the console and its user manual
# (which Help opens) and starts it.
# Arguments go to the program (e.g. --demo).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup-debian.sh
cmake --preset release >/dev/null
cmake --build build/release --target ohmwise ohmwise_manual
exec build/release/app/ohmwise "$@"
