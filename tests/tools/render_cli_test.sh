#!/bin/sh
# The demo host's command line: its errors exit non-zero and leave no output
# file behind; renders write WAV files in the format asked for and report
# clipping; a key-off ends a note within --release and --velocity sets a
# note's loudness; the demo score renders from its file; --dsp finds the
# other plug-ins of the build.
#   render_cli_test.sh path/to/orvik_render path/to/libOrvikPlugin_osc.so SOURCE_DIR
set -u
render=$1
plugin=$2
source_dir=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

failed() {  # failed MESSAGE
  echo "FAIL: $1"; failures=$((failures + 1))
}

expect() {  # expect STATUS DESCRIPTION -- ARGS...
  want=$1; what=$2; shift 3
  "$render" --plugin "$plugin" "$@" >"$work/out.txt" 2>"$work/err.txt"
  got=$?
  if [ "$got" -ne "$want" ]; then
    failed "$what: exit $got, expected $want"; cat "$work/err.txt"
  fi
}

no_file() {  # no_file PATH DESCRIPTION
  if [ -e "$1" ] || ls "$1".partial.* >/dev/null 2>&1; then failed "$2 left $1 behind"; fi
}

says() {  # says FILE TEXT DESCRIPTION: FILE holds TEXT, a fixed string
  grep -qF -- "$2" "$1" || { failed "$3: no '$2' in $(basename "$1")"; sed 's/^/  | /' "$1"; }
}

wav_format() {  # wav_format PATH: the format tag and bits per sample of the fmt chunk
  echo $(od -An -tu2 -j20 -N2 "$1") $(od -An -tu2 -j34 -N2 "$1")
}

expect 2 "unknown option" -- --loud --output "$work/a.wav"
no_file "$work/a.wav" "unknown option"
expect 2 "bad number" -- --voices seven --output "$work/b.wav"
no_file "$work/b.wav" "bad number"
expect 2 "number out of range" -- --block 0 --output "$work/b.wav"
expect 2 "missing value" -- --output
expect 2 "unknown format" -- --format pcm8 --output "$work/b.wav"
expect 2 "--seconds with a score" -- --score "$work/x.score" --seconds 2 --output "$work/b.wav"
expect 2 "--tail without a score" -- --tail 2 --output "$work/b.wav"
expect 2 "--rate with an input file" -- --input "$work/x.wav" --rate 44100 --output "$work/b.wav"
for value in -0.01 10.5 nan inf -inf 1,5 ""; do
  expect 2 "--release $value" -- --release "$value" --output "$work/b.wav"
  says "$work/err.txt" "invalid value for --release" "--release $value"
done
for value in yes 1 ON ""; do
  expect 2 "--velocity $value" -- --velocity "$value" --output "$work/b.wav"
done
no_file "$work/b.wav" "an option refused"
expect 1 "missing input file" -- --input "$work/nothing.wav" --output "$work/c.wav"
no_file "$work/c.wav" "missing input file"
says "$work/err.txt" "cannot read input" "missing input"
printf 'not a sound file' > "$work/text.wav"
expect 1 "unreadable input file" -- --input "$work/text.wav" --output "$work/d.wav"
no_file "$work/d.wav" "unreadable input file"
expect 1 "unwritable output" -- --seconds 0.5 --output "$work/no/such/dir/e.wav"
expect 1 "missing plug-in" -- --plugin "$work/libnothing.so" --output "$work/f.wav"
no_file "$work/f.wav" "missing plug-in"
expect 0 "help" -- --help
says "$work/out.txt" "usage: orvik_render" "--help"
says "$work/out.txt" "--plot FILE.png" "--help"
says "$work/out.txt" "Limits: a score file holds at most 4 MiB, a line of it 4096 bytes, and" "--help"
says "$work/out.txt" "100000 events; a MIDI file 1024 tracks and 100000 events;" "--help"
says "$work/out.txt" "an input file's sample rate is 1 to 192000 Hz; a render" "--help"
says "$work/out.txt" "lasts at most 1200 s (events up to 600 s, then the tail)." "--help"

# Parameters: listed by index, path and label; an unknown name lists them.
expect 0 "list" -- --list --output "$work/l.wav"
no_file "$work/l.wav" "--list"
says "$work/out.txt" "parameters with 8 voices:" "--list"
for row in "0      /Polyphonic/Voices/Panic              Panic         0          1          0" \
           "1      /Polyphonic/Voices/Oscillator/freq    freq    Hz    20         24000      1000" \
           "2      /Polyphonic/Voices/Oscillator/volume  volume  dB    -96        0          -24"; do
  says "$work/out.txt" "$row" "--list"
