#!/usr/bin/env bash
# The Debian package: its file list and its control fields.
#   package_test.sh BUILD_DIR
set -euo pipefail
build="$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1) ||
    { cat "$work/cpack.log"; fail "cpack"; }
deb=$(find "$work/out" -maxdepth 1 -name 'ohmwise_*.deb' | head -1)
[ -n "$deb" ] || fail "no package"

files=$(dpkg-deb -c "$deb" | awk '{ $1=$2=$3=$4=$5=""; print substr($0, 6) }' | sed 's/ -> .*//')
for file in ./usr/bin/ohmwise ./usr/bin/ohmwise-log ./usr/share/man/man1/ohmwise.1 \
    ./usr/share/man/man1/ohmwise-log.1 ./usr/lib/udev/rules.d/60-ohmwise.rules \
    ./usr/share/ohmwise/Language/ru_RU.ini ./usr/share/ohmwise/Language/en_US.ini \
    "./usr/share/ohmwise/User Manual.pdf" ./usr/share/applications/org.ohmwise.Ohmwise.desktop \
    ./usr/share/icons/hicolor/scalable/apps/org.ohmwise.Ohmwise.svg \
    ./usr/share/metainfo/org.ohmwise.Ohmwise.metainfo.xml ./usr/include/BriskDLL.h; do
    grep -qxF -- "$file" <<<"$files" || fail "not in the package: $file"
done
grep -qE '^\./usr/lib/(.*/)?libBriskDLL\.so\.1$' <<<"$files" || fail "libBriskDLL.so.1 not in the package"
grep -qE '^\./usr/lib/(.*/)?pkgconfig/BriskDLL\.pc$' <<<"$files" || fail "BriskDLL.pc not in the package"
if grep -qE '^\./usr/local|^\./etc/udev' <<<"$files"; then fail "files outside /usr or in /etc/udev"; fi

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = ohmwise ] || fail "Package"
[ "$(field Version)" = 1.0.0.0 ] || fail "Version $(field Version)"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "Architecture"
depends=$(field Depends)
# dpkg-shlibdeps adds the libraries the program links, with versions.
for library in libc6 libstdc++6 libqt6widgets6 libudev1 libmosquitto1 fonts-dseg; do
    grep -q "$library" <<<"$depends" || fail "Depends lacks $library: $depends"
done
# The chart draws itself: no chart library is pulled in.
if grep -q libqt6charts <<<"$depends"; then fail "Depends on Qt Charts: $depends"; fi
grep -qE 'libqt6widgets6 \(>= ' <<<"$depends" || fail "Depends without versions: $depends"
[ -n "$(field Maintainer)" ] && [ -n "$(field Description)" ] || fail "Maintainer or Description"

dpkg-deb -e "$deb" "$work/control"
for script in postinst postrm; do
    [ -x "$work/control/$script" ] || fail "no $script"
    grep -q 'udevadm control --reload-rules' "$work/control/$script" || fail "$script does not reload udev"
    sh -n "$work/control/$script" || fail "$script is not valid sh"
done
echo "package $(basename "$deb") is complete"
