#!/usr/bin/env bash
# How fast the console starts: under Xvfb, times the Release console from
# its launch to its first visible window (polled with xdotool every 5 ms),
# then reads its resident memory one second later. Repeats and prints the
# medians. Arguments after "--" go to the console (e.g. -- --demo).
#   scripts/measure-startup.sh [RUNS] [-- CONSOLE ARGS...]
# OHMWISE_BIN=path/to/ohmwise measures another build; OHMWISE_NO_BUILD=1
# skips the build.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=5
if [ $# -gt 0 ] && [ "$1" != "--" ]; then runs="$1"; shift; fi
[ "${1:-}" = "--" ] && shift
. scripts/lib/measure-common.sh
cat >"$runner" <<'SCRIPT'
#!/usr/bin/env bash
# Inside Xvfb: one run; prints "milliseconds rss_kib".
set -euo pipefail
binary="$1"
shift
sleep 0.3  # let the X server settle before the clock starts
began=$(date +%s%N)
"$binary" "$@" >/dev/null 2>&1 &
pid=$!
until xdotool search --onlyvisible --pid "$pid" >/dev/null 2>&1; do
    if ! kill -0 "$pid" 2>/dev/null; then echo "console exited" >&2; exit 1; fi
    sleep 0.005
done
shown=$(date +%s%N)
sleep 1
rss=$(awk '/^VmRSS:/ {print $2}' "/proc/$pid/status")
kill "$pid"
wait "$pid" 2>/dev/null || true
echo "$(((shown - began) / 1000000)) $rss"
SCRIPT
chmod +x "$runner"

measure_runs "run %d: first window after %d ms, RSS %.1f MiB\n" \
    "median of %d runs: first window after %d ms, RSS %.1f MiB (1 s after)\n" \
    "$binary" "$@"
