#!/usr/bin/env bash
# A lab of meters through one MQTT broker: CABLES virtual meters (default
# 64), each an ohmwise-virtual-meter process at 10 readings per second,
# logged in two rounds to a mosquitto of this script's own on a free
# loopback port:
#   one logger   one ohmwise-log --all on one virtual-bus socket, every
#                cable on lab/SERIAL;
#   a logger per cable  CABLES ohmwise-log processes, each with one meter
#                on a socket of its own, on lab/N.
# A subscriber (bench/lab/ohmwise_lab_subscriber, QoS 1 on lab/#) counts
# per cable the readings delivered, duplicates, readings that came after a
# later one and numbers that never came, and the latency from a reading's
# "time" to its arrival at the subscriber (same machine, same clock;
# "time" has milliseconds, cut). Only the readings the subscriber receives
# inside the measured SECONDS (after WARMUP_SECONDS, default 5, in which
# every meter plugs in and every logger connects) count. Over the same
# window: the broker's CPU time (utime + stime of /proc/PID/stat) and the
# loggers' CPU time (all threads, /proc/PID/task/*/schedstat) and resident
# memory. The meters and the subscriber run beside them on the machine and
# are not measured. It prints one line a round.
#   scripts/measure-lab.sh [CABLES] [SECONDS] [WARMUP_SECONDS]
# LAB_DEMO_LOGGERS=N adds a round at a higher rate, for the broker's cost
# per reading when it is busier: N loggers, each with its demo meter inside
# (--demo) sending a reading every LAB_DEMO_PERIOD_MS (default 25, about
# what the meter's 9600-baud link carries), on lab/N; their CPU time then
# includes their meters'.
# OHMWISE_LOG=path/to/ohmwise-log measures another build; OHMWISE_NO_BUILD=1
# skips the build.
set -euo pipefail
cd "$(dirname "$0")/.."
cables="${1:-64}"
seconds="${2:-25}"
warmup="${3:-5}"
demo_loggers="${LAB_DEMO_LOGGERS:-}"
demo_period="${LAB_DEMO_PERIOD_MS:-25}"
for number in "$cables" "$seconds" "$warmup" ${demo_loggers:+"$demo_loggers"} "$demo_period"; do
    if ! [[ "$number" =~ ^[0-9]+$ ]] || [ "$number" -lt 1 ]; then
        echo "usage: scripts/measure-lab.sh [CABLES] [SECONDS] [WARMUP_SECONDS] (whole numbers from 1)" >&2
        exit 2
    fi
done
binary="${OHMWISE_LOG:-$PWD/build/release/logger/ohmwise-log}"
meter="$(dirname "$binary")/../sim/device/ohmwise-virtual-meter"
subscriber="$(dirname "$binary")/../bench/lab/ohmwise_lab_subscriber"
. scripts/lib/measure-functions.sh
[ -n "${OHMWISE_LOG:-}" ] || measure_build ohmwise-log ohmwise-virtual-meter ohmwise_lab_subscriber

