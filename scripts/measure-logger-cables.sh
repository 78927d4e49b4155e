#!/usr/bin/env bash
# What ohmwise-log costs per cable: one logger with CABLES cables (default 8),
# each an ohmwise-virtual-meter process of its own on the virtual-bus socket
# streaming 10 readings per second, beside the same logger with one cable in
# the same run. The lines go to a file per cable (--output DIR/{serial}.jsonl);
# the figures are the logger's alone (the meters run in processes of their
# own). After a warm-up it reports, for each run and as medians, the CPU time
# per reading and the peak resident memory, and how they compare:
# CPU per reading with CABLES cables against one, and the peak RSS against
# 15 MiB plus 1 MiB per cable.
#   scripts/measure-logger-cables.sh [SECONDS] [RUNS] [CABLES] [WARMUP_SECONDS]
# OHMWISE_LOG=path/to/ohmwise-log measures another build; OHMWISE_NO_BUILD=1
# skips the build.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-30}"
runs="${2:-3}"
cables="${3:-8}"
warmup="${4:-3}"
binary="${OHMWISE_LOG:-$PWD/build/release/logger/ohmwise-log}"
meter="$(dirname "$binary")/../sim/device/ohmwise-virtual-meter"
. scripts/lib/measure-functions.sh
[ -n "${OHMWISE_LOG:-}" ] || measure_build ohmwise-log ohmwise-virtual-meter

work=$(mktemp -d)
logger_pid=""
meter_pids=()
cleanup() {
    exec 3>&- 2>/dev/null || true
    [ -n "$logger_pid" ] && kill "$logger_pid" 2>/dev/null || true
    for pid in "${meter_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

# One run with COUNT cables; prints "us_per_reading peak_rss_kib readings".
run() {
    local count="$1" mode=()
    [ "$count" -gt 1 ] && mode=(--all)
    rm -rf "$work/out" "$work/bus.sock" "$work/meter-input"
    mkdir "$work/out"
    env -u DISPLAY "$binary" "${mode[@]}" --virtual-bus "$work/bus.sock" --format jsonl \
        --output "$work/out/{serial}.jsonl" 2>"$work/err" &
    logger_pid=$!
    sleep 0.5
    # The meters read their commands from one FIFO; its end ends them all.
    mkfifo "$work/meter-input"
    meter_pids=()
    for ((c = 1; c <= count; c++)); do
        "$meter" "$work/bus.sock" --path "vhid:measure-$c" --serial "$(printf 'MEAS%04d' "$c")" \
            <"$work/meter-input" >/dev/null &
        meter_pids+=($!)
    done
    exec 3>"$work/meter-input"
    lines() { cat "$work/out/"*.jsonl 2>/dev/null | wc -l; }
    sleep "$warmup"
    local start first end last peak
    start=$(cpu_ns "$logger_pid")
    first=$(lines)
    sleep "$seconds"
    end=$(cpu_ns "$logger_pid")
    last=$(lines)
    peak=$(awk '/^VmHWM:/ {print $2}' "/proc/$logger_pid/status")
    kill -TERM "$logger_pid"
    wait "$logger_pid" || { cat "$work/err"; exit 1; }
    # What it said beyond its wait for the first cable: a cable refused.
    grep -v "waiting for a cable" "$work/err" >"$work/err.tail" || true
    logger_pid=""
    exec 3>&-
    for pid in "${meter_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    meter_pids=()
    # Every cable logged: a figure over fewer cables than asked for is none.
    local logging
    logging=$(for f in "$work/out/"*.jsonl; do [ -s "$f" ] && echo; done | wc -l)
    if [ "$logging" -ne "$count" ] || grep -q . "$work/err.tail" 2>/dev/null; then
        echo "$logging of $count cables logged" >&2
        cat "$work/err" >&2
        exit 1
    fi
    awk -v t="$((end - start))" -v n="$((last - first))" -v rss="$peak" \
        'BEGIN { printf "%.1f %d %d\n", 1e6 * t / 1e9 / (n > 0 ? n : 1), rss, n }'
}

: >"$work/one"
: >"$work/many"
for ((i = 1; i <= runs; i++)); do
    one=$(run 1)
    many=$(run "$cables")
    read -r per1 rss1 n1 <<<"$one"
    read -r perN rssN nN <<<"$many"
    printf "run %d: 1 cable: %s us per reading, peak RSS %.1f MiB (%d readings); %d cables: %s us per reading, peak RSS %.1f MiB (%d readings)\n" \
        "$i" "$per1" "$(awk -v r="$rss1" 'BEGIN { print r / 1024 }')" "$n1" \
        "$cables" "$perN" "$(awk -v r="$rssN" 'BEGIN { print r / 1024 }')" "$nN"
    echo "$one" >>"$work/one"
    echo "$many" >>"$work/many"
done
per1=$(cut -d' ' -f1 "$work/one" | median)
perN=$(cut -d' ' -f1 "$work/many" | median)
rss1=$(cut -d' ' -f2 "$work/one" | median)
rssN=$(cut -d' ' -f2 "$work/many" | median)
printf "median of %d runs over %s s: 1 cable %s us per reading, %.1f MiB; %d cables %s us per reading, %.1f MiB\n" \
    "$runs" "$seconds" "$per1" "$(awk -v r="$rss1" 'BEGIN { print r / 1024 }')" \
    "$cables" "$perN" "$(awk -v r="$rssN" 'BEGIN { print r / 1024 }')"
awk -v a="$per1" -v b="$perN" -v r="$rssN" -v n="$cables" 'BEGIN {
    printf "CPU per reading with %d cables: %.2fx that of one (goal: at most 1.2x)\n", n, b / a
    printf "peak RSS with %d cables: %.1f MiB (goal: at most %d MiB)\n", n, r / 1024, 15 + n
}'