done
expect 0 "list for one voice" -- --list --voices 1
says "$work/out.txt" "1      /Oscillator/volume  volume  dB    -96        0          -24" "--list --voices 1"
expect 2 "unknown --set name" -- --seconds 0.5 --set vol=-6 --output "$work/s.wav"
no_file "$work/s.wav" "unknown --set name"
says "$work/err.txt" "unknown parameter 'vol'; the plug-in has /Polyphonic/Voices/Panic (Panic), /Polyphonic/Voices/Oscillator/freq (freq), /Polyphonic/Voices/Oscillator/volume (volume)" "unknown --set name"
expect 2 "--set out of range" -- --seconds 0.5 --set volume=3 --output "$work/s.wav"
says "$work/err.txt" "volume takes values from -96 to 0, not 3" "--set out of range"
expect 2 "--set without a value" -- --seconds 0.5 --set volume --output "$work/s.wav"
no_file "$work/s.wav" "a refused --set"

# Scores: a line that cannot be read is named by file, line and column.
printf '# two notes\n0 on 60 100\n0.5 of 60\n' > "$work/typo.score"
expect 1 "bad score line" -- --score "$work/typo.score" --output "$work/t.wav"
no_file "$work/t.wav" "bad score line"
says "$work/err.txt" "typo.score:3:5: unknown event 'of'" "bad score line"
printf '0 on 60 100\n\n1 set Volume -6\n' > "$work/name.score"
expect 1 "unknown parameter in a score" -- --score "$work/name.score" --output "$work/t.wav"
no_file "$work/t.wav" "unknown parameter in a score"
says "$work/err.txt" "name.score:3:7: unknown parameter 'Volume'" "unknown parameter in a score"
expect 1 "missing score" -- --score "$work/none.score" --output "$work/t.wav"
no_file "$work/t.wav" "missing score"
says "$work/err.txt" "cannot read score" "missing score"
expect 1 "a directory for a score" -- --score "$work" --output "$work/t.wav"
no_file "$work/t.wav" "a directory for a score"

# A user score: it lasts until its last event plus the tail.
cat > "$work/user.score" <<'SCORE'
0      set volume -18
0      on 57 100
0.25   on 64 90
12000f set /Polyphonic/Voices/Oscillator/volume -6   # a quarter second in
0.5    cc 123 0
0.5    on 69 100
0.6    off 50   # never played
0.75   allnotesoff hard
SCORE
expect 0 "user score" -- --score "$work/user.score" --tail 0.25 --voices 4 --output "$work/u.wav"
says "$work/out.txt" "user.score, 8 events" "user score"
says "$work/out.txt" "length   48000 frames, 1.000 s at 48000 Hz" "user score"
says "$work/out.txt" "notes    3 played" "user score"
says "$work/out.txt" "unmatched key-offs: 1" "user score"
says "$work/out.txt" "format   float" "user score"
says "$work/out.txt" "before the score: Panic 0, freq 1000, volume -12" "user score"
says "$work/out.txt" "after it:         Panic 0, freq 1000, volume -6" "user score"
[ "$(wav_format "$work/u.wav")" = "3 32" ] || failed "the default format is not 32-bit float: $(wav_format "$work/u.wav")"
# The same render gives the same file: no peak chunk, which would hold the
# time of writing.
head -c 256 "$work/u.wav" | grep -q PEAK && failed "the float file has a time-stamped peak chunk"

