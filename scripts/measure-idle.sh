#!/usr/bin/env bash
# What the console costs while it streams: starts the Release console with
# the demo meter connected (10 readings per second) under Xvfb, lets it warm
# up, then reports the CPU share of one core that the process used over a
# fixed time and its peak resident memory. Repeats and prints the medians.
#   scripts/measure-idle.sh [SECONDS] [RUNS] [WARMUP_SECONDS]
# OHMWISE_BIN=path/to/ohmwise measures another build; OHMWISE_NO_BUILD=1
# skips the build.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-30}"
runs="${2:-5}"
warmup="${3:-5}"
. scripts/lib/measure-common.sh
cat >"$runner" <<'SCRIPT'
#!/usr/bin/env bash
# Inside Xvfb: one run; prints "cpu_percent peak_rss_kib".
set -euo pipefail
binary="$1" seconds="$2" warmup="$3"
"$binary" --demo --connect >/dev/null 2>&1 &
pid=$!
. "$OHMWISE_MEASURE_FUNCTIONS"
sleep "$warmup"
start=$(cpu_ns "$pid")
began=$(date +%s.%N)
sleep "$seconds"
end=$(cpu_ns "$pid")
ended=$(date +%s.%N)
peak=$(awk '/^VmHWM:/ {print $2}' "/proc/$pid/status")
kill "$pid"
wait "$pid" 2>/dev/null || true
hz=1000000000
awk -v t="$((end - start))" -v hz="$hz" -v a="$began" -v b="$ended" -v rss="$peak" \
    'BEGIN { printf "%.2f %d\n", 100 * t / hz / (b - a), rss }'
SCRIPT
chmod +x "$runner"

measure_runs "run %d: CPU %s %% of a core, peak RSS %.1f MiB\n" \
    "median of %d runs over $seconds s: CPU %s %% of a core, peak RSS %.1f MiB\n" \
    "$binary" "$seconds" "$warmup"
