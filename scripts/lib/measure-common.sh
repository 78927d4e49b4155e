# Sourced by the measure scripts, from the project's root: the console to
# measure in $binary (the Release build, built first unless OHMWISE_BIN names
# another or OHMWISE_NO_BUILD is set), two temporary files $runner and
# $results removed on exit, a temporary XDG_STATE_HOME (so that a journal
# left unclean by another console does not stop the measured one at its
# restore question), and `median`, which prints the median of the
# numbers on its input.
binary="${OHMWISE_BIN:-$PWD/build/release/app/ohmwise}"
if [ -z "${OHMWISE_NO_BUILD:-}" ] && [ -z "${OHMWISE_BIN:-}" ]; then
    scripts/setup-debian.sh
    cmake --preset release >/dev/null
    cmake --build build/release --target ohmwise >/dev/null
fi

runner=$(mktemp)
results=$(mktemp)
XDG_STATE_HOME=$(mktemp -d)
export XDG_STATE_HOME
trap 'rm -f "$runner" "$results"; rm -rf "$XDG_STATE_HOME"' EXIT

median() { sort -n | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