# Every process this script starts, by PID, until it has been waited for;
# the trap ends those still running, and only those.
declare -A started=()
work=$(mktemp -d)
meters_open=""
stop_all() {
    [ -n "$meters_open" ] && exec 3>&-
    meters_open=""
    local pid
    for pid in "${!started[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
    for _ in $(seq 50); do
        local running=""
        for pid in "${!started[@]}"; do kill -0 "$pid" 2>/dev/null && running=1; done
        [ -z "$running" ] && break
        sleep 0.1
    done
    for pid in "${!started[@]}"; do kill -KILL "$pid" 2>/dev/null || true; done
    for pid in "${!started[@]}"; do wait "$pid" 2>/dev/null || true; done
    started=()
}
cleanup() {
    stop_all
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
# Records the PID of the process just put in the background.
remember() { started[$!]=1; }
# Waits for PID and forgets it; its exit status is returned.
reap() {
    local status=0
    wait "$1" || status=$?
    unset "started[$1]"
    return "$status"
}
# Sleeps in the background, so that a TERM or INT ends the run at once
# rather than after the sleep.
pause_for() {
    sleep "$1" &
    remember
    reap $!
}
# until_true SECONDS COMMAND...: polls COMMAND every 0.1 s.
until_true() {
    local limit=$(($1 * 10)) i
    shift
    for ((i = 0; i < limit; i++)); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}

# The cables' lock files in a runtime folder of the run's own: another
# run's meters of the same paths and serials are not "in use".
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"

# A broker of this script's own on a free loopback port, with its own
# configuration and persistence folder.
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
mkdir "$work/broker"
cat >"$work/broker/mosquitto.conf" <<EOF
listener $port 127.0.0.1
allow_anonymous true
persistence true
persistence_location $work/broker/
user $(id -un)
EOF
mosquitto -c "$work/broker/mosquitto.conf" >"$work/broker/log" 2>&1 &
broker_pid=$!
remember
accepts() { (exec 9<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; }
until_true 10 accepts || { echo "mosquitto did not start:" >&2; cat "$work/broker/log" >&2; exit 1; }

clock_tick=$(getconf CLK_TCK)
broker_ticks() { awk '{ print $14 + $15 }' "/proc/$broker_pid/stat"; }
kib() { awk -v key="$2" '$1 == key { print $2 }' "/proc/$1/status"; }
# A figure of the subscriber's summary line.
figure() { tr ' ' '\n' <"$1" | awk -F= -v key="$2" '$1 == key { print $2 }'; }
serial() { printf 'LAB%05d' "$1"; }

# One round of COUNT cables: MODE is "one" (one logger, every cable),
# "each" (a logger per cable) or "demo" (a logger per cable, with its demo
# meter inside at LAB_DEMO_PERIOD_MS). Prints one line of the table.
run_round() {
    local mode="$1" name="$2" count="$3"
    local out="$work/$mode"
    mkdir "$out"
    "$subscriber" 127.0.0.1 "$port" 'lab/#' --cables "$out/cables" >"$out/subscriber" 2>"$out/subscriber.err" &
    local sub_pid=$!
    remember
    until_true 10 grep -q '^subscribed$' "$out/subscriber" ||
        { echo "the subscriber did not subscribe:" >&2; cat "$out/subscriber.err" >&2; exit 1; }

    local loggers=() sockets=() c
    if [ "$mode" = one ]; then
        env -u DISPLAY "$binary" --all --virtual-bus "$out/bus.sock" --format jsonl --output /dev/null \
            --mqtt "mqtt://127.0.0.1:$port/lab" 2>"$out/logger-1.err" &
        loggers+=($!)
        remember
        for ((c = 1; c <= count; c++)); do sockets+=("$out/bus.sock"); done
    elif [ "$mode" = demo ]; then
        for ((c = 1; c <= count; c++)); do
            env -u DISPLAY "$binary" --demo --demo-period "$demo_period" --format jsonl --output /dev/null \
                --mqtt "mqtt://127.0.0.1:$port/lab/$c" 2>"$out/logger-$c.err" &
            loggers+=($!)
            remember
        done
    else
        for ((c = 1; c <= count; c++)); do
            env -u DISPLAY "$binary" --virtual-bus "$out/bus-$c.sock" --format jsonl --output /dev/null \
                --mqtt "mqtt://127.0.0.1:$port/lab/$c" 2>"$out/logger-$c.err" &
            loggers+=($!)
            remember
            sockets+=("$out/bus-$c.sock")
        done
    fi
    local socket
    for socket in "${sockets[@]}"; do
        until_true 10 test -S "$socket" || { echo "no socket $socket" >&2; cat "$out"/logger-*.err >&2; exit 1; }
    done
    # The meters read their commands from one FIFO; its end ends them all.
    local meters=()
    if [ "${#sockets[@]}" -gt 0 ]; then
        mkfifo "$out/meters.in"
        for ((c = 1; c <= ${#sockets[@]}; c++)); do
            "$meter" "${sockets[c - 1]}" --path "vhid:lab-$c" --serial "$(serial "$c")" \
                <"$out/meters.in" >/dev/null 2>>"$out/meters.err" &
            meters+=($!)
            remember
        done
        exec 3>"$out/meters.in"
        meters_open=1
    fi

    pause_for "$warmup"
    local b0 b1 l0=0 l1=0 pid
    b0=$(broker_ticks)
    for pid in "${loggers[@]}"; do l0=$((l0 + $(cpu_ns "$pid"))); done
    kill -USR1 "$sub_pid"
    pause_for "$seconds"
    b1=$(broker_ticks)
    for pid in "${loggers[@]}"; do l1=$((l1 + $(cpu_ns "$pid"))); done
    kill -TERM "$sub_pid"
    local rss=0 peak=0 broker_rss
    for pid in "${loggers[@]}"; do
        rss=$((rss + $(kib "$pid" VmRSS:)))
        peak=$(($(kib "$pid" VmHWM:) > peak ? $(kib "$pid" VmHWM:) : peak))
    done
    broker_rss=$(kib "$broker_pid" VmRSS:)
    reap "$sub_pid" || { echo "the subscriber failed:" >&2; cat "$out/subscriber.err" >&2; exit 1; }

    local failed=""
    for pid in "${loggers[@]}"; do kill -TERM "$pid"; done
    for pid in "${loggers[@]}"; do reap "$pid" || failed=1; done
    [ -n "$meters_open" ] && exec 3>&-
    meters_open=""
    for pid in "${meters[@]}"; do reap "$pid" || true; done
    # Beyond the wait for a first cable a logger says nothing in a good run.
    if [ -n "$failed" ] || cat "$out"/logger-*.err | grep -v "waiting for a cable" | grep -q .; then
        echo "$name: a logger failed or complained:" >&2
        cat "$out"/logger-*.err | grep -v "waiting for a cable" | sort | uniq -c | head -20 >&2
    fi

    local summary="$out/subscriber"
    sed -i '/^subscribed$/d' "$summary"
    local seen readings
    seen=$(figure "$summary" cables)
    readings=$(figure "$summary" readings)
    awk -v name="$name" -v seen="$seen" -v cables="$count" -v n="$readings" \
        -v window="$(figure "$summary" window_s)" \
        -v dup="$(figure "$summary" duplicates)" -v late="$(figure "$summary" out_of_order)" \
        -v gaps="$(figure "$summary" gaps)" \
        -v median="$(figure "$summary" latency_median_ms)" -v p99="$(figure "$summary" latency_p99_ms)" \
        -v bcpu="$(((b1 - b0)))" -v hz="$clock_tick" -v brss="$broker_rss" \
        -v lcpu="$((l1 - l0))" -v rss="$rss" -v peak="$peak" -v loggers="${#loggers[@]}" -v s="$seconds" '
        BEGIN {
            b = bcpu / hz
            l = lcpu / 1e9
            memory = loggers > 1 ? sprintf("%.1f MiB (%.1f each)", rss / 1024, rss / 1024 / loggers) \
                                 : sprintf("%.1f MiB (peak %.1f)", rss / 1024, peak / 1024)
            printf "%-20s %5s/%-5s %7d %6.1f %4d %5d %5d %7.2f %7.2f %8.2f %7.1f %6.1f %9.2f %6.1f  %s\n",
                name, seen, cables, n, n / window, dup, late, gaps, median, p99,
                b, 1e6 * b / (n > 0 ? n : 1), brss / 1024, l, 100 * l / s, memory
        }'
}

printf "A lab of %d meters at 10 readings/s each, through one mosquitto on 127.0.0.1:%d.\n" "$cables" "$port"
printf "Only the readings the subscriber received in the %d s measured after a %d s warm-up count.\n" "$seconds" "$warmup"
printf "%-20s %11s %7s %6s %4s %5s %5s %7s %7s %8s %7s %6s %9s %6s  %s\n" \
    "round" "cables" "readings" "per s" "dup" "late" "gaps" "median" "p99" "broker" "broker" "broker" \
    "loggers" "logger" "loggers' RSS"
printf "%-20s %11s %7s %6s %4s %5s %5s %7s %7s %8s %7s %6s %9s %6s  %s\n" \
    "" "" "" "" "" "" "" "ms" "ms" "CPU s" "us/rdg" "MiB" "CPU s" "% core" ""
run_round one "one logger" "$cables"
run_round each "a logger per cable" "$cables"
if [ -n "$demo_loggers" ]; then
    run_round demo "$demo_loggers demo, ${demo_period} ms" "$demo_loggers"
fi
echo "latency: from the reading's time (the logger's decoder, milliseconds cut) to the subscriber's callback"
echo "broker us/rdg: the broker's CPU time per reading, taken in from a logger and handed to one subscriber (QoS 1)"
