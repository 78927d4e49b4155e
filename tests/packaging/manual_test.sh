#!/usr/bin/env bash
# Every chapter title of the user manual is in the built PDF, and so is
# every picture the chapters show.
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
pictures=$(cat "$@" | grep -o '!\[[^]]*\]([^)]*)' | wc -l)
shown=$(pdfimages -list "$pdf" | tail -n +3 | wc -l)
if [ "$shown" -lt "$pictures" ]; then
    echo "the PDF shows $shown of the chapters' $pictures pictures"
    missing=1
fi
exit $missing
