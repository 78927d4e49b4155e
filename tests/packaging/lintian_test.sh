#!/usr/bin/env bash
# The Debian packages pass lintian (-I --pedantic): no error, no warning,
# and no other information or pedantic tag than those listed, with why they
# stay, in lintian-info-tags.
#   lintian_test.sh BUILD_DIR
set -euo pipefail
build="$1"
allowed="$(dirname "$0")/lintian-info-tags"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
command -v lintian >/dev/null || fail "lintian is not installed (scripts/setup-debian.sh installs it)"
(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1) ||
    { cat "$work/cpack.log"; fail "cpack"; }
debs=("$work"/out/*.deb)
[ ${#debs[@]} -eq 4 ] || fail "${#debs[@]} packages: ${debs[*]}"
set +e
lintian -I --pedantic --fail-on error,warning "${debs[@]}" >"$work/lintian.out" 2>"$work/lintian.err"
status=$?
set -e
cat "$work/lintian.out"
grep -v 'running with root privileges is not recommended' "$work/lintian.err" || true
[ $status -eq 0 ] || fail "lintian exit status $status"
if grep -E '^[EW]: ' "$work/lintian.out"; then fail "lintian errors or warnings"; fi
unknown=0
while IFS= read -r line; do
    tag="${line#?: }"
    if ! grep -qxF -- "$tag" "$allowed"; then
        echo "not listed in lintian-info-tags: $line"
        unknown=1
    fi
done < <(grep -E '^[^N]: ' "$work/lintian.out" || true)
[ $unknown -eq 0 ] || fail "lintian tags that are not listed"
# Listed tags lintian no longer gives are only reported: the list can be
# shortened.
grep -vE '^(#|$)' "$allowed" | while IFS= read -r tag; do
    grep -qF -- ": $tag" "$work/lintian.out" || echo "note: listed but not given any more: $tag"
done
echo "lintian: no errors or warnings, $(grep -cE '^[^N]: ' "$work/lintian.out" || true) listed information tags"
