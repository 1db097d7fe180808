// The MIDI file reader on files the tests make themselves: every event's
// frame, through the reader and the render's scheduler, against the time
// the test computes on its own from the file's tempo map; the events it
// keeps and drops; and what it refuses, at which byte.
#include "MidiFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <vector>

#include "ScorePlayer.h"
#include "ScoreReader.h"
#include "support/MidiFileWriter.h"

namespace {

using namespace midi_writer;
using Kind = MidiEvent::Kind;

// A file as the test knows it: its division, its tempo changes (absolute
// ticks), and each kept event's absolute tick, in the order the reader must
// give them.
struct KnownFile {
    const char* name = "";
    std::string bytes;
    bool smpte = false;
    uint64_t ticksPerQuarter = 0;
    int framesPerSecond = 0;
    uint64_t ticksPerFrame = 0;
    std::vector<std::pair<uint64_t, uint64_t>> tempos;  // (tick, microseconds per quarter)
    std::vector<uint64_t> eventTicks;
};

// The time of `tick` as the test reckons it: N / D seconds, summed segment
// by segment over the tempo map (not event by event, as the reader does).
void timeOf(const KnownFile& file, uint64_t tick, uint64_t& numerator, uint64_t& denominator)
{
    if (file.smpte) {
        const bool ntsc = file.framesPerSecond == 29;
        numerator = tick * (ntsc ? 1001 : 1);
        denominator = (ntsc ? 30000 : static_cast<uint64_t>(file.framesPerSecond)) * file.ticksPerFrame;
        return;
    }
    numerator = 0;
    uint64_t from = 0, tempo = 500000;
    for (const auto& [at, next] : file.tempos) {
        if (at >= tick) break;
        numerator += (at - from) * tempo;
        from = at;
        tempo = next;
    }
    numerator += (tick - from) * tempo;
    denominator = file.ticksPerQuarter * 1000000;
}

// round(N x R / D), half up, in one 64-bit expression: the test's files keep
// 2 N R below 2^64.
long expectedFrame(uint64_t numerator, uint64_t denominator, int rate)
{
    const uint64_t r = static_cast<uint64_t>(rate);
    EXPECT_LT(numerator, (UINT64_MAX - denominator) / (2 * r)) << "the test's own arithmetic would overflow";
    return static_cast<long>((2 * numerator * r + denominator) / (2 * denominator));
}

// Format 0, 480 ticks a quarter: a tempo change in the middle of a chord,
// note-ons in running status, note-offs as note-ons of velocity 0, and a
// pedal and a bend.
KnownFile formatZeroWithTempoChanges()
{
    KnownFile file;
    file.name = "format 0, tempo changes mid-note";
    file.ticksPerQuarter = 480;
    file.tempos = {{240, 600000}, {720, 250000}};
    const std::string events =
        tempo(0, 500000) + event(0, {0x90, 60, 100}) + event(0, {64, 90}) + event(120, {67, 80}) + tempo(120, 600000) +
        event(0, {0xB0, 64, 127}) + event(240, {0x90, 60, 0}) + event(0, {64, 0}) + event(1, {0xE0, 0, 96}) +
        tempo(239, 250000) + event(0, {0xE0, 0x7F, 0x7F}) + event(0, {0xB0, 64, 0}) + event(481, {0x80, 67, 64});
    file.bytes = header(0, 1, 480) + track(events);
    file.eventTicks = {0, 0, 120, 240, 480, 480, 481, 720, 720, 1201};
    return file;
}

// Format 1: a tempo track and two note tracks, whose events interleave and
// meet at the same ticks as each other and as tempo changes.
KnownFile formatOneAcrossTracks(uint16_t ticksPerQuarter, uint32_t lastTempo)
{
    KnownFile file;
    file.name = "format 1, three tracks";
    file.ticksPerQuarter = ticksPerQuarter;
    const uint32_t q = ticksPerQuarter;
    file.tempos = {{q, 123456}, {3 * q, 999999}, {5 * q + 7, lastTempo}};
    const std::string tempoTrack =
        meta(0, 0x03, "tempo map") + tempo(q, 123456) + tempo(2 * q, 999999) + tempo(2 * q + 7, lastTempo);
    const std::string melody = event(0, {0x91, 72, 100}) + event(q, {0x81, 72, 0}) + event(0, {0x91, 74, 100}) +
                               event(2 * q, {74, 0}) + event(0, {0x91, 76, 100}) + event(3 * q, {0x81, 76, 0});
    const std::string bass = event(q / 2, {0x92, 36, 100}) + event(q - q / 2, {0xB2, 64, 100}) +
                             event(2 * q, {0x82, 36, 0}) + event(2 * q + 7, {0xE2, 0, 0}) +
                             event(3 * q - 7, {0xB2, 64, 0});
    file.bytes = header(1, 3, ticksPerQuarter) + track(tempoTrack) + track(melody) + track(bass);
    // Merged: at the same tick, the melody (track 1) before the bass.
    file.eventTicks = {0, q / 2, q, q, q, 3 * q, 3 * q, 3 * q, 5 * q + 7, 6 * q, 8 * q};
    return file;
}

KnownFile smpteFile(int framesPerSecond, int ticksPerFrame)
{
    KnownFile file;
    file.name = "SMPTE";
    file.smpte = true;
    file.framesPerSecond = framesPerSecond;
    file.ticksPerFrame = static_cast<uint64_t>(ticksPerFrame);
    // Tempo events change nothing here.
    const std::string events = event(0, {0x90, 60, 100}) + tempo(1, 1000) + event(0, {0x80, 60, 0}) +
                               event(77, {0x90, 61, 1}) + tempo(0, 3000000) + event(1000, {0x90, 61, 0}) +
                               event(12345, {0xE0, 1, 64});
    file.bytes = header(0, 1, smpte(framesPerSecond, ticksPerFrame)) + track(events);
    file.eventTicks = {0, 1, 78, 1078, 13423};
    return file;
}

std::vector<KnownFile> knownFiles()
{
    std::vector<KnownFile> files = {formatZeroWithTempoChanges(), formatOneAcrossTracks(96, 500000),
                                    formatOneAcrossTracks(32767, 0xFFFFFF)};
    for (const auto& [fps, tpf] : {std::pair{24, 4}, {25, 40}, {29, 80}, {30, 100}, {29, 255}})
        files.push_back(smpteFile(fps, tpf));
    return files;
}

class MidiFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(fPlugin.open(ORVIK_PLUGIN_PATH, error)) << error;
    }

    PluginLibrary fPlugin;
};

