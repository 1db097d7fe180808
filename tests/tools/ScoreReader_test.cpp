/*
 * Feeds score text to ScoreReader::read and files to ScoreReader::load, and compares what comes
 * back: the events of a good score, or the line, column and message of an error. Two tables of
 * one-line scores cover the grammar; the tests after them cover line counting, the locale, the
 * byte order mark, the limits and unprintable bytes. ScoreFileTest writes files for load and
 * removes them after each test. Many messages are compared literally, so rewording an error means
 * a change here too.
 */
#include "ScoreReader.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <fstream>

namespace {

using Kind = ScoreEvent::Kind;

// One score line and the whole event it must become. Fields the event does not use hold 0, false
// or "" and are compared too, so a value put in the wrong field is caught.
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

// Some rows sit on edges: 600 s is the latest time taken, and its line ends in a carriage return;
// 1e1 is 10 s; 0f is a time in frames, not in seconds; in "1#no space" the # ends the number
// without a blank before it.
const GoodLine kGoodLines[] = {
    {"0 on 60 100", Kind::NoteOn, 0.0, -1, 60, 100, false, "", 0.0},
    {"1.5 off 60", Kind::NoteOff, 1.5, -1, 60, 0, false, "", 0.0},
    {"0.25s on 0 127", Kind::NoteOn, 0.25, -1, 0, 127, false, "", 0.0},
    {"72000f set volume -6", Kind::Set, 0.0, 72000, 0, 0, false, "volume", -6.0},
    {"2 set /Polyphonic/Voices/Oscillator/freq 440.5", Kind::Set, 2.0, -1, 0, 0, false,
     "/Polyphonic/Voices/Oscillator/freq", 440.5},
    {"1e1 cc 123 0", Kind::Control, 10.0, -1, 123, 0, false, "", 0.0},
    {"1 cc 64 127", Kind::Control, 1.0, -1, 64, 127, false, "", 0.0},
    {"1.5 pitchbend 16383", Kind::PitchBend, 1.5, -1, 0, 16383, false, "", 0.0},
    {"100f pitchbend 0", Kind::PitchBend, 0.0, 100, 0, 0, false, "", 0.0},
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
        // Frame 0 is a real frame time, as in "0f set Panic 1", so the test is >= 0 and only -1
        // stands for seconds.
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

// Columns start at 1 and count leading blanks. Where a word is missing, the column is the one just
// after the last word: "1 on 60" is 7 characters long and gives 8.
struct BadLine {
    const char* text;
    int column;
    const char* message;  // a part of it
};

// In "  1 on 60 # 100" the last word ends at column 9, so the missing velocity is reported at 10
// and the 100 in the comment is not taken for it. The limit of 115200000 frames equals 600 s at
// 192000 Hz.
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
    {"1 play 60", 3, "unknown event 'play': expected on, off, set, cc, pitchbend or allnotesoff"},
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
    {"1 pitchbend", 12, "expected the wheel's position (0 to 16383)"},
    {"1 pitchbend 16384", 13, "expected the wheel's position from 0 to 16383, found '16384'"},
    {"1 pitchbend -1", 13, "expected the wheel's position from 0 to 16383"},
    {"1 pitchbend 8192 3", 18, "unexpected '3' after the event"},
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
    // The result is kept and the locale put back before it is asserted: setlocale acts on the
    // whole process, and a failing ASSERT returns from the test at once, which would leave later
    // tests with the comma.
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
    // A third has no exact double, so its product with 48000 may not be exact either; the nearest
    // frame, 16000, is expected rather than one cut down to 15999.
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

TEST(ScoreReaderTest, SkipsAByteOrderMarkBeforeTheFirstLineOnly)
{
    const std::string mark = "\xEF\xBB\xBF";
    std::vector<ScoreEvent> events;
    ScoreError error;
    ASSERT_TRUE(ScoreReader::read(mark + "0 on 60 100\n1 off 60\n", events, error)) << error.message;
    EXPECT_EQ(events.size(), 2u);
    // Columns count from after the mark, as an editor shows the line.
    ASSERT_FALSE(ScoreReader::read(mark + "0 of 60", events, error));
    EXPECT_EQ(error.column, 3);
    // Anywhere else it is three bytes of a word, and shown as such.
    ASSERT_FALSE(ScoreReader::read("0 on 60 100\n" + mark + "1 off 60", events, error));
    EXPECT_EQ(error.line, 2);
    EXPECT_EQ(error.column, 1);
    EXPECT_NE(error.message.find("found '\\xef\\xbb\\xbf1'"), std::string::npos) << error.message;
}

TEST(ScoreReaderTest, RefusesALineLongerThanTheLimitBeforeReadingIt)
{
    std::string longest = "0 on 60 100 # ";
    // The padding lies in the comment, so the line is valid apart from its length: 14 characters
    // and 4082 x make 4096 bytes. The newline added below does not count towards it.
    longest.resize(ScoreReader::kMaxLineBytes, 'x');
    std::vector<ScoreEvent> events;
    ScoreError error;
    EXPECT_TRUE(ScoreReader::read("1 off 60\n" + longest + "\n", events, error)) << error.message;
    // One byte more, even where the words would have been wrong at once.
    for (const std::string& start : {std::string("0 on 60 100 # "), std::string("0 xx ")}) {
        SCOPED_TRACE(start);
        std::string tooLong = start;
        tooLong.resize(ScoreReader::kMaxLineBytes + 1, 'x');
        ASSERT_FALSE(ScoreReader::read("1 off 60\n" + tooLong, events, error));
        EXPECT_EQ(error.line, 2);
        // The first byte past the limit, 4097. With the start "0 xx ", an unknown event at column
        // 3 would be named instead if the words were read before the length was checked.
        EXPECT_EQ(error.column, static_cast<int>(ScoreReader::kMaxLineBytes) + 1);
        EXPECT_EQ(error.message, "a line may hold at most 4096 bytes; this one holds 4097");
    }
}

TEST(ScoreReaderTest, RefusesMoreEventsThanTheLimit)
{
    std::string score;
    for (size_t i = 0; i < ScoreReader::kMaxEvents; ++i) score += "0 off 1\n";
    std::vector<ScoreEvent> events;
    ScoreError error;
    ASSERT_TRUE(ScoreReader::read(score + "# no event\n\n", events, error)) << error.message;
    EXPECT_EQ(events.size(), ScoreReader::kMaxEvents);
    events.clear();
    ASSERT_FALSE(ScoreReader::read(score + "# no event\n\n1 on 60 100\n", events, error));
    EXPECT_EQ(error.line, static_cast<int>(ScoreReader::kMaxEvents) + 3);
    EXPECT_EQ(error.column, 1);
    EXPECT_EQ(error.message, "a score may hold at most 100000 events");
}

struct Unprintable {
    // A std::string, not a char pointer, because one case holds a zero byte in its middle.
    std::string text;
    const char* shown;  // a part of the message
};

TEST(ScoreReaderTest, ShowsUnprintableBytesAsEscapes)
{
    // The explicit length of 12 keeps the text beyond the zero byte, where a plain literal would
    // end. The last text is split after \x9b because a hex escape takes in the hex digits that
    // follow, and the 1 is one.
    const Unprintable kCases[] = {
        {"\x01 on 60 100", "found '\\x01'"},
        {"1 \x1b[2Jon 60 100", "unknown event '\\x1b[2Jon'"},
        {std::string("1 o\0n 60 100", 12), "unknown event 'o\\x00n'"},
        {"1 caf\xc3\xa9", "unknown event 'caf\\xc3\\xa9'"},
        {"1 set vol\x7fume", "expected the value for vol\\x7fume"},
        {"1 set volume \x9b"
         "1m",
         "expected a number for volume, found '\\x9b1m'"},
    };
    for (const Unprintable& bad : kCases) {
        SCOPED_TRACE(bad.shown);
        std::vector<ScoreEvent> events;
        ScoreError error;
        ASSERT_FALSE(ScoreReader::read(bad.text, events, error));
        EXPECT_NE(error.message.find(bad.shown), std::string::npos) << error.message;
        // Whatever the sign of char, a byte from 0x80 up fails: it is negative or else not below
        // 0x7f.
        for (const char c : error.message) EXPECT_TRUE(c >= 0x20 && c < 0x7f) << static_cast<int>(c);
    }
}

// Score files of a given content in the test's temporary folder.
class ScoreFileTest : public ::testing::Test {
protected:
    // Binary mode keeps the bytes as given, and the process id keeps test runs side by side from
    // sharing a file. The temporary stream closes at the end of its statement, before the path is
    // returned.
    std::string write(const std::string& name, const std::string& text)
    {
        const std::string path = ::testing::TempDir() + name + "." + std::to_string(getpid());
        std::ofstream(path, std::ios::binary) << text;
        fPaths.push_back(path);
        return path;
    }
    void TearDown() override
    {
        for (const std::string& path : fPaths) std::remove(path.c_str());
    }

    std::vector<std::string> fPaths;
};

TEST_F(ScoreFileTest, LoadsAFileOfUpToTheLimit)
{
    const std::string largest(ScoreReader::kMaxBytes, '\n');
    std::string text, error;
    ASSERT_TRUE(ScoreReader::load(write("largest.score", largest), text, error)) << error;
    EXPECT_EQ(text, largest);
    text.clear();
    EXPECT_FALSE(ScoreReader::load(write("larger.score", largest + "\n"), text, error));
    EXPECT_NE(error.find("holds more than 4 MiB, the most a score may hold"), std::string::npos) << error;
}

TEST_F(ScoreFileTest, StopsReadingAFileWithoutEnd)
{
    std::string text, error;
    // The device never reports an end, so load has to stop by its own count of bytes; a file size
    // asked for beforehand would not tell.
    ASSERT_FALSE(ScoreReader::load("/dev/zero", text, error));
    EXPECT_EQ(error, "score '/dev/zero' holds more than 4 MiB, the most a score may hold");
    EXPECT_LE(text.size(), 2 * ScoreReader::kMaxBytes);
}

TEST_F(ScoreFileTest, SaysWhyAFileCannotBeRead)
{
    std::string text, error;
    EXPECT_FALSE(ScoreReader::load(::testing::TempDir() + "no-such.score", text, error));
    EXPECT_NE(error.find("cannot read score '"), std::string::npos) << error;
    EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;
    EXPECT_FALSE(ScoreReader::load("/", text, error));  // opens, then fails to read
    EXPECT_EQ(error, "cannot read score '/': Is a directory");
    // Control bytes in a path are shown as escapes, as they are in score text, so that printing
    // the error does not send them to the terminal.
    EXPECT_FALSE(ScoreReader::load("\x1b]0;x\x07", text, error));
    EXPECT_NE(error.find("cannot read score '\\x1b]0;x\\x07'"), std::string::npos) << error;
}

}  // namespace
