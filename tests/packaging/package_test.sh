#!/usr/bin/env bash
# The Debian packages: their control fields and scripts, and their files once
# unpacked into a scratch root (dpkg -x), as a person installing them gets
# them.
#   package_test.sh BUILD_DIR
set -euo pipefail
build="$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1) ||
    { cat "$work/cpack.log"; fail "cpack"; }
version=1.0.0.0
arch=$(dpkg --print-architecture)
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
libdir=usr/lib/$multiarch
packages=(ohmwise ohmwise-log libbriskdll1 libbriskdll-dev)
deb() { echo "$work/out/$1_${version}_$arch.deb"; }
for package in "${packages[@]}"; do
    [ -f "$(deb "$package")" ] || fail "no package $package: $(ls "$work/out")"
done
[ "$(find "$work/out" -maxdepth 1 -name '*.deb' | wc -l)" -eq ${#packages[@]} ] ||
    fail "other packages besides ${packages[*]}: $(ls "$work/out")"

# Each package's files as "./path", and the scratch root with all of them.
files() { dpkg-deb -c "$(deb "$1")" | awk '{ $1=$2=$3=$4=$5=""; print substr($0, 6) }' | sed 's/ -> .*//'; }
root="$work/root"
for package in "${packages[@]}"; do
    dpkg -x "$(deb "$package")" "$root"
    files "$package" >"$work/$package.files"
done
has() { grep -qxF -- "./$2" "$work/$1.files"; }
owner() {
    local package
    for package in "${packages[@]}"; do has "$package" "$1" && echo "$package"; done
}

for file in usr/bin/ohmwise usr/share/man/man1/ohmwise.1.gz usr/share/ohmwise/Language/ru_RU.ini \
    usr/share/ohmwise/Language/en_US.ini "usr/share/ohmwise/User Manual.pdf" \
    usr/share/doc/ohmwise/user-manual.pdf usr/share/ohmwise/udev/60-ohmwise.rules \
    usr/share/applications/org.ohmwise.Ohmwise.desktop \
    usr/share/icons/hicolor/scalable/apps/org.ohmwise.Ohmwise.svg \
    usr/share/metainfo/org.ohmwise.ohmwise.metainfo.xml; do
    has ohmwise "$file" || fail "not in ohmwise: $file"
done
for file in usr/bin/ohmwise-log usr/share/man/man1/ohmwise-log.1.gz usr/lib/udev/rules.d/60-ohmwise.rules; do
    has ohmwise-log "$file" || fail "not in ohmwise-log: $file"
done
# The library in the multiarch folder, in its own package; the header, the
# link for the linker and the pkg-config file only in the -dev package.
for file in "$libdir/libBriskDLL.so.1" "$libdir/libBriskDLL.so.1.0.0"; do
    [ "$(owner "$file")" = libbriskdll1 ] || fail "$file in: $(owner "$file")"
done
for file in usr/include/BriskDLL.h "$libdir/libBriskDLL.so" "$libdir/pkgconfig/BriskDLL.pc"; do
    [ "$(owner "$file")" = libbriskdll-dev ] || fail "$file in: $(owner "$file")"
done
if cat "$work"/*.files | grep -E '\.(h|pc)$|libBriskDLL' | grep -v "^\./$libdir/" | grep -vx './usr/include/BriskDLL.h'; then
    fail "library files outside $libdir"
fi
[ "$(readlink "$root/$libdir/libBriskDLL.so")" = libBriskDLL.so.1 ] || fail "libBriskDLL.so does not name the SONAME"
[ "$(readelf -d "$root/$libdir/libBriskDLL.so.1.0.0" | sed -n 's/.*Library soname: \[\(.*\)\]/\1/p')" = libBriskDLL.so.1 ] ||
    fail "SONAME of the library"
pcfile="$root/$libdir/pkgconfig/BriskDLL.pc"
[ "$(PKG_CONFIG_PATH=$(dirname "$pcfile") pkg-config --variable=libdir BriskDLL)" -ef "$root/$libdir" ] ||
    fail "pkg-config libdir of the -dev package"
if cat "$work"/*.files | grep -E '^\./usr/local|^\./etc/udev|^\./usr/lib/pkgconfig|^\./usr/lib/[^/]*\.so'; then
    fail "files outside /usr, in /etc/udev or outside the multiarch folder"
fi
# No file in two packages: installing all of them at once would fail.
if sort "$work"/*.files | grep -v '/$' | uniq -d | grep .; then fail "files in more than one package"; fi

# Manual pages compressed, and roff inside.
if cat "$work"/*.files | grep '^\./usr/share/man/.*[^/]$' | grep -v '\.gz$'; then fail "uncompressed manual pages"; fi
for page in ohmwise ohmwise-log; do
    zcat "$root/usr/share/man/man1/$page.1.gz" | grep -q "^\.TH \"$page\" \"1\"" || fail "man page $page"
done
zcat "$root/usr/share/man/man1/ohmwise-log.1.gz" | grep -q -- "--mqtt-password-file" || fail "ohmwise-log.1 lacks its options"

# Each package: a machine-readable copyright file and the changelog of this
# version, compressed.
for package in "${packages[@]}"; do
    doc="$root/usr/share/doc/$package"
    [ -f "$doc/copyright" ] || fail "no copyright in $package"
    head -1 "$doc/copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
        fail "copyright of $package is not DEP-5"
    grep -q '^Files: \*$' "$doc/copyright" && grep -q '^License: ' "$doc/copyright" || fail "copyright of $package"
    gzip -t "$doc/changelog.gz" || fail "changelog of $package"
    zcat "$doc/changelog.gz" >"$work/changelog"
    [ "$(dpkg-parsechangelog -l "$work/changelog" -S Version)" = "$version" ] || fail "changelog version of $package"
    [ "$(dpkg-parsechangelog -l "$work/changelog" -S Source)" = ohmwise ] || fail "changelog source of $package"
done

# Help opens share/ohmwise/"User Manual.pdf": a link to the manual among the
# documentation, inside the package.
link="$root/usr/share/ohmwise/User Manual.pdf"
[ -L "$link" ] || fail "User Manual.pdf is not a link"
[ "$(readlink "$link")" = ../doc/ohmwise/user-manual.pdf ] || fail "User Manual.pdf -> $(readlink "$link")"
file -L "$link" | grep -q 'PDF document' || fail "User Manual.pdf does not lead to a PDF file"

# The desktop entry and the metainfo, valid without remarks; the release
# is this version, dated as the changelog; the screenshots are in the package.
desktop="$root/usr/share/applications/org.ohmwise.Ohmwise.desktop"
[ -z "$(desktop-file-validate "$desktop" 2>&1)" ] || fail "desktop-file-validate: $(desktop-file-validate "$desktop" 2>&1)"
grep -qx 'StartupWMClass=ohmwise' "$desktop" || fail "desktop entry without StartupWMClass=ohmwise"
metainfo="$root/usr/share/metainfo/org.ohmwise.ohmwise.metainfo.xml"
validation=$(appstreamcli validate --no-net --pedantic "$metainfo" 2>&1) || fail "appstreamcli: $validation"
if grep -E '^[EWIP]: ' <<<"$validation"; then fail "appstreamcli has remarks"; fi
grep -q "<release version=\"$version\" date=\"[0-9]\{4\}-[0-9][0-9]-[0-9][0-9]\"" "$metainfo" || fail "metainfo release"
released=$(sed -n 's/.*<release version="[^"]*" date="\([^"]*\)".*/\1/p' "$metainfo")
zcat "$root/usr/share/doc/ohmwise/changelog.gz" >"$work/changelog"
[ "$(date -u -d "$(dpkg-parsechangelog -l "$work/changelog" -S Date)" +%F)" = "$released" ] ||
    fail "metainfo release $released, changelog $(dpkg-parsechangelog -l "$work/changelog" -S Date)"
grep -q '<content_rating type="oars-1.1"' "$metainfo" || fail "metainfo without a content rating"
images=$(sed -n 's/.*<image[^>]*>\(.*\)<\/image>.*/\1/p' "$metainfo")
[ "$(wc -l <<<"$images")" -ge 2 ] || fail "metainfo screenshots: $images"
while read -r image; do
    shot="$root/usr/share/ohmwise/screenshots/$(basename "$image")"
    file "$shot" | grep -q 'PNG image data' || fail "screenshot $(basename "$image") not in the package"
done <<<"$images"
for feature in CSV [Ss]tatistics limits SVG ohmwise-log MQTT; do
    grep -q "$feature" "$metainfo" || fail "metainfo does not name $feature"
done

# Control fields. Dependencies come from dpkg-shlibdeps: every library a
# program or the library links has its package among the Depends, with a
# version.
field() { dpkg-deb -f "$(deb "$1")" "$2"; }
names() { tr ',|' '\n\n' | sed 's/(.*//; s/ //g' | grep .; }
for package in "${packages[@]}"; do
    [ "$(field "$package" Package)" = "$package" ] || fail "Package of $package"
    [ "$(field "$package" Version)" = "$version" ] || fail "Version of $package: $(field "$package" Version)"
    [ "$(field "$package" Architecture)" = "$arch" ] || fail "Architecture of $package"
    [ -n "$(field "$package" Maintainer)" ] && [ -n "$(field "$package" Description)" ] ||
        fail "Maintainer or Description of $package"
done
for binary in ohmwise:usr/bin/ohmwise ohmwise-log:usr/bin/ohmwise-log libbriskdll1:$libdir/libBriskDLL.so.1.0.0; do
    package=${binary%%:*}
    depends=$(field "$package" Depends)
    for soname in $(readelf -d "$root/${binary#*:}" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
        provider=$(dpkg -S "*/$multiarch/$soname" 2>/dev/null | sed -n '1s/:.*//p')
        [ -n "$provider" ] || fail "no installed package has $soname"
        grep -qF ", $provider (>= " <<<", $depends" || fail "$package links $soname, Depends lacks $provider: $depends"
    done
done
grep -qE '(^|, )libqt6widgets6 \(>= ' <<<"$(field ohmwise Depends)" || fail "ohmwise Depends: $(field ohmwise Depends)"
for depend in fonts-dseg fonts-wine "ohmwise-log (= $version)"; do
    grep -qF "$depend" <<<"$(field ohmwise Depends)" || fail "ohmwise Depends lacks $depend"
done
# The chart draws itself: no chart library is pulled in.
if grep -q libqt6charts <<<"$(field ohmwise Depends)"; then fail "ohmwise depends on Qt Charts"; fi
[ "$(field libbriskdll-dev Depends)" = "libbriskdll1 (= $version)" ] || fail "libbriskdll-dev Depends"
grep -q udev <<<"$(field ohmwise-log Recommends)" || fail "ohmwise-log does not recommend udev"
# The logger installs on a machine without a desktop: nothing it depends on,
# however far down, is a Qt GUI, X or OpenGL library.
closure=$(names <<<"$(field ohmwise-log Depends)" | xargs apt-cache depends --recurse --no-recommends \
    --no-suggests --no-conflicts --no-breaks --no-replaces --no-enhances | grep -v '^ ' | sort -u)
grep -qx libqt6core6 <<<"$closure" || fail "apt-cache gave no closure: $closure"
if grep -E '^(libqt6(gui|widgets|charts|svg|printsupport)6|libx11-6|libxcb1|libgl1|libegl1|fonts-.*)$' <<<"$closure"; then
    fail "ohmwise-log pulls in GUI packages"
fi

# The maintainer scripts: udev reloaded by the logger's package (which has
# the rule); the library has the ldconfig trigger and no scripts.
for package in "${packages[@]}"; do dpkg-deb -e "$(deb "$package")" "$work/control-$package"; done
for script in postinst postrm; do
    control="$work/control-ohmwise-log"
    [ -x "$control/$script" ] || fail "no $script in ohmwise-log"
    grep -q 'udevadm control --reload-rules' "$control/$script" || fail "$script does not reload udev"
    sh -n "$control/$script" || fail "$script is not valid sh"
    for package in ohmwise libbriskdll1 libbriskdll-dev; do
        [ ! -e "$work/control-$package/$script" ] || fail "$package has a $script"
    done
done
control="$work/control-libbriskdll1"
grep -qx 'activate-noawait ldconfig' "$control/triggers" || fail "libbriskdll1 without the ldconfig trigger"
grep -qx "libBriskDLL 1 libbriskdll1 (>= $version)" "$control/shlibs" || fail "shlibs: $(cat "$control/shlibs")"
head -1 "$control/symbols" | grep -qx 'libBriskDLL.so.1 libbriskdll1 #MINVER#' || fail "symbols header"
grep -qx '\* Build-Depends-Package: libbriskdll-dev' "$control/symbols" || fail "symbols without Build-Depends-Package"
# The symbols file lists exactly what the packaged library exports.
diff <(sed -n 's/^ \([A-Za-z_][A-Za-z0-9_]*\)@Base .*/\1/p' "$control/symbols" | sort) \
     <(nm -D --defined-only "$root/$libdir/libBriskDLL.so.1.0.0" | awk '{print $3}' | sort) ||
    fail "the symbols file and the library's exports differ"

# Hardened and stripped: read-only relocations bound at start-up, position-
# independent executables, stack protector and fortified functions in use;
# no symbol table, debug information or .comment section.
for binary in usr/bin/ohmwise usr/bin/ohmwise-log "$libdir/libBriskDLL.so.1.0.0"; do
    elf="$root/$binary"
    readelf -lW "$elf" | grep -q GNU_RELRO || fail "$binary without RELRO"
    readelf -dW "$elf" | grep -qE '\(FLAGS\).*BIND_NOW|\(FLAGS_1\).*NOW' || fail "$binary without BIND_NOW"
    imports=$(nm -D --undefined-only "$elf")
    grep -q '__stack_chk_fail' <<<"$imports" || fail "$binary without stack protector"
    grep -E '__[a-z0-9_]+_chk' <<<"$imports" | grep -qv '__stack_chk_fail' || fail "$binary without fortified functions"
    if readelf -SW "$elf" | grep -E '\] \.(symtab|debug_[a-z]+|comment) '; then fail "$binary not stripped"; fi
done
for binary in usr/bin/ohmwise usr/bin/ohmwise-log; do
    readelf -dW "$root/$binary" | grep -qE '\(FLAGS_1\).*PIE' || fail "$binary is not a PIE"
done
echo "packages ${packages[*]} are complete"