// Every event of every file at every rate, through the reader and the
// render's scheduler, against the test's own reckoning: the largest frame
// error must be 0.
TEST_F(MidiFileTest, EveryEventLandsOnTheFrameItsTimeRoundsTo)
{
    OrvikContext* context = fPlugin.contextNew(64, 4);
    ScorePlayer player(fPlugin, context, 64);
    long largestError = 0, events = 0;
    const std::vector<KnownFile> files = knownFiles();
    for (const KnownFile& file : files) {
        SCOPED_TRACE(file.name);
        MidiSong song;
        MidiFileError error;
        ASSERT_TRUE(MidiFile::read(file.bytes, song, error)) << "byte " << error.offset << ": " << error.message;
        ASSERT_EQ(song.events.size(), file.eventTicks.size());
        for (const int rate : {8000, 22050, 44100, 48000, 96000, 192000}) {
            std::vector<TimedEvent> timed;
            ScoreError scheduleError;
            ASSERT_TRUE(player.schedule(ScoreReader::fromMidi(song), rate, timed, scheduleError));
            for (size_t i = 0; i < timed.size(); ++i) {
                EXPECT_EQ(song.events[i].tick, file.eventTicks[i]) << "event " << i;
                uint64_t numerator = 0, denominator = 1;
                timeOf(file, file.eventTicks[i], numerator, denominator);
                const long expected = expectedFrame(numerator, denominator, rate);
                EXPECT_EQ(timed[i].frame, expected) << "event " << i << " at " << rate << " Hz";
                largestError = std::max(largestError, std::labs(timed[i].frame - expected));
                ++events;
            }
        }
    }
    fPlugin.destroy(context);
    std::printf("MIDI timing: %zu files, %ld event frames, largest frame error %ld\n", files.size(), events,
                largestError);
    EXPECT_EQ(largestError, 0);
}

