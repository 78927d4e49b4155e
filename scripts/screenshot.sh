#!/usr/bin/env bash
# Starts the console under Xvfb with the demo meter connected and streaming,
# and saves a screenshot of the screen.
#   scripts/screenshot.sh [OUTPUT.png] [SECONDS] [-- CONSOLE OPTIONS...]
# e.g. scripts/screenshot.sh shots/debug.png 6 -- --debug --lang en_US
# OHMWISE_BUILD_DIR names a build tree to use instead of build/release;
# OHMWISE_SCREEN the screen size (default 1300x880).
set -euo pipefail
cd "$(dirname "$0")/.."
output="${1:-shots/console.png}"
seconds="${2:-6}"
shift $(($# < 2 ? $# : 2))
[ "${1:-}" = "--" ] && shift
build="${OHMWISE_BUILD_DIR:-build/release}"
scripts/setup-debian.sh
if [ -z "${OHMWISE_BUILD_DIR:-}" ]; then cmake --preset release >/dev/null; fi
cmake --build "$build" --target ohmwise
packaging/take-screenshot.sh "$PWD/$build/app/ohmwise" "$seconds" - "$output" "$@"
echo "screenshot: $output"
