#include "ScoreReader.h"

#include <gtest/gtest.h>

#include <clocale>

namespace {

using Kind = ScoreEvent::Kind;

struct GoodLine {
    const char* text;
    Kind kind;
    double seconds;
    long frames;  // -1: the time is in seconds
    int number;
    int value;
    bool hard;
    const char* name;
    double amount;
};

const GoodLine kGoodLines[] = {
    {"0 on 60 100", Kind::NoteOn, 0.0, -1, 60, 100, false, "", 0.0},
    {"1.5 off 60", Kind::NoteOff, 1.5, -1, 60, 0, false, "", 0.0},
    {"0.25s on 0 127", Kind::NoteOn, 0.25, -1, 0, 127, false, "", 0.0},
    {"72000f set volume -6", Kind::Set, 0.0, 72000, 0, 0, false, "volume", -6.0},
    {"2 set /Polyphonic/Voices/Oscillator/freq 440.5", Kind::Set, 2.0, -1, 0, 0, false,
     "/Polyphonic/Voices/Oscillator/freq", 440.5},
    {"1e1 cc 123 0", Kind::Control, 10.0, -1, 123, 0, false, "", 0.0},
    {"3 allnotesoff", Kind::AllNotesOff, 3.0, -1, 0, 0, false, "", 0.0},
    {"3 allnotesoff hard", Kind::AllNotesOff, 3.0, -1, 0, 0, true, "", 0.0},
    {"\t 4   off  61  # released early", Kind::NoteOff, 4.0, -1, 61, 0, false, "", 0.0},
    {"600 off 1\r", Kind::NoteOff, 600.0, -1, 1, 0, false, "", 0.0},
    {"0f set Panic 1#no space before the comment", Kind::Set, 0.0, 0, 0, 0, false, "Panic", 1.0},
    {".5 set volume -0.5e1", Kind::Set, 0.5, -1, 0, 0, false, "volume", -5.0},
};

TEST(ScoreReaderTest, ReadsEveryKindOfEvent)
{
    for (const GoodLine& good : kGoodLines) {
        SCOPED_TRACE(good.text);
        std::vector<ScoreEvent> events;
        ScoreError error;
        ASSERT_TRUE(ScoreReader::read(good.text, events, error)) << error.column << ": " << error.message;
        ASSERT_EQ(events.size(), 1u);
        const ScoreEvent& event = events[0];
        EXPECT_EQ(event.kind, good.kind);
        EXPECT_EQ(event.time.inFrames, good.frames >= 0);
        if (good.frames >= 0)
            EXPECT_EQ(event.time.frames, good.frames);
        else
            EXPECT_EQ(event.time.seconds, good.seconds);
        EXPECT_EQ(event.number, good.number);
        EXPECT_EQ(event.value, good.value);
        EXPECT_EQ(event.hard, good.hard);
        EXPECT_EQ(event.name, good.name);
        EXPECT_EQ(event.amount, good.amount);
        EXPECT_EQ(event.line, 1);
    }
}

struct BadLine {
    const char* text;
    int column;
    const char* message;  // a part of it
};

const BadLine kBadLines[] = {
    {"on 60 100", 1, "expected a time in seconds (1.5) or frames (72000f), found 'on'"},
    {"off 60", 1, "expected a time in seconds"},
    {"-1 on 60 100", 1, "a time cannot be negative"},
    {"-5f on 60 100", 1, "a time cannot be negative"},
    {"600.001 on 60 100", 1, "at most 600 s"},
    {"115200001f on 60 100", 1, "at most 115200000 frames"},
    {"1.5f on 60 100", 1, "a time in frames is a whole number"},
    {"1,5 on 60 100", 1, "found '1,5'"},
    {"0x10 on 60 100", 1, "expected a time"},
    {"nan on 60 100", 1, "expected a time"},
    {"inf off 60", 1, "expected a time"},
    {"1", 2, "expected an event after the time"},
    {"1 play 60", 3, "unknown event 'play': expected on, off, set, cc or allnotesoff"},
    {"1 On 60 100", 3, "unknown event 'On'"},
    {"1 on 60", 8, "expected a velocity (0 to 127)"},
    {"1 on", 5, "expected a pitch (0 to 127)"},
    {"  1 on 60 # 100", 10, "expected a velocity"},
    {"1 on 128 100", 6, "expected a pitch from 0 to 127, found '128'"},
    {"1 on 60.5 100", 6, "expected a pitch"},
    {"1 on 60 -1", 9, "expected a velocity from 0 to 127"},
    {"1 off 60 100", 10, "unexpected '100' after the event"},
    {"1 cc 123", 9, "expected a controller value"},
    {"1 cc 300 0", 6, "expected a controller from 0 to 127"},
    {"1 set", 6, "expected a parameter's path or label"},
    {"1 set volume", 13, "expected the value for volume"},
    {"1 set volume loud", 14, "expected a number for volume, found 'loud'"},
    {"1 set volume nan", 14, "expected a number"},
    {"1 set volume -6 dB", 17, "unexpected 'dB'"},
    {"1 allnotesoff soft", 15, "expected 'hard' or the end of the line after allnotesoff, found 'soft'"},
    {"1 allnotesoff hard now", 20, "expected 'hard' or the end of the line"},
};

TEST(ScoreReaderTest, NamesTheColumnOfWhatItCannotRead)
{
    for (const BadLine& bad : kBadLines) {
        SCOPED_TRACE(bad.text);
        std::vector<ScoreEvent> events;
        ScoreError error;
        ASSERT_FALSE(ScoreReader::read(bad.text, events, error));
        EXPECT_EQ(error.line, 1);
        EXPECT_EQ(error.column, bad.column);
        EXPECT_NE(error.message.find(bad.message), std::string::npos) << error.message;
    }
}

TEST(ScoreReaderTest, SkipsCommentsAndBlankLinesAndCountsEveryLine)
{
    const std::string score = "# a score saved on Windows\r\n"
                              "\r\n"
                              "0 on 60 100\r\n"
                              "   # indented comment\n"
                              "\t\n"
                              "2 off 60\n"
                              "1 on 64 100";  // out of time order, and no final newline
    std::vector<ScoreEvent> events;
    ScoreError error;
    ASSERT_TRUE(ScoreReader::read(score, events, error)) << error.message;
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].line, 3);
    EXPECT_EQ(events[1].line, 6);
    EXPECT_EQ(events[2].line, 7);
    // Kept as written: ordering by time needs the sample rate.
    EXPECT_EQ(events[1].time.seconds, 2.0);
    EXPECT_EQ(events[2].time.seconds, 1.0);

    events.clear();
    ASSERT_FALSE(ScoreReader::read(score + "\n\n# end\n3 of 64\n", events, error));
    EXPECT_EQ(error.line, 10);
    EXPECT_EQ(error.column, 3);
}

