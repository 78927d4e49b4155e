#!/usr/bin/env bash
# How fast the console starts: under Xvfb, times the Release console from
# its launch to the first map of its window, as the X server reports it
# (bench/firstmap: a MapNotify on the root window, no polling), then reads
# its resident memory one second later. Repeats and prints the medians.
# Arguments after "--" go to the console (e.g. -- --demo).
#   scripts/measure-startup.sh [RUNS] [-- CONSOLE ARGS...]
# OHMWISE_BIN=path/to/ohmwise measures another build (the timer still comes
# from this tree's build/release); OHMWISE_NO_BUILD=1 skips the builds.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=5
if [ $# -gt 0 ] && [ "$1" != "--" ]; then runs="$1"; shift; fi
[ "${1:-}" = "--" ] && shift
. scripts/lib/measure-common.sh
measure_build ohmwise_first_map
OHMWISE_FIRST_MAP="$PWD/build/release/bench/firstmap/ohmwise_first_map"
export OHMWISE_FIRST_MAP
cat >"$runner" <<'SCRIPT'
#!/usr/bin/env bash
# Inside Xvfb: one run; prints "milliseconds rss_kib".
set -euo pipefail
sleep 0.3  # let the X server settle before the clock starts
read -r pid ms < <("$OHMWISE_FIRST_MAP" "$@" 2>/dev/null)
if [ -z "${ms:-}" ]; then echo "the console mapped no window" >&2; exit 1; fi
sleep 1
rss=$(awk '/^VmRSS:/ {print $2}' "/proc/$pid/status")
kill "$pid"
# Not our child (the timer started it), so it cannot be waited for.
for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
echo "$ms $rss"
SCRIPT
chmod +x "$runner"

measure_runs "run %d: first window mapped after %.1f ms, RSS %.1f MiB\n" \
    "median of %d runs: first window mapped after %.1f ms, RSS %.1f MiB (1 s after)\n" \
    "$binary" "$@"
