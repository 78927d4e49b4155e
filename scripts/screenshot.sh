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
extra=""
for option in "$@"; do extra+=" $(printf '%q' "$option")"; done
build="${OHMWISE_BUILD_DIR:-build/release}"
scripts/setup-debian.sh
if [ -z "${OHMWISE_BUILD_DIR:-}" ]; then cmake --preset release >/dev/null; fi
cmake --build "$build" --target ohmwise
mkdir -p "$(dirname "$output")"
output="$(cd "$(dirname "$output")" && pwd)/$(basename "$output")"

runner=$(mktemp)
trap 'rm -f "$runner"' EXIT
cat >"$runner" <<SCRIPT
#!/usr/bin/env bash
"$PWD/$build/app/ohmwise" --demo --connect$extra &
pid=\$!
sleep "$seconds"
import -window root "$output"
kill \$pid
wait \$pid 2>/dev/null || true
SCRIPT
chmod +x "$runner"
xvfb-run -a -s "-screen 0 ${OHMWISE_SCREEN:-1300x880}x24" "$runner"
echo "screenshot: $output"