TEST(ScoreReaderTest, ReadsTheSameUnderAnyLocale)
{
    // A locale whose decimal point is a comma must not change "0.5". Fails
    // rather than skips without it: the check would prove nothing.
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr) << "the test's de_DE.UTF-8 locale is missing";
    std::vector<ScoreEvent> events;
    ScoreError error;
    const bool read = ScoreReader::read("0.5 set volume -6.25", events, error);
    std::setlocale(LC_ALL, "C");
    ASSERT_TRUE(read) << error.message;
    EXPECT_EQ(events[0].time.seconds, 0.5);
    EXPECT_EQ(events[0].amount, -6.25);
}

TEST(ScoreReaderTest, TimesBecomeFramesAtTheRate)
{
    ScoreTime seconds;
    seconds.seconds = 0.5;
    EXPECT_EQ(seconds.frameAt(44100), 22050);
    seconds.seconds = 1.0 / 3.0;
    EXPECT_EQ(seconds.frameAt(48000), 16000);
    seconds.seconds = 0.00001;  // a fifth of a frame at 22050 Hz rounds to the nearest
    EXPECT_EQ(seconds.frameAt(22050), 0);
    ScoreTime frames;
    frames.inFrames = true;
    frames.frames = 777;
    EXPECT_EQ(frames.frameAt(44100), 777);
    EXPECT_EQ(frames.frameAt(96000), 777);
}

}  // namespace
