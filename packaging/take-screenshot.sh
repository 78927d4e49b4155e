#!/usr/bin/env bash
# Starts a built console under a virtual X server with the demo meter
# connected and streaming, and saves pictures of it: of the whole screen, or
# of the console's main window found by its X window class (the instance
# name, which a desktop entry's StartupWMClass names).
#   take-screenshot.sh PROGRAM SECONDS WINDOW OUTPUT.png [CONSOLE OPTIONS...] [-- OUTPUT.png [OPTIONS...]]...
# WINDOW is a class instance name, or "-" for the whole screen. Each OUTPUT
# is a run of its own, one after the other on one server. The settings stay
# where the console keeps them, unless OHMWISE_FRESH_SETTINGS=1: then a copy
# of the program runs from a scratch folder with the language files linked,
# from the settings a first start has (or, with OHMWISE_SETTINGS=FILE, from
# that settings file). The journal goes to a scratch folder.
# OHMWISE_SCREEN gives the screen size (default 1300x880).
set -euo pipefail
program="$1"
seconds="$2"
window="$3"
shift 3
[ -x "$program" ] || { echo "no program $program" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if [ "${OHMWISE_FRESH_SETTINGS:-}" = 1 ]; then
    mkdir "$work/app"
    cp "$program" "$work/app/"
    ln -s "$(cd "$(dirname "$program")" && pwd)/Language" "$work/app/Language"
    if [ -n "${OHMWISE_SETTINGS:-}" ]; then
        mkdir "$work/app/SystemIni"
        cp "$OHMWISE_SETTINGS" "$work/app/SystemIni/sys.ini"
    fi
    program="$work/app/$(basename "$program")"
fi
runner="$work/runner"
{
    echo '#!/usr/bin/env bash'
    echo 'set -euo pipefail'
    echo "export XDG_STATE_HOME=$(printf '%q' "$work/state") QT_QPA_PLATFORM=xcb"
    echo 'shoot() {'
    echo '    local output="$1"'
    echo '    shift'
    echo "    $(printf '%q' "$program") --demo --connect \"\$@\" &"
    echo '    local pid=$! id=root'
    if [ "$window" != "-" ]; then
        # The main window, once it is mapped; none within 30 s fails the run.
        echo "    id=\$(timeout 30 xdotool search --sync --onlyvisible --classname $(printf '%q' "^$window\$") | sed -n 1p) ||"
        echo "        { echo \"no visible window of class $window\" >&2; kill \$pid; exit 1; }"
    fi
    echo "    sleep $(printf '%q' "$seconds")"
    echo '    import -window "$id" "$output"'
    echo '    kill $pid'
    echo '    wait $pid 2>/dev/null || true'
    echo '}'
} >"$runner"
while (($#)); do
    output="$1"
    shift
    mkdir -p "$(dirname "$output")"
    output="$(cd "$(dirname "$output")" && pwd)/$(basename "$output")"
    line="shoot $(printf '%q' "$output")"
    while (($#)) && [ "$1" != "--" ]; do
        line+=" $(printf '%q' "$1")"
        shift
    done
    [ "${1:-}" = "--" ] && shift
    echo "$line" >>"$runner"
done
chmod +x "$runner"
xvfb-run -a -s "-screen 0 ${OHMWISE_SCREEN:-1300x880}x24" "$runner"
