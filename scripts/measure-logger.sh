#!/usr/bin/env bash
# What ohmwise-log costs while it logs: the Release logger with the demo meter
# (10 readings per second, as a real meter sends them) writing JSON lines to
# a file, alone and publishing to a local broker. After a warm-up it reports
# the CPU share of one core over a fixed time, the CPU time per reading and
# the peak resident memory, for each run and as medians. With --demo the
# simulated meter and its cable run inside the logger and count in its
# figures; with the cable in a process of its own (ohmwise-virtual-meter on
# the virtual-bus socket) the figures are the logger's alone.
#   scripts/measure-logger.sh [SECONDS] [RUNS] [WARMUP_SECONDS]
# OHMWISE_LOG=path/to/ohmwise-log measures another build; OHMWISE_NO_BUILD=1
# skips the build.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
runs="${2:-3}"
warmup="${3:-3}"
binary="${OHMWISE_LOG:-$PWD/build/release/logger/ohmwise-log}"
meter="$(dirname "$binary")/../sim/device/ohmwise-virtual-meter"
wake_cost="$PWD/build/release/bench/wakecost/ohmwise_wake_cost"
. scripts/lib/measure-functions.sh
[ -n "${OHMWISE_LOG:-}" ] || measure_build ohmwise-log ohmwise-virtual-meter ohmwise_wake_cost

work=$(mktemp -d)
broker_pid=""
cleanup() {
    [ -n "$broker_pid" ] && kill "$broker_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
# The cable's lock file in a runtime folder of the run's own: a run beside
# another one (its meter has the same path and serial) is not "in use".
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"

# A broker of this script's own on a free loopback port.
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
printf 'listener %s 127.0.0.1\nallow_anonymous true\nuser %s\n' "$port" "$(id -un)" >"$work/mosquitto.conf"
mosquitto -c "$work/mosquitto.conf" >"$work/broker.log" 2>&1 &
broker_pid=$!
sleep 0.5

# One run; prints "cpu_percent us_per_reading peak_rss_kib". "socket" as
# the first argument puts the meter in a process of its own.
run() {
    local output="$work/readings.jsonl" source=(--demo) meter_pid=""
    rm -f "$output" "$work/bus.sock"
    if [ "${1:-}" = socket ]; then
        shift
        source=(--virtual-bus "$work/bus.sock")
    fi
    env -u DISPLAY "$binary" "${source[@]}" --format jsonl --output "$output" "$@" 2>"$work/err" &
    local pid=$!
    if [ "${source[0]}" = --virtual-bus ]; then
        sleep 0.5
        # Its standard input stays open for the run; its end ends the meter.
        rm -f "$work/meter-input"
        mkfifo "$work/meter-input"
        "$meter" "$work/bus.sock" <"$work/meter-input" >/dev/null &
        meter_pid=$!
        exec 3>"$work/meter-input"
    fi
    lines() { wc -l <"$output" 2>/dev/null || echo 0; }
    sleep "$warmup"
    local start first began end last ended peak
    start=$(cpu_ns "$pid")
    first=$(lines)
    began=$(date +%s.%N)
    sleep "$seconds"
    end=$(cpu_ns "$pid")
    last=$(lines)
    ended=$(date +%s.%N)
    peak=$(awk '/^VmHWM:/ {print $2}' "/proc/$pid/status")
    kill -TERM "$pid"
    wait "$pid" || { cat "$work/err"; exit 1; }
    if [ -n "$meter_pid" ]; then
        exec 3>&-
        wait "$meter_pid" 2>/dev/null || true
    fi
    awk -v t="$((end - start))" -v hz=1000000000 -v a="$began" -v b="$ended" \
        -v n="$((last - first))" -v rss="$peak" \
        'BEGIN { printf "%.3f %.1f %d\n", 100 * t / hz / (b - a), 1e6 * t / hz / (n > 0 ? n : 1), rss }'
}

measure() {
    local name="$1"
    shift
    : >"$work/results"
    for ((i = 1; i <= runs; i++)); do
        line=$(run "$@")
        read -r cpu per rss <<<"$line"
        printf "%s, run %d: CPU %s %% of a core, %s us per reading, peak RSS %.1f MiB\n" \
            "$name" "$i" "$cpu" "$per" "$(awk -v r="$rss" 'BEGIN { print r / 1024 }')"
        echo "$line" >>"$work/results"
    done
    printf "%s, median of %d runs over %s s: CPU %s %% of a core, %s us per reading, peak RSS %.1f MiB\n" \
        "$name" "$runs" "$seconds" "$(cut -d' ' -f1 "$work/results" | median)" \
        "$(cut -d' ' -f2 "$work/results" | median)" \
        "$(cut -d' ' -f3 "$work/results" | median | awk '{ print $1 / 1024 }')"
}

measure "demo meter inside, to a file"
measure "meter in its own process, to a file" socket
measure "meter in its own process, to a file and MQTT" socket --mqtt "mqtt://127.0.0.1:$port/measure"
# The floor under the figures above: a reading costs at least one wake-up
# of the logger (and, with the meter in its own process, one of the thread
# that takes its reports off the socket).
if [ -x "$wake_cost" ]; then
    printf "this machine: %s\n" "$("$wake_cost" 100)"
fi