# Integer formats report clipping on standard error; float keeps every value.
# Four voices at 0 dB over dc, each at its full level whatever the demo's
# velocities, peak near 3.75.
loud="--seconds 0.5 --signal dc --voices 4 --volume 0 --velocity off"
expect 0 "clipping pcm16" -- $loud --format pcm16 --output "$work/p16.wav"
says "$work/err.txt" "samples clipped in pcm16, the largest 3.7" "pcm16 clipping"
says "$work/err.txt" "(+11." "pcm16 clipping"
[ "$(wav_format "$work/p16.wav")" = "1 16" ] || failed "--format pcm16 wrote $(wav_format "$work/p16.wav")"
expect 0 "clipping pcm24" -- $loud --format pcm24 --output "$work/p24.wav"
says "$work/err.txt" "samples clipped in pcm24" "pcm24 clipping"
[ "$(wav_format "$work/p24.wav")" = "1 24" ] || failed "--format pcm24 wrote $(wav_format "$work/p24.wav")"
expect 0 "float keeps the peaks" -- $loud --output "$work/pf.wav"
[ -s "$work/err.txt" ] && failed "a float render reported: $(cat "$work/err.txt")"
says "$work/out.txt" "3.750" "float peak"
expect 0 "quiet pcm16" -- --seconds 0.5 --format pcm16 --output "$work/q.wav"
[ -s "$work/err.txt" ] && failed "a render that does not clip reported: $(cat "$work/err.txt")"
says "$work/out.txt" "format   pcm16, 0 samples clipped" "quiet pcm16"

expect 0 "short render" -- --seconds 0.5 --voices 2 --output "$work/g.wav"
if [ "$(head -c 4 "$work/g.wav" 2>/dev/null)" != "RIFF" ] || [ "$(wc -c < "$work/g.wav")" -lt 192000 ]; then
  failed "the render wrote no WAV file of half a second"
fi
says "$work/out.txt" "played" "short render"
# The written file is a valid input in turn, and a score pads it with silence.
expect 0 "render of a rendered file" -- --input "$work/g.wav" --output "$work/h.wav"
expect 0 "score over a shorter file" -- --input "$work/g.wav" --score "$work/user.score" --output "$work/i.wav"
says "$work/out.txt" "0.500 s padded with silence to 1.750 s" "score over a shorter file"

# The output streams to the file as it is rendered, and is the same, byte
# for byte, as when the whole render was held in memory and written at the
# end: these digests are of files written that way. With --release 0
# --velocity off the plug-in plays as its functions do by default, so those
# renders keep the digests they had before the tool set either; the last
# line's file is the input of the next render.
while read -r digest args; do
  # shellcheck disable=SC2086 # the arguments are words
  expect 0 "render $args" -- $args --output "$work/digest.wav"
  got=$(sha256sum < "$work/digest.wav" | cut -d' ' -f1)
  [ "$got" = "$digest" ] || failed "render '$args' wrote a file of digest $got, not $digest"
done <<DIGESTS
662ee6b6e259e3f989e8dd09bdc5cfbb3e8ea7f9babb00fb7a59a2c421db1774
fe99284f4e113c9583aff8d40309375641491b559c96dbdbef6e18fea392353f --score $work/user.score --tail 0.25 --voices 4 --format pcm16
ca0ea54cef092299332f63543d5e92d44ade14d8f547c40101ee0bcf2f29237b --signal noise --seconds 0.5 --rate 44100 --format pcm24 --block 100
608b0423ab592affbbc3ae72522b1c11ee26981a65f46e6c7d49835977b8c1b8 --release 0 --velocity off
67524a1c662e95ea38f655f6a355249876f827cdf070c6b86d4317df8ff0c468 --score $work/user.score --tail 0.25 --voices 4 --format pcm16 --release 0 --velocity off
a5c988fd90694eb4f257a001a28bc494b81afc70af2dcd462ede29fd611f3297 --signal noise --seconds 0.5 --rate 44100 --format pcm24 --block 100 --release 0 --velocity off
DIGESTS
cp "$work/digest.wav" "$work/noise.wav"
while read -r digest args; do
  # shellcheck disable=SC2086 # the arguments are words
  expect 0 "render of the noise $args" -- --input "$work/noise.wav" --score "$work/user.score" --voices 2 $args \
    --output "$work/digest.wav"
  [ "$(sha256sum < "$work/digest.wav" | cut -d' ' -f1)" = "$digest" ] ||
    failed "a sound file's render with '$args' wrote another file than before"
done <<DIGESTS
fca1a5badbf60c69bd4a28d2100571c48d416ea125f2cf2e893b23e5b8ce50b1
4752130e85c95fcc893cd93c069309ada61aaae4d8852b178aa5a32296cfdb4a --release 0 --velocity off
DIGESTS