// A time exactly half way between two frames goes to the later one, and
// the rest's product may pass 2^64 (1/(ppq x 10^6) seconds at 768 kHz).
TEST(MidiTimeTest, FrameRoundsHalfUpWithoutOverflow)
{
    struct Case {
        uint64_t numerator, denominator;
        int rate;
        int64_t frame;
    };
    const uint64_t widest = 32767ull * 1000000;
    const Case cases[] = {
        {1, 96000, 48000, 1},  // exactly half a frame
        {1, 96001, 48000, 0},  // just under
        {3, 96000, 48000, 2},  // one and a half
        {0, 1, 48000, 0},
        {600, 1, 768000, 460800000},
        {widest - 1, widest, 768000, 768000},  // a hair under a second
        {widest / 2, widest, 768000, 384000},
        {widest + widest / 2, widest, 44100, 66150},
        {widest / 2 + 1, widest, 1, 1},  // just past half a frame at 1 Hz
        {widest / 2, widest, 1, 1},      // half of it
        {widest / 2 - 1, widest, 1, 0},  // just under
        {1001, 30000, 30000, 1001},      // a 29.97 fps frame
    };
    for (const Case& c : cases) {
        EXPECT_EQ((MidiTime{c.numerator, c.denominator}.frameAt(c.rate)), c.frame)
            << c.numerator << " / " << c.denominator << " s at " << c.rate << " Hz";
    }
#if defined(__SIZEOF_INT128__)
    // Against 128-bit arithmetic, over times up to 600 s.
    uint64_t seed = 1;
    for (int i = 0; i < 20000; ++i) {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        const uint64_t denominator = 1 + (seed >> 20) % widest;
        const uint64_t numerator = (seed >> 7) % (600 * denominator + 1);
        const int rate = 1 + static_cast<int>((seed >> 33) % 768000);
        __extension__ typedef unsigned __int128 Wide;
        const Wide exact = (2 * static_cast<Wide>(numerator) * static_cast<unsigned>(rate) + denominator) /
                           (2 * static_cast<Wide>(denominator));
        ASSERT_EQ((MidiTime{numerator, denominator}.frameAt(rate)), static_cast<int64_t>(exact))
            << numerator << " / " << denominator << " s at " << rate << " Hz";
    }
#endif
}

// What is kept, and what is read and dropped: SysEx in both forms, text
// and unknown meta events, an unknown chunk, program change, channel and
// poly pressure; a meta event between channel messages ends running
// status, which the next message restates.
TEST(MidiFileReaderTest, KeepsNotesControllersAndBendsOnly)
{
    const std::string events = event(0, {0xC3, 5}) + event(0, {0xF0, 3, 0x7E, 0x7F, 0xF7}) + event(0, {0x93, 60, 100}) +
                               event(0, {62, 101}) + event(0, {0xF7, 2, 0xF3, 1}) + event(0, {0x93, 64, 102}) +
                               meta(0, 0x01, "text") + meta(0, 0x7F, "\x01\x02") + event(5, {0xA3, 60, 20}) +
                               event(0, {0xD3, 30}) + event(0, {30}) + event(5, {0xB3, 7, 99}) +
                               event(0, {0xE3, 0x7F, 0x3F}) + event(0, {0xE3, 0, 0x40});
    const std::string bytes =
        header(1, 1, 96) + chunk("XFIH", "anything at all") + track(events) + chunk("MTrk", "ignored: one track");
    MidiSong song;
    MidiFileError error;
    ASSERT_TRUE(MidiFile::read(bytes, song, error)) << "byte " << error.offset << ": " << error.message;
    struct Kept {
        Kind kind;
        int number, value;
        uint64_t tick;
    };
    const Kept expected[] = {{Kind::NoteOn, 60, 100, 0},     {Kind::NoteOn, 62, 101, 0},
                             {Kind::NoteOn, 64, 102, 0},     {Kind::Control, 7, 99, 10},
                             {Kind::PitchBend, 0, 8191, 10}, {Kind::PitchBend, 0, 8192, 10}};
    ASSERT_EQ(song.events.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(song.events[i].kind, expected[i].kind);
        EXPECT_EQ(song.events[i].number, expected[i].number);
        EXPECT_EQ(song.events[i].value, expected[i].value);
        EXPECT_EQ(song.events[i].tick, expected[i].tick);
        EXPECT_EQ(song.events[i].channel, 3);
    }
    EXPECT_EQ(song.format, 1);
    EXPECT_EQ(song.division, "96 ticks per quarter note");
}

