#pragma once
// The demo host's score: plain text, one event per line.
//
//   # a comment; blank lines are ignored
//   0        on 57 100          time in seconds, then the event
//   0.5s     off 57             seconds may carry an "s"
//   36000f   set volume -6      frames carry an "f"
//   1.25     cc 123 0           a MIDI controller and its value (cc 64: the pedal)
//   1.5      pitchbend 12288    the pitch wheel, 0 to 16383, 8192 the centre
//   2        allnotesoff hard   "hard" silences at once; without it, a release
//
// Times run from 0 to 600 s; events need not be in time order. A UTF-8
// byte order mark before the first line is skipped.
#include <cstddef>
#include <string>
#include <vector>

#include "MidiFile.h"

// When an event happens, as the score wrote it: frames are known only once
// the sample rate is.
struct ScoreTime {
    double seconds = 0.0;
    long frames = 0;
    bool inFrames = false;
    // A MIDI file's event: exactly this many seconds, whatever the rate.
    bool exact = false;
    MidiTime exactSeconds;

    long frameAt(int rate) const;
};

struct ScoreEvent {
    enum class Kind { NoteOn, NoteOff, Set, Control, AllNotesOff, PitchBend };

    ScoreTime time;
    Kind kind = Kind::NoteOn;
    int number = 0;        // the pitch, or the controller
    int value = 0;         // the velocity, the controller's value, or the wheel's
    bool hard = false;     // allnotesoff hard
    std::string name;      // set: the parameter's path or label
    double amount = 0.0;   // set: the value
    int line = 0;          // where it was written, for errors found later (0 in a MIDI file)
    int nameColumn = 0;    // set: where the name starts
    int amountColumn = 0;  // set: where the value starts
};

// A place in the score (line and column count from 1) and what is wrong there.
struct ScoreError {
    int line = 0;
    int column = 0;
    std::string message;
};

class ScoreReader {
public:
    // The longest time a score may name, in seconds.
    static constexpr double kMaxSeconds = 600.0;
    // The most frames a time may name: 600 s at 192 kHz.
    static constexpr long kMaxFrames = 600L * 192000L;
    // The largest score file and the longest line read: past them a file is
    // no score, and reading it on would only cost memory.
    static constexpr size_t kMaxBytes = size_t{4} << 20;  // 4 MiB
    static constexpr size_t kMaxLineBytes = 4096;
    // The most events a score may hold: far more than a score of 600 s
    // plays, and few enough that holding them (read, then scheduled) costs
    // some 20 MB at most.
    static constexpr size_t kMaxEvents = 100000;

    // Reads the file at `path` into `text`. False, with `error` saying why,
    // when it cannot be read or holds more than kMaxBytes (it is read no
    // further: /dev/zero has no end).
    static bool load(const std::string& path, std::string& text, std::string& error);

    // Reads a whole score into `events`, in the order written. On the first
    // line it cannot read, returns false with `error` naming the place.
    static bool read(const std::string& text, std::vector<ScoreEvent>& events, ScoreError& error);

    // A MIDI file's notes, controllers and bends as score events, at their
    // exact times, in the file's order.
    static std::vector<ScoreEvent> fromMidi(const MidiSong& song);
};
