# Functions the measure scripts share; sourcing this file defines them and
# does nothing else. Call them from the project's root.

# Prints the median of the numbers on its input, one a line.
median() { sort -n | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

# cpu_ns PID: the CPU time of all the process's threads so far, in
# nanoseconds (clock ticks are too coarse for a process that uses a few
# milliseconds a second). Printed with %.0f: Debian's awk (mawk) caps %d at
# 2^31 - 1, which is only 2.1 s.
cpu_ns() { cat "/proc/$1"/task/*/schedstat | awk '{ s += $1 } END { printf "%.0f\n", s }'; }

# measure_build TARGET...: installs what is missing and builds the Release
# targets, unless OHMWISE_NO_BUILD is set.
measure_build() {
    [ -n "${OHMWISE_NO_BUILD:-}" ] && return 0
    scripts/setup-debian.sh
    cmake --preset release >/dev/null
    cmake --build build/release --target "$@" >/dev/null
}
