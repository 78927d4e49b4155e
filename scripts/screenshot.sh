#!/usr/bin/env bash
# Starts the console under Xvfb with the demo meter connected and streaming,
# and saves a screenshot of the screen.
#   scripts/screenshot.sh [OUTPUT.png] [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
output="${1:-shots/console.png}"
seconds="${2:-6}"
scripts/setup-debian.sh
cmake --preset release >/dev/null
cmake --build build/release --target ohmwise
mkdir -p "$(dirname "$output")"

runner=$(mktemp)
trap 'rm -f "$runner"' EXIT
cat >"$runner" <<SCRIPT
#!/usr/bin/env bash
"$PWD/build/release/app/ohmwise" --demo --connect &
pid=\$!
sleep "$seconds"
import -window root "$output"
kill \$pid
wait \$pid 2>/dev/null || true
SCRIPT
chmod +x "$runner"
xvfb-run -a -s "-screen 0 1300x880x24" "$runner"
echo "screenshot: $output"
