#!/usr/bin/env bash
# Builds the README's C example outside the tree and runs it, one of three
# ways a C or C++ build takes the library:
#   consumer_test.sh add_subdirectory SOURCE WORK
#   consumer_test.sh find_package     SOURCE WORK PREFIX
#   consumer_test.sh pkg-config       SOURCE WORK PREFIX CC
# PREFIX holds an install of the library (cmake --install). The example
# prints the version and the peak of a note; it must be the project's
# version and a sound.
set -euo pipefail
way=$1 source=$2 work=$3
rm -rf "$work" && mkdir -p "$work"
example=$work/example.c
# The README's first C block, as it stands.
awk '/^```c$/ { inside = 1; next } inside && /^```$/ { exit } inside' "$source/README.md" > "$example"
[ -s "$example" ] || { echo "no C example in $source/README.md" >&2; exit 1; }
consumer=$source/tests/consumer/project

case "$way" in
  add_subdirectory)
    cmake -S "$consumer" -B "$work/build" -DEXAMPLE="$example" -DORVIK_SOURCE_DIR="$source" >/dev/null
    cmake --build "$work/build" -j4 >/dev/null
    program=$work/build/example ;;
  find_package)
    cmake -S "$consumer" -B "$work/build" -DEXAMPLE="$example" -DCMAKE_PREFIX_PATH="$4" >/dev/null
    cmake --build "$work/build" >/dev/null
    program=$work/build/example ;;
  pkg-config)
    export PKG_CONFIG_PATH=$4/lib/pkgconfig
    # shellcheck disable=SC2046 # the flags are words
    "$5" -o "$work/example" "$example" $(pkg-config --cflags --libs orvik) -lm -Wl,-rpath,"$4/lib"
    program=$work/example ;;
  *) echo "unknown way: $way" >&2; exit 2 ;;
esac
"$program"
