#!/usr/bin/env bash
# An installed copy in a temporary prefix: the files in their places, the
# desktop entry and the AppStream data valid, the command line answering,
# and the program finding its language files in share/ohmwise and keeping
# its settings under XDG_CONFIG_HOME.
#   install_test.sh BUILD_DIR
set -euo pipefail
build="$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix with blanks"
cmake --install "$build" --prefix "$prefix" >/dev/null
fail() { echo "FAIL: $*"; exit 1; }

for file in bin/ohmwise bin/ohmwise-log share/man/man1/ohmwise.1.gz share/man/man1/ohmwise-log.1.gz \
    share/ohmwise/Language/ru_RU.ini share/ohmwise/Language/en_US.ini \
    "share/ohmwise/User Manual.pdf" share/doc/ohmwise/user-manual.pdf share/ohmwise/udev/60-ohmwise.rules \
    lib/udev/rules.d/60-ohmwise.rules include/BriskDLL.h \
    share/applications/org.ohmwise.Ohmwise.desktop \
    share/icons/hicolor/scalable/apps/org.ohmwise.Ohmwise.svg \
    share/metainfo/org.ohmwise.ohmwise.metainfo.xml share/ohmwise/screenshots/console-en.png; do
    [ -f "$prefix/$file" ] || fail "not installed: $file"
done
library=$(find "$prefix" -name 'libBriskDLL.so' | head -1)
[ -n "$library" ] || fail "libBriskDLL.so not installed"
pcfile=$(find "$prefix" -name BriskDLL.pc | head -1)
[ -n "$pcfile" ] || fail "BriskDLL.pc not installed"
# pkg-config finds the prefix from where the file lies (the install prefix
# is chosen after configuring); it escapes blanks for the shell.
variable() { PKG_CONFIG_PATH=$(dirname "$pcfile") pkg-config --variable="$1" BriskDLL | sed 's/\\ / /g'; }
[ "$(variable libdir)" -ef "$(dirname "$library")" ] || fail "pkg-config libdir $(variable libdir)"
[ "$(variable includedir)" -ef "$prefix/include" ] || fail "pkg-config includedir $(variable includedir)"

desktop-file-validate "$prefix/share/applications/org.ohmwise.Ohmwise.desktop"
appstreamcli validate --no-net --pedantic "$prefix/share/metainfo/org.ohmwise.ohmwise.metainfo.xml"
# A Russian desktop shows the entry and the software centre's page in Russian.
for key in 'Name\[ru\]' 'GenericName\[ru\]' 'Comment\[ru\]'; do
    grep -q "^$key=." "$prefix/share/applications/org.ohmwise.Ohmwise.desktop" ||
        fail "desktop entry without $key"
done
for element in name summary; do
    grep -q "<$element xml:lang=\"ru\">." "$prefix/share/metainfo/org.ohmwise.ohmwise.metainfo.xml" ||
        fail "metainfo without a Russian $element"
done

program="$prefix/bin/ohmwise"
[ "$(env -u DISPLAY QT_QPA_PLATFORM= "$program" --version)" = "ohmwise 1.0.0.0" ] ||
    fail "--version"
env -u DISPLAY QT_QPA_PLATFORM= "$program" --help | grep -q -- '--lang NAME' || fail "--help"
set +e
"$program" --no-such-option >"$work/out" 2>"$work/err"
status=$?
set -e
[ $status -eq 2 ] || fail "unknown option gave status $status"
[ ! -s "$work/out" ] && [ "$(wc -l <"$work/err")" -eq 1 ] || fail "unknown option: $(cat "$work/err")"

# The installed logger answers without a display; the manual pages are
# compressed roff.
logger="$prefix/bin/ohmwise-log"
[ "$(env -u DISPLAY "$logger" --version)" = "ohmwise-log 1.0.0.0" ] || fail "ohmwise-log --version"
lines=$(env -u DISPLAY "$logger" --demo --demo-period 10 --count 3 --format jsonl | grep -c '"number":')
[ "$lines" -eq 3 ] || fail "installed ohmwise-log wrote $lines readings"
for page in ohmwise ohmwise-log; do
    zcat "$prefix/share/man/man1/$page.1.gz" | grep -q "^\.TH \"$page\" \"1\"" || fail "man page $page"
done
zcat "$prefix/share/man/man1/ohmwise-log.1.gz" | grep -q -- "--mqtt-password-file" ||
    fail "ohmwise-log.1 lacks its options"

# Runs the installed console for a moment and closes it the way a session
# does (SIGTERM); prints its standard error.
run() {
    local config="$1"
    shift
    HOME="$work/home" XDG_CONFIG_HOME="$config" QT_QPA_PLATFORM=offscreen \
        "$program" "$@" 2>"$work/run-err" &
    local pid=$!
    sleep 2
    kill -TERM $pid
    wait $pid || fail "the console did not end cleanly: $(cat "$work/run-err")"
    cat "$work/run-err"
}
mkdir -p "$work/home"
for language in en_US ru_RU; do
    if run "$work/config" --lang $language | grep -q 'language'; then
        fail "installed console did not find $language.ini"
    fi
done
run "$work/config" --lang xx_XX | grep -q 'no readable language file' || fail "no warning for xx_XX"
grep -q '^InterVal_Second=' "$work/config/ohmwise/SystemIni/sys.ini" ||
    fail "settings not under XDG_CONFIG_HOME"
# Neither --lang nor the language the locale gives is kept: only a choice
# made in the window is.
if grep -q '^Language=' "$work/config/ohmwise/SystemIni/sys.ini"; then
    fail "a language nobody chose was written to the settings"
fi
[ ! -e "$prefix/bin/SystemIni" ] || fail "settings written beside the installed program"
# Without XDG_CONFIG_HOME the settings go to ~/.config.
HOME="$work/home" env -u XDG_CONFIG_HOME QT_QPA_PLATFORM=offscreen "$program" 2>/dev/null &
pid=$!
sleep 2
kill -TERM $pid
wait $pid
[ -f "$work/home/.config/ohmwise/SystemIni/sys.ini" ] || fail "settings not under ~/.config"
if grep -q '^Language=' "$work/home/.config/ohmwise/SystemIni/sys.ini"; then
    fail "the language the locale gave was written to the settings"
fi
echo "installed copy works"
