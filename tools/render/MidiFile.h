#pragma once
// A reader of Standard MIDI Files, formats 0 and 1, for the render tool's
// --score: it keeps the notes, controllers and pitch bends of every track,
// each with its exact time, and refuses what it cannot read with the byte
// offset where it found it. It holds the timing rules that every reader of
// these files in this project follows, so that a file's events land on the
// same frames wherever it is played:
//
// - The tracks are merged into one list ordered by absolute tick; events at
//   the same tick keep their order: track first, then place in the track.
//   Format 2 (independent sequences) is refused.
// - Division with the top bit clear: ticks per quarter note (ppq). A tempo
//   event (meta 0x51: microseconds per quarter, 500000 until the first)
//   applies from its tick on, to every track. Time is kept exactly, in
//   integers: T = sum of (ticks since the last event) x (tempo then), in
//   microsecond-ticks; an event lies at T / (ppq x 10^6) seconds.
// - Division with the top bit set: the high byte is minus the frames per
//   second (-24, -25, -29, -30; -29 is 30000/1001) and the low byte the
//   ticks per frame (tpf): an event lies at ticks / (fps x tpf) seconds,
//   ticks x 1001 / (30000 x tpf) for -29. Tempo events change nothing.
// - With the time N / D seconds, the event's frame at rate R is the exact
//   N x R / D rounded half up: q = N / D, r = N % D, frame = q x R +
//   floor((2 r R + D) / (2 D)), in integer arithmetic (MidiTime::frameAt).
// - A note-on of velocity 0 is a note-off. Running status holds between
//   channel messages of a track; a meta or SysEx event cancels it. Meta
//   events (0xFF) and SysEx (0xF0, 0xF7) are skipped by their lengths.
//   Program change, channel pressure and poly pressure are read and
//   dropped; controllers and pitch bend (14 bits, 8192 the centre) are
//   kept. The channel is kept, and ignored by the player (as by the
//   library's allocator).
// - Unknown chunks are skipped. A track ends at its end-of-track event or
//   at the end of its chunk.
// - Bounds: at most kMaxBytes of file (the score reader's), kMaxTracks
//   tracks, kMaxEvents events kept (tempo changes counted), kMaxTicks ticks
//   a track, and no kept event past kMaxSeconds. A chunk or an event that
//   runs past the end of the file or of its track, whatever length it
//   claims, is an error at its byte offset; nothing is read past the end.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// An exact time: numerator / denominator seconds.
struct MidiTime {
    uint64_t numerator = 0;
    uint64_t denominator = 1;

    // The frame at `rate` frames per second, rounded half up.
    int64_t frameAt(int rate) const;
    double seconds() const { return static_cast<double>(numerator) / static_cast<double>(denominator); }
};

struct MidiEvent {
    enum class Kind { NoteOn, NoteOff, Control, PitchBend };

    uint64_t tick = 0;  // absolute, from the start of its track
    MidiTime time;
    Kind kind = Kind::NoteOn;
    int channel = 0;
    int number = 0;     // the pitch, or the controller; 0 for a bend
    int value = 0;      // the velocity, the controller's value, or the bend (0 .. 16383)
    size_t offset = 0;  // where its message starts in the file
    int track = 0;
};

// What was read, in time order.
struct MidiSong {
    int format = 0;
    int tracks = 0;
    std::string division;  // "480 ticks per quarter note", "25 fps x 40 ticks per frame"
    std::vector<MidiEvent> events;
};

struct MidiFileError {
    size_t offset = 0;
    std::string message;
};

class MidiFile {
public:
    static constexpr size_t kMaxBytes = size_t{4} << 20;  // 4 MiB, as a score
    static constexpr int kMaxTracks = 1024;
    static constexpr size_t kMaxEvents = 100000;
    // With a tempo below 2^24 us, T stays below 2^56: no sum can overflow.
    static constexpr uint64_t kMaxTicks = 0xFFFFFFFFu;
    static constexpr uint64_t kMaxSeconds = 600;

    // Whether `bytes` start as a MIDI file does ("MThd").
    static bool recognises(std::string_view bytes);

    // Reads the whole file. False, with `error` at the first byte it cannot
    // read, for a file it refuses.
    static bool read(std::string_view bytes, MidiSong& song, MidiFileError& error);
};
