#!/bin/sh
# The demo host against hostile input, under a memory limit: a sound file
# whose header claims an absurd sample rate, /dev/zero or a huge line as a
# score, a byte order mark, binary bytes. Each is refused (status 1, with
# its reason) or read, never an abort, a flood of memory or raw control
# bytes on the terminal, and no output file is left behind. A long render
# stays within the limit: the tool holds no more than a few blocks of it.
#   render_limits_test.sh path/to/orvik_render path/to/libOrvikPlugin_osc.so MEMORY_KB
# MEMORY_KB is the address-space limit, or "none" in a sanitizer build,
# whose shadow memory needs terabytes of it: there every check runs all
# the same, without the limit.
set -u
render=$1
plugin=$2
memory_kb=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

failed() {  # failed MESSAGE
  echo "FAIL: $1"; failures=$((failures + 1))
}

# Runs the tool within the memory limit, its outputs in out.txt and err.txt.
limited() {  # limited STATUS DESCRIPTION -- ARGS...
  want=$1; what=$2; shift 3
  (
    if [ "$memory_kb" != none ]; then ulimit -v "$memory_kb" || exit 99; fi
    exec "$render" --plugin "$plugin" "$@"
  ) >"$work/out.txt" 2>"$work/err.txt"
  got=$?
  if [ "$got" -ne "$want" ]; then
    failed "$what: exit $got, expected $want"; sed 's/^/  | /' "$work/err.txt"
  fi
}

no_file() {  # no_file PATH DESCRIPTION
  if [ -e "$1" ] || ls "$1".partial.* >/dev/null 2>&1; then failed "$2 left $1 behind"; fi
}

says() {  # says FILE TEXT DESCRIPTION: FILE holds TEXT, a fixed string
  grep -qF -- "$2" "$1" || { failed "$3: no '$2' in $(basename "$1")"; sed 's/^/  | /' "$1"; }
}

# Only printable ASCII and line ends: nothing a terminal would act on.
printable_only() {  # printable_only FILE DESCRIPTION
  odd=$(LC_ALL=C tr -d '\n\040-\176' < "$1" | wc -c)
  [ "$odd" -eq 0 ] || { failed "$2: $odd unprintable bytes in $(basename "$1")"; od -c "$1" | head -5; }
}

# Writes the 32-bit little-endian number given as four octal escapes at
# byte OFFSET of FILE.
patch() {  # patch FILE OFFSET BYTES
  printf "$3" | dd of="$1" bs=1 seek="$2" conv=notrunc 2>/dev/null
}

# A WAV header holds the sample rate at byte 24 and the byte rate at 28.
limited 0 "a short sound file" -- --seconds 0.5 --rate 8000 --output "$work/short.wav"
cp "$work/short.wav" "$work/fast.wav"
patch "$work/fast.wav" 24 '\000\224\065\167'  # 2,000,000,000 Hz
patch "$work/fast.wav" 28 '\000\224\065\167'
printf '600 on 60 100\n' > "$work/late.score"
limited 1 "a sound file at 2 GHz" -- --input "$work/fast.wav" --score "$work/late.score" --output "$work/a.wav"
says "$work/err.txt" "claims a sample rate of 2000000000 Hz; the tool renders at 1 to 192000 Hz" "a sound file at 2 GHz"
no_file "$work/a.wav" "a sound file at 2 GHz"
# 3 Hz: 4000 frames last more than the longest render.
cp "$work/short.wav" "$work/slow.wav"
patch "$work/slow.wav" 24 '\003\000\000\000'
patch "$work/slow.wav" 28 '\030\000\000\000'
limited 1 "a sound file of 1333 s" -- --input "$work/slow.wav" --output "$work/b.wav"
says "$work/err.txt" "lasts 1333.333 s; a render lasts at most 1200 s" "a sound file of 1333 s"
no_file "$work/b.wav" "a sound file of 1333 s"

