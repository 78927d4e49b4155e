#!/usr/bin/env bash
# Long fuzzing: builds the libFuzzer targets, seeds each one's corpus from the
# frames, descriptors and files of the tests (scripts/fuzz-seeds.py), and runs
# every target, one at a time and niced so the machine stays usable, until
# it has made FUZZ_RUNS executions (default 10,000,000) or its coverage has
# not grown for FUZZ_PLATEAU_SECONDS (default 600), whichever comes first.
# Prints runs, coverage (cov = edges, ft = features), time, the second of
# the last new coverage, why it stopped (plateau, runs or time) and the
# outcome per target; logs and crash files stay under build/fuzz/long/. Targets can be named as arguments
# (fuzz_ini fuzz_receive_path); by default all of them run. FUZZ_MAX_SECONDS
# also bounds each target's time, for targets too slow to reach FUZZ_RUNS in
# the time there is; the table then says how many runs they made.
# FUZZ_OUT names another folder for the logs, corpora and crash files (one
# per concurrent run). FUZZ_MAX_LEN caps the input length (libFuzzer takes the longest seed
# otherwise); the INI target runs about half again as fast at 1024 bytes.
#
# CI keeps its short runs (scripts/fuzz.sh); this is for a night or a long day.
set -uo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/fuzz-findings.sh
runs="${FUZZ_RUNS:-10000000}"
plateau="${FUZZ_PLATEAU_SECONDS:-600}"
jobs="${FUZZ_BUILD_JOBS:-2}"
limit=()
[ -n "${FUZZ_MAX_SECONDS:-}" ] && limit=(-max_total_time="$FUZZ_MAX_SECONDS")
[ -n "${FUZZ_MAX_LEN:-}" ] && limit+=(-max_len="$FUZZ_MAX_LEN")
out="${FUZZ_OUT:-build/fuzz/long}"

if [ "${FUZZ_SKIP_BUILD:-0}" != 1 ]; then
    scripts/setup-debian.sh || exit 1
    cmake --preset fuzz >/dev/null || exit 1
    nice cmake --build build/fuzz -j"$jobs" || exit 1
fi
rm -rf "$out/seeds"
python3 scripts/fuzz-seeds.py "$out/seeds" || exit 1

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    for path in build/fuzz/fuzz/fuzz_*; do
        [ -f "$path" ] && [ -x "$path" ] && targets+=("$(basename "$path")")
    done
fi

# coverage LINE prints "cov ft" of a libFuzzer status line ("#N ... cov: C ft: F ...").
coverage() { sed -n 's/.* cov: \([0-9]*\) ft: \([0-9]*\).*/\1 \2/p' <<<"$1"; }

# watch_plateau PID LOG: every few seconds, reads the newest status line of
# LOG; while cov or ft grows it notes the time, and once neither has grown
# for $plateau seconds it interrupts PID (libFuzzer then prints its final
# stats and exits 72). Prints the seconds from the start to the last growth,
# and "plateau" when it stopped the run.
watch_plateau() {
    local pid="$1" log="$2" began now last_growth best="" current line stopped=""
    began=$(date +%s)
    last_growth=$began
    while kill -0 "$pid" 2>/dev/null; do
        sleep 5
        line=$(grep -E '^#[0-9]+' "$log" | tail -n 1)
        current=$(coverage "$line")
        now=$(date +%s)
        if [ -n "$current" ] && [ "$current" != "$best" ]; then
            best=$current
            last_growth=$now
        elif ((now - last_growth >= plateau)); then
            kill -INT "$pid" 2>/dev/null
            stopped=plateau
            break
        fi
    done
    echo "$((last_growth - began)) $stopped"
}

status=0
printf '%-26s %12s %8s %8s %9s %9s %-8s  %s\n' target runs cov ft seconds last-new stop result
for name in "${targets[@]}"; do
    binary="build/fuzz/fuzz/$name"
    corpus="$out/corpus/$name"
    log="$out/$name.log"
    mkdir -p "$corpus" "$out/crashes/$name" "$out/seeds/$name"
    start=$(date +%s)
    nice -n 19 "$binary" -runs="$runs" "${limit[@]}" -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$out/crashes/$name/" "$corpus" "$out/seeds/$name" >"$log" 2>&1 &
    pid=$!
    read -r last_new stopped < <(watch_plateau "$pid" "$log")
    wait "$pid"
    code=$?
    seconds=$(( $(date +%s) - start ))
    # An interrupt at the plateau is the stop we asked for, not a finding.
    if [ "$stopped" = plateau ] && [ "$code" -eq 72 ]; then
        code=0
    fi
    executed=$(sed -n "s/^stat::number_of_executed_units: *\([0-9]*\).*/\1/p" "$log" | tail -n 1)
    # Short of its runs without a plateau: FUZZ_MAX_SECONDS ended it (or a finding).
    if [ -z "$stopped" ]; then
        if [ "${executed:-0}" -lt "$runs" ]; then stopped=time; else stopped=runs; fi
    fi
    read -r cov ft < <(coverage "$(grep -E '^#[0-9]+' "$log" | tail -n 1)")
    result=ok
    if [ "$code" -ne 0 ]; then
        result="FAILED (exit $code, see $log)"
        status=1
    fi
    printf '%-26s %12s %8s %8s %9s %9s %-8s  %s\n' "$name" "${executed:-?}" "${cov:-?}" "${ft:-?}" \
        "$seconds" "$last_new" "$stopped" "$result"
    if [ "$code" -ne 0 ]; then
        fuzz_error "$log"
        fuzz_findings "$out/crashes/$name" "$binary" || echo "(no input was saved)"
    fi
done
exit $status
