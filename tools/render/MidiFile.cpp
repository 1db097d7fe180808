/*
 * Turns the bytes of a Standard MIDI File into one time-ordered list of events with exact
 * fractional times, and turns such a time into a frame number. A single cursor moves through the
 * header and then the chunks, and each track appends its kept events to a shared list. Only when
 * every announced track is in does a last pass sort that list and time it, because a tempo change
 * in one track affects all the others. The first failure ends the reading and leaves its offset
 * and message for the caller. Times stay integer fractions, so rounding happens once, in frameAt.
 */
#include "MidiFile.h"

#include <algorithm>
#include <cstdio>

namespace {

// A 128-bit unsigned number, for the one product that can pass 2^64.
struct Wide {
    uint64_t high = 0, low = 0;
};

// Long multiplication on 32-bit halves. `middle` adds three numbers below 2^32, so it cannot
// overflow, and its upper half is the carry into `high`.
Wide multiply(uint64_t a, uint64_t b)
{
    const uint64_t a0 = a & 0xFFFFFFFFu, a1 = a >> 32, b0 = b & 0xFFFFFFFFu, b1 = b >> 32;
    const uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
    const uint64_t middle = (p00 >> 32) + (p01 & 0xFFFFFFFFu) + (p10 & 0xFFFFFFFFu);
    return {p11 + (p01 >> 32) + (p10 >> 32) + (middle >> 32), (middle << 32) | (p00 & 0xFFFFFFFFu)};
}

Wide plus(Wide a, uint64_t b)
{
    a.low += b;
    // An unsigned sum smaller than one of its terms has wrapped, which is the carry.
    if (a.low < b) ++a.high;
    return a;
}

// floor(n / d) for a quotient that fits 64 bits and d below 2^63, one bit
// at a time.
uint64_t divide(Wide n, uint64_t d)
{
    uint64_t quotient = 0, remainder = 0;
    for (int bit = 127; bit >= 0; --bit) {
        const uint64_t word = bit >= 64 ? n.high : n.low;
        // The remainder is below d, hence below 2^63, before the shift, so doubling it and adding
        // a bit still fits 64 bits.
        remainder = (remainder << 1) | ((word >> (bit & 63)) & 1u);
        if (remainder >= d) {
            remainder -= d;
            // Quotient bits from 64 up would be zero under the precondition, so they have no place
            // to go and are not stored.
            if (bit < 64) quotient |= uint64_t{1} << bit;
        }
    }
    return quotient;
}

}  // namespace

// q x R + floor((2 r R + D) / (2 D)): the whole seconds exactly, and the
// rest, whose product 2 r R reaches 2^67 for a denominator of ppq x 10^6,
// in 128 bits.
int64_t MidiTime::frameAt(int rate) const
{
    // A negative rate counts as 0 and puts everything at frame 0, instead of wrapping to a huge
    // unsigned number.
    const uint64_t r = static_cast<uint64_t>(std::max(rate, 0));
    const uint64_t whole = numerator / denominator, rest = numerator % denominator;
    // Adding half the divisor before the floor rounds half up. For 500000 / 480000000 s at 44100
    // frames per second the exact value is 45.9375: (44100000000 + 480000000) / 960000000 floors
    // to 46.
    const uint64_t share = divide(plus(multiply(2 * rest, r), denominator), 2 * denominator);
    return static_cast<int64_t>(whole * r + share);
}

namespace {

std::string hexByte(unsigned byte)
{
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", byte & 0xFFu);
    return text;
}

constexpr uint32_t kDefaultTempo = 500000;  // microseconds per quarter note: 120 bpm
constexpr uint64_t kMicroseconds = 1000000;

// An event as its track holds it, tempo changes included, before the
// tracks are merged and timed.
struct TrackEvent {
    // Tick, offset and track are set for tempo changes too: they are sorted with the rest, then
    // left out of the song.
    MidiEvent event;
    bool tempo = false;
    uint32_t microsecondsPerQuarter = 0;
};

// How ticks become seconds.
struct Division {
    // Chooses which fields count: the frame pair when true, ticksPerQuarter when false.
    bool smpte = false;
    uint64_t ticksPerQuarter = 0;
    int framesPerSecond = 0;  // 24, 25, 29 (30000/1001) or 30
    uint64_t ticksPerFrame = 0;
};

// One pass over the file; fail() keeps the first message.
class Reader {
public:
    // Holds a view, not a copy, so the bytes must outlive the reader. A reader serves one file, as
    // the cursor is not rewound.
    explicit Reader(std::string_view bytes) : fBytes(bytes) {}