# Scores that are no scores.
limited 1 "/dev/zero as the score" -- --score /dev/zero --output "$work/c.wav"
says "$work/err.txt" "score '/dev/zero' holds more than 4 MiB, the most a score may hold" "/dev/zero"
no_file "$work/c.wav" "/dev/zero as the score"
head -c 67108864 /dev/zero | tr '\0' 'x' | sed 's/^/0 on /' > "$work/huge.score"
limited 1 "a score of one 64 MiB line" -- --score "$work/huge.score" --output "$work/d.wav"
says "$work/err.txt" "holds more than 4 MiB" "a 64 MiB line"
no_file "$work/d.wav" "a score of one 64 MiB line"
{ printf '0 on 60 100\n0 on '; head -c 1048576 /dev/zero | tr '\0' 'x'; printf '\n'; } > "$work/long.score"
limited 1 "a line of 1 MiB" -- --score "$work/long.score" --output "$work/e.wav"
says "$work/err.txt" "long.score:2:4097: a line may hold at most 4096 bytes; this one holds 1048581" "a line of 1 MiB"
no_file "$work/e.wav" "a line of 1 MiB"
printf '0 on 60 100\n0.5 \001\033[2J\033]0;title\007 60\n' > "$work/binary.score"
limited 1 "a score with control bytes" -- --score "$work/binary.score" --output "$work/f.wav"
says "$work/err.txt" "binary.score:2:5: unknown event '\\x01\\x1b[2J\\x1b]0;title\\x07'" "control bytes"
printable_only "$work/err.txt" "control bytes"
no_file "$work/f.wav" "a score with control bytes"
LC_ALL=C awk 'BEGIN { for (i = 255; i >= 0; i--) printf "%c", i }' > "$work/bytes.score"
limited 1 "every byte value as a score" -- --score "$work/bytes.score" --output "$work/g.wav"
says "$work/err.txt" "bytes.score:1:1: expected a time in seconds (1.5) or frames (72000f), found '\xff\xfe" "every byte"
printable_only "$work/err.txt" "every byte value"
no_file "$work/g.wav" "every byte value as a score"

yes '0 off 1' | head -c 4194304 > "$work/many.score"
limited 1 "a score of half a million events" -- --score "$work/many.score" --output "$work/j.wav"
says "$work/err.txt" "many.score:100001:1: a score may hold at most 100000 events" "half a million events"
no_file "$work/j.wav" "a score of half a million events"

# A score saved with a byte order mark plays as without it; one elsewhere is
# shown for what it is.
printf '\357\273\2770 on 60 100\n0.5 off 60\n' > "$work/bom.score"
limited 0 "a score with a byte order mark" -- --score "$work/bom.score" --output "$work/h.wav"
says "$work/out.txt" "bom.score, 2 events" "a byte order mark"
printf '0 on 60 100\n\357\273\2770.5 off 60\n' > "$work/bom2.score"
limited 1 "a byte order mark on line 2" -- --score "$work/bom2.score" --output "$work/i.wav"
says "$work/err.txt" "bom2.score:2:1: expected a time in seconds (1.5) or frames (72000f), found '\\xef\\xbb\\xbf0.5'" "a mark on line 2"

# A long render at the highest rate, written and then read back as an
# input, within a limit below what 40 s at 192 kHz would take in memory.
printf '40 off 1\n' > "$work/forty.score"
limited 0 "40 s at 192 kHz" -- --score "$work/forty.score" --tail 0 --rate 192000 --voices 1 --block 4096 \
  --format pcm16 --plot "$work/forty.png" --output "$work/forty.wav"
says "$work/out.txt" "length   7680000 frames, 40.000 s at 192000 Hz" "40 s at 192 kHz"
[ "$(wc -c < "$work/forty.wav")" -gt 30720000 ] || failed "40 s at 192 kHz wrote $(wc -c < "$work/forty.wav") bytes"
limited 0 "40 s at 192 kHz as input" -- --input "$work/forty.wav" --voices 1 --block 4096 --output "$work/again.wav"
says "$work/out.txt" "length   7680000 frames" "40 s at 192 kHz as input"

[ "$failures" -eq 0 ] && echo "all demo hostile-input checks passed"
exit "$failures"