# A Standard MIDI File, known by its header whatever its name: format 1, 96
# ticks a quarter, a tempo track (0.4 s a quarter, then 0.3 s from tick 96)
# and a track with the pedal and the wheel. --events lists each event at the
# frame worked out by hand (tick 120 is 0.4 + 24/320 s), and that list read
# back as a score renders the same bytes.
printf '\115\124\150\144\000\000\000\006\000\001\000\002\000\140\115\124\162\153\000\000\000\022\000\377\121\003\006\032\200\140\377\121\003\004\223\340\000\377\057\000\115\124\162\153\000\000\000\044\000\220\074\144\060\260\100\177\060\200\074\000\030\340\140\135\030\220\100\132\060\260\100\000\060\200\100\000\000\340\000\100\000\377\057\000' \
  > "$work/pedal.score"
expect 0 "a MIDI file" -- --score "$work/pedal.score" --signal dc --events "$work/pedal.events" --output "$work/m.wav"
says "$work/out.txt" "MIDI file format 1, 2 tracks, 96 ticks per quarter note, 8 events" "a MIDI file"
says "$work/out.txt" "sustain  on" "a MIDI file"
printf '0f on 60 100\n9600f cc 64 127\n19200f off 60\n22800f pitchbend 12000\n26400f on 64 90\n33600f cc 64 0\n40800f off 64\n40800f pitchbend 8192\n' \
  > "$work/pedal.expected"
cmp -s "$work/pedal.events" "$work/pedal.expected" || failed "--events listed $(cat "$work/pedal.events")"
expect 0 "the events as a score" -- --score "$work/pedal.events" --signal dc --output "$work/n.wav"
cmp -s "$work/m.wav" "$work/n.wav" || failed "the MIDI file and its events as a score rendered differently"
for setting in "--sustain off" "--bend-range 0"; do
  # shellcheck disable=SC2086 # the setting is two words
  expect 0 "a MIDI file with $setting" -- --score "$work/pedal.score" --signal dc $setting --output "$work/o.wav"
  cmp -s "$work/m.wav" "$work/o.wav" && failed "$setting changed nothing in a render with the pedal and the wheel"
done
head -c 60 "$work/pedal.score" > "$work/cut.mid"
expect 1 "a MIDI file cut short" -- --score "$work/cut.mid" --output "$work/cut.wav"
says "$work/err.txt" "cut.mid: byte 40: the 'MTrk' chunk claims 36 bytes, but only 12 follow" "a MIDI file cut short"
no_file "$work/cut.wav" "a MIDI file cut short"
expect 2 "--events on the output" -- --events "$work/same.wav" --output "$work/same.wav"
# The example file the tool's page shows.
expect 0 "the example MIDI file" -- --score "$source_dir/tools/render/pedal-and-bend.mid" --signal dc \
  --output "$work/example.wav"
says "$work/out.txt" "MIDI file format 1, 3 tracks, 480 ticks per quarter note, 185 events" "the example MIDI file"

# How notes end, over a constant input, which keeps a voice sounding for as
# long as it is not faded: the last frame that sounds lies past half the
# release after the key-off (frame 12000), where the note is 30 dB down,
# and before the end of the release plus one block, by when the faded voice
# is freed; with --release 0 the note sounds to the end.
printf '0 on 69 127\n0.25 off 69\n' > "$work/release.score"
last_sounding() {  # last_sounding FILE.wav: the last frame of a 16-bit stereo file with a sample not 0
  offset=$(grep -abo data "$1" | head -n 1 | cut -d: -f1)
  od -An -v -td2 -j$((offset + 8)) "$1" | tr -s ' ' '\n' |
    awk 'NF { if ($1 != 0) last = int(n / 2); n++ } END { print last + 0 }'
}
while read -r release earliest latest; do
  expect 0 "--release $release" -- --signal dc --score "$work/release.score" --tail 0.25 --voices 1 \
    --format pcm16 --release "$release" --output "$work/release.wav"
  last=$(last_sounding "$work/release.wav")
  [ "$last" -ge "$earliest" ] && [ "$last" -le "$latest" ] ||
    failed "with --release $release the note last sounds at frame $last, not from $earliest to $latest"
done <<RELEASES
0.05 13200 14912
0.2 16800 22112
0 23999 23999
RELEASES
expect 0 "the release in the summary" -- --seconds 0.5 --release 0.25 --output "$work/v.wav"
says "$work/out.txt" "release  0.25 s: a released note fades out by 60 dB in that time" "--release 0.25"
says "$work/out.txt" "velocity on: a note's velocity sets its loudness" "the default velocity"
expect 0 "the old endings in the summary" -- --seconds 0.5 --release 0 --velocity off --output "$work/v.wav"
says "$work/out.txt" "release  0 s: a released note sounds until its own output is silent" "--release 0"
says "$work/out.txt" "velocity off: every velocity sounds the same" "--velocity off"