    bool read(MidiSong& song)
    {
        if (fBytes.size() > MidiFile::kMaxBytes)
            return fail(MidiFile::kMaxBytes,
                        "a MIDI file may hold at most " + std::to_string(MidiFile::kMaxBytes >> 20) + " MiB");
        int announced = 0;
        if (!readHeader(song, announced)) return false;
        std::vector<TrackEvent> events;
        int found = 0;
        // Counts only MTrk chunks, so an unknown chunk between tracks does not use up an announced
        // one. Bytes after the last announced track are not looked at.
        while (found < announced) {
            const size_t start = fPosition;
            if (fBytes.size() - fPosition < 8)
                return fail(start, "the header announces " + std::to_string(announced) +
                                       " tracks, but the file ends after " + std::to_string(found));
            const std::string_view type = fBytes.substr(fPosition, 4);
            fPosition += 4;
            const uint64_t length = be(4);
            // The claim is compared with what is left, not added to the position first; past this
            // check `end` lies within the file.
            if (length > fBytes.size() - fPosition)
                return fail(start, "the " + printableType(type) + " chunk claims " + std::to_string(length) +
                                       " bytes, but only " + std::to_string(fBytes.size() - fPosition) + " follow");
            const size_t end = fPosition + static_cast<size_t>(length);
            if (type == "MTrk") {
                // `found` is still the number of tracks before this one, so tracks are numbered
                // from 0.
                if (!readTrack(end, found, events)) return false;
                ++found;
            }
            fPosition = end;  // unknown chunks, and what follows a track's end, are skipped
        }
        song.tracks = found;
        return time(events, song.events);
    }

    const MidiFileError& error() const { return fError; }

private:
    // Returns false so that a caller can record the error and leave in one statement.
    bool fail(size_t offset, std::string message)
    {
        fError = {offset, std::move(message)};
        return false;
    }

    static std::string printableType(std::string_view type)
    {
        std::string text = "'";
        // Chunk names come from the file: a byte outside printable ASCII becomes '?', so the
        // message stays readable text.
        for (const char c : type) text += c >= 0x20 && c < 0x7F ? c : '?';
        return text + "'";
    }

    // The next `count` bytes as a big-endian number; the caller has
    // checked that they are there.
    uint64_t be(int count)
    {
        uint64_t value = 0;
        // The cast keeps a byte of 0x80 or more from being sign-extended where char is signed. The
        // bytes 07 A1 20 give 500000.
        for (int i = 0; i < count; ++i) value = (value << 8) | static_cast<uint8_t>(fBytes[fPosition++]);
        return value;
    }

    bool readHeader(MidiSong& song, int& tracks)
    {
        // Asking for all 14 bytes here lets the fixed fields below be read without further checks,
        // and keeps size - 8 from wrapping.
        if (fBytes.size() < 14 || fBytes.substr(0, 4) != "MThd")
            return fail(0, "a MIDI file starts with a 14-byte 'MThd' header");
        fPosition = 4;
        const uint64_t length = be(4);
        if (length < 6) return fail(4, "the header claims " + std::to_string(length) + " bytes; it needs at least 6");
        if (length > fBytes.size() - 8)
            return fail(4, "the header claims " + std::to_string(length) + " bytes, but only " +
                               std::to_string(fBytes.size() - 8) + " follow");
        song.format = static_cast<int>(be(2));
        tracks = static_cast<int>(be(2));
        const uint64_t division = be(2);
        // Follows the claimed length, so a header longer than 6 bytes has its extra bytes skipped.
        fPosition = 8 + static_cast<size_t>(length);
        if (song.format == 2)
            return fail(8, "MIDI file format 2 (independent sequences) is not played: only formats 0 and 1");
        if (song.format > 2) return fail(8, "unknown MIDI file format " + std::to_string(song.format));
        if (tracks > MidiFile::kMaxTracks)
            return fail(10, "a MIDI file may hold at most " + std::to_string(MidiFile::kMaxTracks) +
                                " tracks; this one announces " + std::to_string(tracks));
        return readDivision(division, song.division);
    }

    bool readDivision(uint64_t word, std::string& description)
    {
        if (word & 0x8000u) {
            fDivision.smpte = true;
            // The high byte is a negative number in two's complement: the word 0xE728 gives 256 -
            // 231 = 25 frames per second and 0x28 = 40 ticks per frame.
            fDivision.framesPerSecond = 256 - static_cast<int>(word >> 8);
            fDivision.ticksPerFrame = word & 0xFFu;
            const int fps = fDivision.framesPerSecond;
            if (fps != 24 && fps != 25 && fps != 29 && fps != 30)
                return fail(12, "SMPTE frames per second are 24, 25, 29 or 30, found " + std::to_string(fps));
            // Zero is refused here and for quarter notes below, since either count becomes a
            // factor of the denominator that frameAt divides by.
            if (fDivision.ticksPerFrame == 0) return fail(13, "a SMPTE division of 0 ticks per frame");
            description = (fps == 29 ? std::string("29.97") : std::to_string(fps)) + " fps x " +
                          std::to_string(fDivision.ticksPerFrame) + " ticks per frame";
            return true;
        }
        fDivision.ticksPerQuarter = word;
        if (word == 0) return fail(12, "a division of 0 ticks per quarter note");
        description = std::to_string(word) + " ticks per quarter note";
        return true;
    }

