# Sourced by the measure scripts, from the project's root: the console to
# measure in $binary (the Release build, built first unless OHMWISE_BIN names
# another or OHMWISE_NO_BUILD is set), two temporary files $runner and
# $results removed on exit, a temporary XDG_STATE_HOME (so that a journal
# left unclean by another console does not stop the measured one at its
# restore question), the functions of measure-functions.sh (also for
# $runner, through $OHMWISE_MEASURE_FUNCTIONS), and `measure_runs`, which
# runs $runner $runs times and prints each run and the medians.
. scripts/lib/measure-functions.sh
binary="${OHMWISE_BIN:-$PWD/build/release/app/ohmwise}"
[ -n "${OHMWISE_BIN:-}" ] || measure_build ohmwise
# For the runners, which run in a shell of their own.
OHMWISE_MEASURE_FUNCTIONS="$PWD/scripts/lib/measure-functions.sh"
export OHMWISE_MEASURE_FUNCTIONS

runner=$(mktemp)
results=$(mktemp)
XDG_STATE_HOME=$(mktemp -d)
export XDG_STATE_HOME
trap 'rm -f "$runner" "$results"; rm -rf "$XDG_STATE_HOME"' EXIT

# measure_runs EACH SUMMARY [RUNNER ARGS...]: runs "$runner" with the
# arguments $runs times under Xvfb; each run prints two numbers "A B". Every
# run is printed with the awk printf format EACH (the run's number, A, B in
# KiB as MiB), then the medians with SUMMARY ($runs, median A, median B as
# MiB).
measure_runs() {
    local each="$1" summary="$2"
    shift 2
    local i line a b
    for ((i = 1; i <= runs; i++)); do
        line=$(xvfb-run -a -s "-screen 0 1600x1000x24" "$runner" "$@")
        read -r a b <<<"$line"
        awk -v f="$each" -v i="$i" -v a="$a" -v b="$b" 'BEGIN { printf f, i, a, b / 1024 }'
        echo "$line" >>"$results"
    done
    a=$(cut -d' ' -f1 "$results" | median)
    b=$(cut -d' ' -f2 "$results" | median)
    awk -v f="$summary" -v n="$runs" -v a="$a" -v b="$b" 'BEGIN { printf f, n, a, b / 1024 }'
}
