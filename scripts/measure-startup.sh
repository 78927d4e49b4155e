#!/usr/bin/env bash
# How fast the console starts: under Xvfb, times the Release console from
# its launch to the first map of its window, as the X server reports it
# (bench/firstmap: a MapNotify on the root window, no polling), then reads
# its resident memory one second later; in the same run, under the same X
# server, a bare Qt window with one label (bench/firstmap/BareWindow.cpp),
# the floor under any Qt program's start. Repeats and prints the medians.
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
measure_build ohmwise_first_map ohmwise_bare_window
OHMWISE_FIRST_MAP="$PWD/build/release/bench/firstmap/ohmwise_first_map"
OHMWISE_BARE_WINDOW="$PWD/build/release/bench/firstmap/ohmwise_bare_window"
export OHMWISE_FIRST_MAP OHMWISE_BARE_WINDOW
cat >"$runner" <<'SCRIPT'
#!/usr/bin/env bash
# Inside Xvfb: one run of the console and one of the bare window; prints
# "milliseconds rss_kib bare_milliseconds bare_rss_kib".
set -euo pipefail
one() {
    sleep 0.3  # let the X server settle before the clock starts
    read -r pid ms < <("$OHMWISE_FIRST_MAP" "$@" 2>/dev/null)
    if [ -z "${ms:-}" ]; then echo "$1 mapped no window" >&2; exit 1; fi
    sleep 1
    rss=$(awk '/^VmRSS:/ {print $2}' "/proc/$pid/status")
    kill "$pid"
    # Not our child (the timer started it), so it cannot be waited for.
    for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
    echo "$ms $rss"
}
echo "$(one "$@") $(one "$OHMWISE_BARE_WINDOW")"
SCRIPT
chmod +x "$runner"

for ((i = 1; i <= runs; i++)); do
    line=$(xvfb-run -a -s "-screen 0 1600x1000x24" "$runner" "$binary" "$@")
    read -r a b c d <<<"$line"
    awk -v i="$i" -v a="$a" -v b="$b" -v c="$c" -v d="$d" 'BEGIN {
        printf "run %d: first window mapped after %.1f ms, RSS %.1f MiB; bare window %.1f ms, %.1f MiB\n",
               i, a, b / 1024, c, d / 1024 }'
    echo "$line" >>"$results"
done
medians=()
for column in 1 2 3 4; do medians+=("$(cut -d' ' -f$column "$results" | median)"); done
awk -v n="$runs" -v a="${medians[0]}" -v b="${medians[1]}" -v c="${medians[2]}" -v d="${medians[3]}" 'BEGIN {
    printf "median of %d runs: first window mapped after %.1f ms, RSS %.1f MiB (1 s after); bare window %.1f ms, %.1f MiB; the console %+.1f ms\n",
           n, a, b / 1024, c, d / 1024, a - c }'