// What it refuses, and the byte it names: the one where the fault starts.
TEST(MidiFileReaderTest, RefusesWhatItCannotReadAtTheByteItFoundIt)
{
    const std::string notes = event(0, {0x90, 60, 100}) + event(96, {0x80, 60, 0});
    const std::string good = header(0, 1, 96) + track(notes);
    const size_t track0 = 14;          // where the track chunk starts
    const size_t firstEvent = 14 + 8;  // its first delta time
    struct Bad {
        const char* name;
        std::string bytes;
        size_t offset;
        const char* message;
    };
    const Bad cases[] = {
        {"header cut short", good.substr(0, 10), 0, "14-byte 'MThd' header"},
        {"header shorter than 6", "MThd" + bigEndian(4, 4) + std::string(6, '\0'), 4,
         "the header claims 4 bytes; it needs at least 6"},
        {"format 2", header(2, 1, 96) + track(notes), 8, "format 2 (independent sequences) is not played"},
        {"format 3", header(3, 1, 96) + track(notes), 8, "unknown MIDI file format 3"},
        {"too many tracks", header(1, 1025, 96), 10, "at most 1024 tracks"},
        {"no ticks per quarter", header(0, 1, 0) + track(notes), 12, "0 ticks per quarter note"},
        {"23 fps", header(0, 1, smpte(23, 4)) + track(notes), 12, "24, 25, 29 or 30, found 23"},
        {"no ticks per frame", header(0, 1, smpte(25, 0)) + track(notes), 13, "0 ticks per frame"},
        {"fewer tracks than announced", header(1, 2, 96) + track(notes), good.size(),
         "announces 2 tracks, but the file ends after 1"},
        {"a track claiming more than the file holds", header(0, 1, 96) + "MTrk" + bigEndian(100, 4) + notes, track0,
         "the 'MTrk' chunk claims 100 bytes, but only 8 follow"},
        {"a track claiming less than its events", header(0, 1, 96) + "MTrk" + bigEndian(5, 4) + notes, firstEvent + 4,
         "the track ends after a delta time, before its event"},
        {"a meta event claiming more than its track",
         header(0, 1, 96) + chunk("MTrk", std::string("\x00\xFF\x01\x20", 4)), firstEvent + 1,
         "the meta event claims 32 bytes, but its track holds 0 more"},
        {"a SysEx claiming more than its track", header(0, 1, 96) + chunk("MTrk", event(0, {0xF0, 9, 1})),
         firstEvent + 1, "the SysEx event claims 9 bytes"},
        {"running status with no status", header(0, 1, 96) + track(event(0, {60, 100})), firstEvent + 1,
         "data byte 0x3C without a status before it"},
        {"running status across a meta event",
         header(0, 1, 96) + track(event(0, {0x90, 60, 100}) + meta(0, 0x01, "") + event(0, {62, 100})), firstEvent + 9,
         "data byte 0x3E without a status"},
        {"a status byte where data belongs", header(0, 1, 96) + track(event(0, {0x90, 60, 0x90})), firstEvent + 3,
         "expected a data byte (below 0x80) of status 0x90, found 0x90"},
        {"a channel message cut by its track's end", header(0, 1, 96) + chunk("MTrk", event(0, {0x90, 60})),
         firstEvent + 1, "the track ends inside a channel message"},
        {"a delta time of five bytes", header(0, 1, 96) + chunk("MTrk", "\x81\x81\x81\x81\x01\x90\x3C\x40"), firstEvent,
         "a delta time runs past 4 bytes"},
        {"a system message", header(0, 1, 96) + track(event(0, {0xF8})), firstEvent + 1,
         "status 0xF8 has no place in a MIDI file"},
        {"a tempo of two bytes", header(0, 1, 96) + track(meta(0, 0x51, "\x07\xA1")), firstEvent + 1,
         "a tempo event holds 3 bytes, this one 2"},
        {"an event past 600 s", header(0, 1, 1) + track(event(0x0FFFFFFF, {0x90, 60, 100})), firstEvent + 4,
         "lies past 600 s"},
    };
    for (const Bad& bad : cases) {
        SCOPED_TRACE(bad.name);
        MidiSong song;
        MidiFileError error;
        ASSERT_FALSE(MidiFile::read(bad.bytes, song, error));
        EXPECT_EQ(error.offset, bad.offset) << error.message;
        EXPECT_NE(error.message.find(bad.message), std::string::npos) << error.message;
        EXPECT_TRUE(song.events.empty());
    }
}

// Cut anywhere, a file is refused at or before the cut, and the reader
// never looks past it: each cut is read from a buffer of exactly its size
// (which AddressSanitizer builds check).
TEST(MidiFileReaderTest, EveryTruncationIsRefusedWithinWhatWasRead)
{
    const std::string whole = formatOneAcrossTracks(480, 400000).bytes;
    for (size_t cut = 0; cut < whole.size(); ++cut) {
        SCOPED_TRACE(cut);
        const std::unique_ptr<char[]> exact(new char[cut + 1]);  // 1: new char[0] may not be a real buffer
        std::memcpy(exact.get(), whole.data(), cut);
        MidiSong song;
        MidiFileError error;
        ASSERT_FALSE(MidiFile::read(std::string_view(exact.get(), cut), song, error));
        EXPECT_LE(error.offset, cut) << error.message;
    }
}

TEST(MidiFileReaderTest, IsRecognisedByItsHeaderNotItsName)
{
    EXPECT_TRUE(MidiFile::recognises(header(0, 0, 96)));
    EXPECT_TRUE(MidiFile::recognises("MThd"));
    EXPECT_FALSE(MidiFile::recognises("0 on 60 100\n"));
    EXPECT_FALSE(MidiFile::recognises("MTh"));
    EXPECT_FALSE(MidiFile::recognises("RIFF....RMIDMThd"));
}

}  // namespace
