#!/usr/bin/env bash
# The desktop entry's StartupWMClass is the X window class (instance name)
# of the console's main window, so that docks tie the window to its
# launcher.
#   window_class_test.sh PROGRAM DESKTOP_FILE
set -euo pipefail
program="$1"
desktop="$2"
fail() { echo "FAIL: $*"; exit 1; }
class=$(sed -n 's/^StartupWMClass=//p' "$desktop")
[ -n "$class" ] || fail "no StartupWMClass in $desktop"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A copy of the program in a scratch folder, with the language files linked,
# keeps its settings there and not beside the built program.
mkdir "$work/app"
cp "$program" "$work/app/"
ln -s "$(cd "$(dirname "$program")" && pwd)/Language" "$work/app/Language"
program="$work/app/$(basename "$program")"
cat >"$work/runner" <<SCRIPT
#!/usr/bin/env bash
set -euo pipefail
# On the X server even where the tests run offscreen.
QT_QPA_PLATFORM=xcb XDG_STATE_HOME="$work/state" "$program" &
pid=\$!
# The first visible window of the program, whatever its class.
for _ in \$(seq 100); do
    id=\$(xdotool search --onlyvisible --pid \$pid 2>/dev/null | sed -n 1p) || true
    [ -n "\$id" ] && break
    sleep 0.2
done
[ -n "\$id" ] || { kill \$pid; echo "no visible window"; exit 1; }
xprop -id "\$id" WM_CLASS
kill \$pid
wait \$pid || true
SCRIPT
chmod +x "$work/runner"
wm_class=$(xvfb-run -a -s "-screen 0 1300x880x24" "$work/runner") || fail "$wm_class"
# WM_CLASS(STRING) = "instance", "class"
instance=$(sed -n 's/^WM_CLASS(STRING) = "\([^"]*\)".*/\1/p' <<<"$wm_class")
[ "$instance" = "$class" ] || fail "window class $wm_class, StartupWMClass=$class"
echo "the main window's class is $class: $wm_class"
