// The picture of a render: what it gathers while the render streams by,
// column by column, and the PNG file it draws.
#include "Plot.h"

#include <cairo.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>

namespace {

constexpr int kColumns = PlotRecorder::kColumns;

// Hands `stereo` to the recorder in pieces of uneven size.
void addInPieces(PlotRecorder& recorder, const std::vector<float>& stereo)
{
    const long frames = static_cast<long>(stereo.size() / 2);
    for (long done = 0, piece = 1; done < frames; done += piece, piece = piece % 700 + 13)
        recorder.add(&stereo[done * 2], static_cast<int>(std::min(piece, frames - done)));
}

TEST(PlotTest, EachColumnHoldsTheExtremesOfItsFrames)
{
    // Three frames a column: a rising ramp on the left, falling on the right.
    const long frames = 3 * kColumns;
    std::vector<float> stereo(frames * 2);
    for (long f = 0; f < frames; ++f) {
        stereo[f * 2] = static_cast<float>(f) / frames;
        stereo[f * 2 + 1] = -static_cast<float>(f) / frames;
    }
    stereo[2 * (3 * 500 + 1)] = NAN;  // not drawn, nor does it hide the frames around it
    PlotRecorder recorder(frames, 48000);
    addInPieces(recorder, stereo);
    for (int column : {0, 1, 500, kColumns - 1}) {
        SCOPED_TRACE(column);
        const PlotRecorder::Envelope& left = recorder.envelope(0, column);
        const PlotRecorder::Envelope& right = recorder.envelope(1, column);
        ASSERT_FALSE(left.empty);
        EXPECT_EQ(left.low, stereo[2 * 3 * column]);
        EXPECT_EQ(left.high, stereo[2 * (3 * column + 2)]);
        EXPECT_EQ(right.low, stereo[2 * (3 * column + 2) + 1]);
        EXPECT_EQ(right.high, stereo[2 * 3 * column + 1]);
    }
}

TEST(PlotTest, ARenderShorterThanTheColumnsLeavesColumnsEmpty)
{
    PlotRecorder recorder(10, 48000);
    const std::vector<float> stereo(20, 0.25f);
    recorder.add(stereo.data(), 10);
    recorder.add(stereo.data(), 10);  // past the length: ignored
    for (int column = 0; column < kColumns; ++column)
        ASSERT_EQ(recorder.envelope(0, column).empty, column % 100 != 0) << column;
}

TEST(PlotTest, TheSpectrogramShowsASineAtItsFrequency)
{
    const int rate = 48000;
    const long frames = 2 * rate;
    std::vector<float> stereo(frames * 2);
    for (long f = 0; f < frames; ++f) stereo[f * 2] = stereo[f * 2 + 1] = std::sin(2 * M_PI * 1000.0 * f / rate);
    PlotRecorder recorder(frames, rate);
    addInPieces(recorder, stereo);
    recorder.finishSpectra();
    int row = 0;
    while (recorder.rowFrequency(row + 1) <= 1000.0) ++row;
    for (int column : {kColumns / 4, kColumns / 2, 3 * kColumns / 4}) {
        SCOPED_TRACE(column);
        EXPECT_GT(recorder.level(column, row), -2.0);  // full scale, less the window's scalloping
        EXPECT_LT(recorder.level(column, row / 2), -60.0);
    }
    // The last columns' windows reach past the end, which is silence.
    EXPECT_GT(recorder.level(kColumns - 1, row), -20.0);
}

TEST(PlotTest, WritesAPngWithEveryKindOfEvent)
{
    const long frames = 24000;
    std::vector<float> stereo(frames * 2);
    for (long f = 0; f < frames; ++f) stereo[f * 2] = stereo[f * 2 + 1] = 0.3f * std::sin(0.05f * f);
    PlotRecorder recorder(frames, 48000);
    addInPieces(recorder, stereo);
    std::vector<TimedEvent> events;
    using Kind = ScoreEvent::Kind;
    for (Kind kind : {Kind::NoteOn, Kind::Set, Kind::Control, Kind::NoteOff, Kind::AllNotesOff}) {
        TimedEvent timed;
        timed.frame = 4000 * static_cast<long>(events.size());
        timed.event.kind = kind;
        timed.event.number = 60;
        timed.event.name = "volume";
        events.push_back(timed);
    }
    const std::string path = ::testing::TempDir() + "plot.png." + std::to_string(getpid());
    ASSERT_EQ(recorder.write(path, events, "built-in chord", "a test"), "");
    cairo_surface_t* picture = cairo_image_surface_create_from_png(path.c_str());
    EXPECT_EQ(cairo_surface_status(picture), CAIRO_STATUS_SUCCESS);
    EXPECT_GT(cairo_image_surface_get_width(picture), kColumns);
    EXPECT_GT(cairo_image_surface_get_height(picture), PlotRecorder::kRows + 200);
    cairo_surface_destroy(picture);
    std::remove(path.c_str());

    EXPECT_NE(recorder.write(::testing::TempDir() + "no/such/folder/plot.png", events, "", ""), "");
}

}  // namespace
