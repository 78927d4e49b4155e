#!/usr/bin/env bash
# Every chapter title of the user manual is in the built PDF.
#   manual_test.sh MANUAL.pdf CHAPTER.md...
set -euo pipefail
pdf="$1"
shift
text=$(pdftotext -layout "$pdf" - | tr -s ' ')
pages=$(pdfinfo "$pdf" | awk '/^Pages:/ {print $2}')
[ "$pages" -ge "$#" ] || { echo "only $pages pages for $# chapters"; exit 1; }
missing=0
for chapter in "$@"; do
    title=$(grep -m1 '^# ' "$chapter" | sed 's/^# //')
    [ -n "$title" ] || { echo "no title in $chapter"; missing=1; continue; }
    if ! grep -qF -- "$title" <<<"$text"; then
        echo "missing chapter title: $title"
        missing=1
    fi
done
exit $missing
