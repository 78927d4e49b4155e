#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds the console and starts it.
# Arguments go to the program (e.g. --demo).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup-debian.sh
cmake --preset release >/dev/null
cmake --build build/release --target ohmwise
exec build/release/app/ohmwise "$@"
