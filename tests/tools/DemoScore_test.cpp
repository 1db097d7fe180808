/*
 * Checks the demo score twice: as text put through the score reader, where it must hold 24
 * note-ons and 24 note-offs, and as the list of frame-timed events that fills a render of a given
 * length.
 */
#include "DemoScore.h"

#include <gtest/gtest.h>

namespace {

TEST(DemoScoreTest, IsAScoreOfFiveSecondsOfNotes)
{
    std::vector<ScoreEvent> events;
    ScoreError error;
    ASSERT_TRUE(ScoreReader::read(kDemoScore, events, error))
        << error.line << ":" << error.column << ": " << error.message;
    ASSERT_EQ(events.size(), 48u);
    int on = 0;
    for (const ScoreEvent& event : events) {
        on += event.kind == ScoreEvent::Kind::NoteOn;
        EXPECT_TRUE(event.kind == ScoreEvent::Kind::NoteOn || event.kind == ScoreEvent::Kind::NoteOff);
    }
    EXPECT_EQ(on, 24);
    EXPECT_EQ(events.back().time.seconds, 5.0);
}

TEST(DemoScoreTest, RepeatsOverTheLengthAndEndsSilenced)
{
    const int rate = 1000;
    const std::vector<TimedEvent> events = demoScore(12 * rate, rate);
    // The silencing event falls a quarter of a second before the render ends: 12000 - 250 is frame
    // 11750.
    const long end = 12 * rate - rate / 4;
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().frame, end);
    EXPECT_EQ(events.back().event.kind, ScoreEvent::Kind::AllNotesOff);
    EXPECT_TRUE(events.back().event.hard);
    long previous = 0;
    int chordStarts = 0;
    for (const TimedEvent& timed : events) {
        // Equal frames are allowed, since events may share a moment; going backwards is not.
        EXPECT_GE(timed.frame, previous);
        EXPECT_LE(timed.frame, end);
        previous = timed.frame;
        chordStarts +=
            timed.event.kind == ScoreEvent::Kind::NoteOn && timed.event.number == 57 && timed.frame % (5 * rate) == 0;
    }
    EXPECT_EQ(chordStarts, 3);  // at 0, 5 and 10 s
}

}  // namespace
