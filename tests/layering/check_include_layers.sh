#!/bin/sh
# Fails when a file in a library folder includes a folder that is not
# below it in the layer order.
#   check_include_layers.sh ROOT LAYER...
# The layers are the library's folders under ROOT, lowest first; folders
# joined by "|" ("plugin|mixer") share a level and may not include each
# other. Every #include "folder/..." in ROOT/<layer> must name that layer or
# one before it; includes without a folder, and <...> includes, are left
# alone.
# Exit status: 0 when all follow the order, 1 on a violation, 2 on misuse.
set -eu
[ $# -ge 2 ] || { echo "usage: $0 ROOT LAYER..." >&2; exit 2; }
root=$1
shift
cd "$root"
files=$(for layer in $(printf '%s\n' "$@" | tr '|' '\n'); do
    if [ -d "$layer" ]; then find "$layer" -type f \( -name '*.h' -o -name '*.c' -o -name '*.cpp' \); fi
done | LC_ALL=C sort)
[ -n "$files" ] || { echo "no sources under $root for the layers $*" >&2; exit 2; }

# Word splitting of $files is wanted: the library's file names hold no spaces.
# shellcheck disable=SC2086
awk -v layers="$*" '
BEGIN {
    count = split(layers, order, " ")
    for (i = 1; i <= count; i++) {
        siblings = split(order[i], folders, "|")
        for (j = 1; j <= siblings; j++) level[folders[j]] = i
    }
}
FNR == 1 { split(FILENAME, parts, "/"); folder = parts[1] }
/^[ \t]*#[ \t]*include[ \t]*"[^"\/]+\// {
    used = $0
    sub(/^[^"]*"/, "", used)
    sub(/\/.*/, "", used)
    checked++
    if (!(used in level) || level[used] > level[folder] || (level[used] == level[folder] && used != folder)) {
        line = $0
        sub(/^[ \t]*/, "", line)
        print FILENAME ":" FNR ": " folder " may not include " used "/ (" line ")"
        violations++
    }
}
END {
    if (violations) {
        print violations " includes against the layer order " layers
        exit 1
    }
    if (!checked) {
        print "no #include \"folder/...\" found: wrong ROOT or layers?"
        exit 2
    }
    print checked " includes follow the layer order " layers
}
' $files