    // A variable-length number: 7 bits a byte, at most 4 bytes, within the
    // track.
    bool readVariable(size_t end, uint64_t& value, const char* what)
    {
        const size_t start = fPosition;
        value = 0;
        for (int i = 0; i < 4; ++i) {
            if (fPosition >= end) return fail(start, std::string("the track ends inside ") + what);
            const uint8_t byte = static_cast<uint8_t>(fBytes[fPosition++]);
            // The high group comes first: 81 48 gives (1 << 7) | 72 = 200. Four bytes reach at
            // most 2^28 - 1.
            value = (value << 7) | (byte & 0x7Fu);
            if (!(byte & 0x80u)) return true;
        }
        return fail(start, std::string(what) + " runs past 4 bytes");
    }

    bool readTrack(size_t end, int track, std::vector<TrackEvent>& events)
    {
        uint64_t tick = 0;
        unsigned running = 0;  // the running status, 0 for none
        while (fPosition < end) {
            const size_t deltaStart = fPosition;
            uint64_t delta = 0;
            if (!readVariable(end, delta, "a delta time")) return false;
            tick += delta;
            // Checked after each delta, so the sum cannot come near overflowing 64 bits.
            if (tick > MidiFile::kMaxTicks)
                return fail(deltaStart, "a track may last at most " + std::to_string(MidiFile::kMaxTicks) + " ticks");
            const size_t start = fPosition;
            if (fPosition >= end) return fail(deltaStart, "the track ends after a delta time, before its event");
            const unsigned first = static_cast<uint8_t>(fBytes[fPosition]);
            TrackEvent next;
            next.event.tick = tick;
            next.event.offset = start;
            next.event.track = track;
            bool keep = false;
            if (first == 0xFF) {
                running = 0;
                ++fPosition;
                bool endOfTrack = false;
                if (!readMeta(end, next, keep, endOfTrack)) return false;
                // Leaves the rest of the chunk unread; read() moves the cursor to the chunk's end.
                if (endOfTrack) return true;
            } else if (first == 0xF0 || first == 0xF7) {
                running = 0;
                ++fPosition;
                uint64_t length = 0;
                if (!readVariable(end, length, "a SysEx length") || !skip(end, length, start, "SysEx event"))
                    return false;
            } else if (first >= 0xF0) {
                return fail(start, "status " + hexByte(first) + " has no place in a MIDI file");
            } else {
                if (first & 0x80u) {
                    // Only a status byte is consumed here. Under running status `first` is already
                    // data and stays for readChannelMessage.
                    running = first;
                    ++fPosition;
                } else if (running == 0) {
                    return fail(start, "data byte " + hexByte(first) + " without a status before it");
                }
                if (!readChannelMessage(end, running, next.event, keep)) return false;
            }
            // The tick has already advanced, so a dropped event still delays those after it.
            if (!keep) continue;
            // The list is shared by all tracks, so the limit holds for the whole file.
            if (events.size() == MidiFile::kMaxEvents)
                return fail(start, "a MIDI file may hold at most " + std::to_string(MidiFile::kMaxEvents) +
                                       " notes, controllers, bends and tempo changes");
            events.push_back(next);
        }
        return true;
    }

    bool skip(size_t end, uint64_t length, size_t start, const char* what)
    {
        // The cursor is never past `end` here, so the subtraction cannot wrap, and a huge claimed
        // length is refused before it moves anything.
        if (length > end - fPosition)
            return fail(start, std::string("the ") + what + " claims " + std::to_string(length) +
                                   " bytes, but its track holds " + std::to_string(end - fPosition) + " more");
        fPosition += static_cast<size_t>(length);
        return true;
    }

    bool readMeta(size_t end, TrackEvent& next, bool& keep, bool& endOfTrack)
    {
        const size_t start = next.event.offset;
        if (fPosition >= end) return fail(start, "the track ends inside a meta event");
        const unsigned type = static_cast<uint8_t>(fBytes[fPosition++]);
        uint64_t length = 0;
        if (!readVariable(end, length, "a meta event's length")) return false;
        const size_t data = fPosition;
        // Checks the length and passes over the data of every meta event; a tempo event then goes
        // back to `data`, and its three bytes bring the cursor to the same place.
        if (!skip(end, length, start, "meta event")) return false;
        endOfTrack = type == 0x2F;
        if (type != 0x51) return true;
        if (length != 3) return fail(start, "a tempo event holds 3 bytes, this one " + std::to_string(length));
        fPosition = data;
        next.tempo = keep = true;
        next.microsecondsPerQuarter = static_cast<uint32_t>(be(3));
        return true;
    }

