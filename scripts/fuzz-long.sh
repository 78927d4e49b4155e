#!/usr/bin/env bash
# Long fuzzing: builds the libFuzzer targets, seeds each one's corpus from the
# frames, descriptors and files of the tests (scripts/fuzz-seeds.py), and runs
# every target for FUZZ_RUNS executions (default 10,000,000), one at a time
# and niced, so the machine stays usable. Prints runs, coverage (cov = edges,
# ft = features, from the final stats), time and outcome per target; logs and
# crash files stay under build/fuzz/long/. Targets can be named as arguments
# (fuzz_ini fuzz_receive_path); by default all of them run. FUZZ_MAX_SECONDS
# also bounds each target's time, for targets too slow to reach FUZZ_RUNS in
# the time there is; the table then says how many runs they made.
# FUZZ_MAX_LEN caps the input length (libFuzzer takes the longest seed
# otherwise); the INI target runs about half again as fast at 1024 bytes.
#
# CI keeps its short runs (scripts/fuzz.sh); this is for a night or a long day.
set -uo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/fuzz-findings.sh
runs="${FUZZ_RUNS:-10000000}"
jobs="${FUZZ_BUILD_JOBS:-2}"
limit=()
[ -n "${FUZZ_MAX_SECONDS:-}" ] && limit=(-max_total_time="$FUZZ_MAX_SECONDS")
[ -n "${FUZZ_MAX_LEN:-}" ] && limit+=(-max_len="$FUZZ_MAX_LEN")
out=build/fuzz/long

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

status=0
printf '%-26s %12s %8s %8s %9s  %s\n' target runs cov ft seconds result
for name in "${targets[@]}"; do
    binary="build/fuzz/fuzz/$name"
    corpus="$out/corpus/$name"
    log="$out/$name.log"
    mkdir -p "$corpus" "$out/crashes/$name" "$out/seeds/$name"
    start=$(date +%s)
    nice -n 19 "$binary" -runs="$runs" "${limit[@]}" -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$out/crashes/$name/" "$corpus" "$out/seeds/$name" >"$log" 2>&1
    code=$?
    seconds=$(( $(date +%s) - start ))
    executed=$(sed -n "s/^stat::number_of_executed_units: *\([0-9]*\).*/\1/p" "$log" | tail -n 1)
    last=$(grep -E '^#[0-9]+' "$log" | tail -n 1)
    cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$last")
    ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$last")
    result=ok
    if [ "$code" -ne 0 ]; then
        result="FAILED (exit $code, see $log)"
        status=1
    fi
    printf '%-26s %12s %8s %8s %9s  %s\n' "$name" "${executed:-?}" "${cov:-?}" "${ft:-?}" \
        "$seconds" "$result"
    if [ "$code" -ne 0 ]; then
        fuzz_error "$log"
        fuzz_findings "$out/crashes/$name" "$binary" || echo "(no input was saved)"
    fi
done
exit $status
