# Sourced by the fuzz scripts, from the project's root.
#
# fuzz_findings DIR BINARY prints every input that a libFuzzer run of BINARY
# left in DIR (its -artifact_prefix: crash-, leak-, timeout-, oom-, slow-unit-
# files): the path, its first 4 KiB in hex with the text beside them, and
# the command that replays it. Returns 1 when DIR holds none.
fuzz_findings() {
    local dir="$1" binary="$2" file found=1
    for file in "$dir"/*; do
        [ -f "$file" ] || continue
        found=0
        echo "reproducer: $file ($(wc -c <"$file") bytes)"
        head -c 4096 "$file" | od -A x -t x1z -v
        echo "replay: $binary $file"
    done
    return $found
}

# fuzz_error LOG prints what the sanitizer or libFuzzer said went wrong.
fuzz_error() {
    grep -E -m 8 'runtime error|ERROR: |SUMMARY: |==[0-9]+== ?ERROR|deadly signal' "$1" || true
}