# A note's velocity sets its loudness: at 64 its peak is 64/127 of the one
# at 127 (to the summary's six decimals), unless --velocity off.
peak_at() {  # peak_at VELOCITY ARGS...: the first channel's peak of one note over dc
  printf '0 on 69 %s\n' "$1" > "$work/velocity.score"
  shift
  expect 0 "velocity" -- --signal dc --score "$work/velocity.score" --tail 0.1 --voices 1 "$@" --output "$work/v.wav"
  awk '$1 == "0" && NF == 5 { print $2 }' "$work/out.txt"
}
for setting in on off; do
  soft=$(peak_at 64 --velocity $setting)
  loud=$(peak_at 127 --velocity $setting)
  want=$([ $setting = on ] && echo "64 / 127" || echo 1)
  awk -v soft="$soft" -v loud="$loud" "BEGIN { d = soft / loud - $want; exit !(loud > 0.1 && d < 1e-5 && d > -1e-5) }" ||
    failed "--velocity $setting: a note at 64 peaks at $soft, one at 127 at $loud"
done

# The picture: a PNG beside the WAV, neither left behind when either fails.
expect 0 "plot" -- --seconds 0.5 --plot "$work/p.png" --output "$work/p.wav"
[ "$(head -c 4 "$work/p.png" | od -An -c | tr -d ' ')" = "211PNG" ] || failed "--plot wrote no PNG file"
says "$work/out.txt" "and $work/p.png" "plot"
expect 1 "plot into no folder" -- --seconds 0.5 --plot "$work/no/such/dir/p.png" --output "$work/np.wav"
says "$work/err.txt" "cannot draw '$work/no/such/dir/p.png'" "plot into no folder"
no_file "$work/np.wav" "a plot that could not be written"
expect 2 "plot over the output" -- --seconds 0.5 --plot "$work/r.wav" --output "$work/r.wav"
no_file "$work/r.wav" "a plot over the output"

# A failed render leaves every older file as it was: the picture's name
# taken by a folder, or the WAV's.
echo "older sound" > "$work/older.wav"
mkdir "$work/folder.png"
expect 1 "plot named by a folder" -- --seconds 0.5 --plot "$work/folder.png" --output "$work/older.wav"
says "$work/err.txt" "Is a directory" "plot named by a folder"
[ "$(cat "$work/older.wav")" = "older sound" ] || failed "a failed plot replaced the older WAV"
echo "older picture" > "$work/older.png"
mkdir "$work/folder.wav"
expect 1 "output named by a folder" -- --seconds 0.5 --plot "$work/older.png" --output "$work/folder.wav"
says "$work/err.txt" "Is a directory" "output named by a folder"
[ "$(cat "$work/older.png")" = "older picture" ] || failed "a failed render replaced the older picture"
expect 1 "output named by a folder, no older picture" -- --seconds 0.5 --plot "$work/new.png" --output "$work/folder.wav"
no_file "$work/new.png" "a render whose WAV could not be named"
ls "$work" | grep -q -e '\.partial\.' -e '\.previous\.' && failed "temporaries left: $(ls "$work")"

# Every failure says why: a write refused part way (the file size limit,
# as a full disk refuses it), and a full disk (/dev/full, put where the
# tool writes its temporary: the process id is the shell's, which execs
# the tool) for the WAV, whose last bytes are written as it closes, and
# for the picture.
(ulimit -f 100 && trap '' XFSZ && exec "$render" --plugin "$plugin" --seconds 5 --output "$work/big.wav") \
  >"$work/out.txt" 2>"$work/err.txt" && failed "a write past the size limit succeeded"
says "$work/err.txt" "cannot write '$work/big.wav': File too large" "a write past the size limit"
no_file "$work/big.wav" "a write past the size limit"
full_disk() {  # full_disk TEMPORARY-OF ARGS...
  temporary=$1; shift
  sh -c 'ln -s /dev/full "$1.partial.$$" && shift && exec "$@"' sh "$temporary" "$render" --plugin "$plugin" "$@" \
    >"$work/out.txt" 2>"$work/err.txt" && failed "a render onto a full disk succeeded"
  rm -f "$temporary".partial.*
}
full_disk "$work/full.wav" --seconds 0.5 --rate 8000 --output "$work/full.wav"
says "$work/err.txt" "cannot write '$work/full.wav': No space left on device" "a full disk"
no_file "$work/full.wav" "a full disk"
full_disk "$work/full.png" --seconds 0.5 --plot "$work/full.png" --output "$work/fp.wav"
says "$work/err.txt" "cannot draw '$work/full.png': No space left on device" "a full disk for the picture"
no_file "$work/fp.wav" "a full disk for the picture"

