#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time.
# FUZZ_SECONDS sets the time per target (default 30). Each target starts
# from its corpus and the seeds of scripts/fuzz-seeds.py (the tests' frames,
# descriptors and lines), so a short run gets past the first bytes at once.
# Undefined behaviour is fatal in the fuzz build: whatever a target finds
# ends its run with the input saved under build/fuzz/artifacts/TARGET/; the
# script then prints that input's path, bytes and replay command, goes on
# with the other targets and exits 1.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/fuzz-findings.sh
scripts/setup-debian.sh
seconds="${FUZZ_SECONDS:-30}"

cmake --preset fuzz -DOHMWISE_WERROR="${OHMWISE_WERROR:-OFF}"
cmake --build build/fuzz -j"$(nproc)"
seeds=build/fuzz/seeds
rm -rf "$seeds"
python3 scripts/fuzz-seeds.py "$seeds"
status=0
for target in build/fuzz/fuzz/fuzz_*; do
    [ -f "$target" ] && [ -x "$target" ] || continue
    name=$(basename "$target")
    corpus="build/fuzz/corpus/$name"
    artifacts="build/fuzz/artifacts/$name"
    log="build/fuzz/$name.log"
    mkdir -p "$corpus" "$seeds/$name"
    rm -rf "$artifacts"
    mkdir -p "$artifacts"
    echo "== $name for ${seconds}s"
    code=0
    "$target" -max_total_time="$seconds" -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$artifacts/" "$corpus" "$seeds/$name" >"$log" 2>&1 || code=$?
    tail -n 12 "$log"
    if [ "$code" -ne 0 ] || [ -n "$(ls -A "$artifacts")" ]; then
        echo "FAILED: $name (exit $code; whole log: $log)"
        fuzz_error "$log"
        fuzz_findings "$artifacts" "$target" || echo "(no input was saved)"
        status=1
    fi
done
exit $status