    bool readChannelMessage(size_t end, unsigned status, MidiEvent& event, bool& keep)
    {
        const unsigned kind = status & 0xF0u;
        const int count = kind == 0xC0 || kind == 0xD0 ? 1 : 2;
        int data[2] = {0, 0};
        for (int i = 0; i < count; ++i) {
            if (fPosition >= end) return fail(event.offset, "the track ends inside a channel message");
            const unsigned byte = static_cast<uint8_t>(fBytes[fPosition]);
            // A set top bit means a new status cut the message short; the error points at that
            // byte, not at the message's start.
            if (byte & 0x80u)
                return fail(fPosition, "expected a data byte (below 0x80) of status " + hexByte(status) + ", found " +
                                           hexByte(byte));
            data[i] = static_cast<int>(byte);
            ++fPosition;
        }
        event.channel = static_cast<int>(status & 0x0Fu);
        event.number = data[0];
        event.value = data[1];
        keep = true;
        switch (kind) {
            case 0x80: event.kind = MidiEvent::Kind::NoteOff; break;
            case 0x90: event.kind = data[1] == 0 ? MidiEvent::Kind::NoteOff : MidiEvent::Kind::NoteOn; break;
            case 0xB0: event.kind = MidiEvent::Kind::Control; break;
            case 0xE0:
                event.kind = MidiEvent::Kind::PitchBend;
                event.number = 0;
                // The low seven bits come first: data bytes 00 40 give 64 << 7 = 8192, the centre.
                event.value = data[0] | (data[1] << 7);
                break;
            // Their data bytes are consumed above all the same, which keeps the cursor on the next
            // delta time.
            default: keep = false; break;  // poly pressure, program change, channel pressure
        }
        return true;
    }

    // Merges the tracks in tick order (stable: track, then place) and gives
    // each kept event its exact time.
    bool time(std::vector<TrackEvent>& events, std::vector<MidiEvent>& timed)
    {
        // Tick order also keeps event.tick - lastTick from going below zero.
        std::stable_sort(events.begin(), events.end(),
                         [](const TrackEvent& a, const TrackEvent& b) { return a.event.tick < b.event.tick; });
        uint64_t elapsed = 0, lastTick = 0, tempo = kDefaultTempo;
        timed.clear();
        timed.reserve(events.size());
        for (TrackEvent& next : events) {
            MidiEvent& event = next.event;
            if (fDivision.smpte) {
                const bool dropFrameRate = fDivision.framesPerSecond == 29;
                event.time.numerator = event.tick * (dropFrameRate ? 1001u : 1u);
                event.time.denominator = (dropFrameRate ? 30000u : static_cast<uint64_t>(fDivision.framesPerSecond)) *
                                         fDivision.ticksPerFrame;
            } else {
                // The span up to this event runs at the tempo before it. At 480 ticks per quarter,
                // with a change to 250000 at tick 480, a note at tick 960 has 240000000 +
                // 120000000 over 480000000, or 0.75 s.
                elapsed += (event.tick - lastTick) * tempo;
                lastTick = event.tick;
                event.time.numerator = elapsed;
                event.time.denominator = fDivision.ticksPerQuarter * kMicroseconds;
            }
            if (next.tempo) {
                tempo = next.microsecondsPerQuarter;
                continue;
            }
            // Multiplying avoids a rounded division, so an event at exactly the limit passes.
            // Tempo changes have left the loop by now and are not held to it.
            if (event.time.numerator > MidiFile::kMaxSeconds * event.time.denominator)
                return fail(event.offset, "the event lies past " + std::to_string(MidiFile::kMaxSeconds) +
                                              " s, the longest a score may last");
            timed.push_back(event);
        }
        return true;
    }

    std::string_view fBytes;
    // The next byte to read, shared by all the read methods.
    size_t fPosition = 0;
    Division fDivision;
    MidiFileError fError;
};

}  // namespace

bool MidiFile::recognises(std::string_view bytes)
{
    // substr shortens to what is there, so input under four bytes, even empty, compares unequal.
    return bytes.substr(0, 4) == "MThd";
}

bool MidiFile::read(std::string_view bytes, MidiSong& song, MidiFileError& error)
{
    song = MidiSong();
    Reader reader(bytes);
    if (reader.read(song)) return true;
    error = reader.error();
    // Timing can fail with part of the list filled, so no events are handed out on failure; format
    // and division may remain set. `error` is written only in this case.
    song.events.clear();
    return false;
}