# A render stopped from outside removes what it began, and ends by the
# signal. Ten minutes at 192 kHz last far longer than the wait for the
# temporary file to appear.
printf '600 off 1\n' > "$work/long.score"
"$render" --plugin "$plugin" --score "$work/long.score" --rate 192000 --output "$work/k.wav" >/dev/null 2>&1 &
pid=$!
waited=0
until ls "$work"/k.wav.partial.* >/dev/null 2>&1 || [ "$waited" -ge 300 ]; do sleep 0.1; waited=$((waited + 1)); done
ls "$work"/k.wav.partial.* >/dev/null 2>&1 || failed "a long render began no temporary file"
kill -TERM "$pid"
wait "$pid" 2>/dev/null  # the shell would say "Terminated"
status=$?
[ "$status" -eq 143 ] || failed "a render stopped by SIGTERM exited $status, not 143"
no_file "$work/k.wav" "a render stopped by SIGTERM"

# The progress line: on a terminal only, and gone from it at the end.
expect 0 "render to a file" -- --seconds 0.5 --output "$work/s.wav"
[ -s "$work/err.txt" ] && failed "a render with standard error in a file wrote to it: $(cat "$work/err.txt")"
script -qec "'$render' --plugin '$plugin' --seconds 0.5 --output '$work/t.wav' >/dev/null" /dev/null \
  </dev/null >"$work/terminal.txt" 2>&1 || failed "a render on a terminal failed"
says "$work/terminal.txt" "orvik_render: rendering 100%, 0.5 of 0.5 s" "progress on a terminal"
# What was written over the line last is blanks, as wide as the line.
last=$(tr '\r' '\n' < "$work/terminal.txt" | tail -n 1)
[ -z "$(printf '%s' "$last" | tr -d ' ')" ] && [ "${#last}" -ge 40 ] ||
  failed "the progress line stays on the terminal: '$last'"

# The demo score its README points at renders as a score file too.
grep -qF '](demo.score)' "$source_dir/tools/render/README.md" ||
  failed "tools/render/README.md does not point at demo.score"
expect 0 "the demo score" -- --score "$source_dir/tools/render/demo.score" --output "$work/r.wav"
says "$work/out.txt" "notes    24 played" "the demo score"

# --dsp finds a library of this build by its DSP's name; the buzz score
# plays through it, its notes ended by the instrument's own release.
"$render" --dsp buzz --list >"$work/out.txt" 2>"$work/err.txt" || failed "--dsp buzz --list failed"
says "$work/out.txt" "/Polyphonic/Voices/Buzz/cutoff" "--dsp buzz --list"
grep -Eq 'Buzz/cutoff +cutoff +Hz +20 ' "$work/out.txt" || failed "--list shows no unit for cutoff"
for name in "" Buzz ../osc "osc.so"; do
  "$render" --dsp "$name" --list >/dev/null 2>"$work/err.txt" && failed "--dsp '$name' was taken"
  says "$work/err.txt" "invalid value for --dsp" "--dsp '$name'"
done
"$render" --dsp osc --plugin "$plugin" --list >/dev/null 2>"$work/err.txt" && failed "--dsp with --plugin was taken"
"$render" --dsp buzz --score "$source_dir/tools/render/buzz.score" --output "$work/u.wav" >"$work/out.txt" 2>&1 ||
  failed "the buzz score failed"
says "$work/out.txt" "release  0 s" "a gated DSP's release"
says "$work/out.txt" "notes    13 played" "the buzz score"
"$render" --dsp buzz --release 0.2 --seconds 0.5 --output "$work/v.wav" >"$work/out.txt" 2>&1 ||
  failed "buzz with --release failed"
says "$work/out.txt" "release  0.2 s" "--release given for a gated DSP"

[ "$failures" -eq 0 ] && echo "all demo command-line checks passed"
exit "$failures"
