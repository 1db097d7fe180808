#!/bin/sh
# The demo host's command line: its errors exit non-zero and leave no output
# file behind; a short render writes a WAV file.
#   render_cli_test.sh path/to/orvik_render path/to/libOrvikPlugin_osc.so
set -u
render=$1
plugin=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

expect() {  # expect STATUS DESCRIPTION -- ARGS...
  want=$1; what=$2; shift 3
  "$render" --plugin "$plugin" "$@" >"$work/out.txt" 2>"$work/err.txt"
  got=$?
  if [ "$got" -ne "$want" ]; then
    echo "FAIL: $what: exit $got, expected $want"; cat "$work/err.txt"; failures=$((failures + 1))
  fi
}

no_file() {  # no_file PATH DESCRIPTION
  if [ -e "$1" ] || ls "$1".partial.* >/dev/null 2>&1; then
    echo "FAIL: $2 left $1 behind"; failures=$((failures + 1))
  fi
}

expect 2 "unknown option" -- --loud --output "$work/a.wav"
no_file "$work/a.wav" "unknown option"
expect 2 "bad number" -- --voices seven --output "$work/b.wav"
no_file "$work/b.wav" "bad number"
expect 2 "number out of range" -- --block 0 --output "$work/b.wav"
expect 2 "missing value" -- --output
expect 1 "missing input file" -- --input "$work/nothing.wav" --output "$work/c.wav"
no_file "$work/c.wav" "missing input file"
grep -q "cannot read input" "$work/err.txt" || { echo "FAIL: no message for a missing input"; failures=$((failures + 1)); }
printf 'not a sound file' > "$work/text.wav"
expect 1 "unreadable input file" -- --input "$work/text.wav" --output "$work/d.wav"
no_file "$work/d.wav" "unreadable input file"
expect 1 "unwritable output" -- --seconds 0.5 --output "$work/no/such/dir/e.wav"
expect 1 "missing plug-in" -- --plugin "$work/libnothing.so" --output "$work/f.wav"
no_file "$work/f.wav" "missing plug-in"
expect 0 "help" -- --help
grep -q "usage: orvik_render" "$work/out.txt" || { echo "FAIL: --help prints no usage"; failures=$((failures + 1)); }

expect 0 "short render" -- --seconds 0.5 --voices 2 --output "$work/g.wav"
if [ "$(head -c 4 "$work/g.wav" 2>/dev/null)" != "RIFF" ] || [ "$(wc -c < "$work/g.wav")" -lt 96000 ]; then
  echo "FAIL: the render wrote no WAV file of half a second"; failures=$((failures + 1))
fi
grep -q "notes .* played" "$work/out.txt" || { echo "FAIL: no summary"; failures=$((failures + 1)); }
# The written file is a valid input in turn.
expect 0 "render of a rendered file" -- --input "$work/g.wav" --output "$work/h.wav"

[ "$failures" -eq 0 ] && echo "all demo command-line checks passed"
exit "$failures"
