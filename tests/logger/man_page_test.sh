#!/usr/bin/env bash
# A manual page as man shows it on an 80-column terminal: groff has nothing
# to warn about, and each example is a command line of its own.
#   man_page_test.sh PAGE.1
set -euo pipefail
page="$1"
[ -f "$page" ] || { echo "no page $page" >&2; exit 1; }
warnings=$(groff -man -Tutf8 -ww -rLL=80n "$page" 2>&1 >/dev/null)
[ -z "$warnings" ] || { echo "groff warns: $warnings" >&2; exit 1; }
name=$(basename "$page" .1)
examples=$(groff -man -Tutf8 -rLL=80n "$page" 2>/dev/null | sed 's/.\x08//g' |
    sed -n '/^EXAMPLES/,/^[A-Z]/p' | grep -F -- "$name " || true)
[ -n "$examples" ] || { echo "no example of $name" >&2; exit 1; }
status=0
while IFS= read -r line; do
    count=$(grep -o -F -- "$name " <<<"$line" | wc -l)
    if [ "$count" -ne 1 ] || [[ ! "$line" =~ ^[[:space:]]*$name\  ]]; then
        echo "examples run together: $line" >&2
        status=1
    fi
done <<<"$examples"
exit $status
