#!/bin/sh
# Runs the include check on the planted tree, whose includes go against the
# layer order in known places, and passes only when the check fails and
# reports exactly those.
#   expect_refusal.sh CHECK PLANTED LAYER...
set -u
check=$1
planted=$2
shift 2
output=$(sh "$check" "$planted" "$@" 2>&1)
status=$?
expected='dsp/Planted.cpp:6: dsp may not include plugin/
gui/Planted.h:5: gui may not include json/
json/Planted.h:4: json may not include support/
mixer/Planted.cpp:3: mixer may not include plugin/'
reported=$(printf '%s\n' "$output" | grep ' may not include ' | sed 's/ (.*//')
if [ "$status" -ne 1 ] || [ "$reported" != "$expected" ]; then
    printf 'the include check gave status %s (1 expected) and reported:\n%s\n' "$status" "$output"
    printf 'expected exactly:\n%s\n' "$expected"
    exit 1
fi
