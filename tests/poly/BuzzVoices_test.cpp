// The voice machinery through an instrument with a gate, a gain and an
// envelope: what key-on and key-off write, a release heard to its end and
// the voice freed by the release detection, velocity heard, a note struck
// again while it releases. The allocator's release time and velocity gain
// stay at their defaults (off): all of it comes from the DSP's own paths.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "dsp/BuzzVoice.h"
#include "poly/dsp_voice.h"
#include "poly/mydsp_poly.h"

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

constexpr int kRate = 48000;
constexpr int kBlock = 256;

struct Instrument {
    mydsp_poly poly;
    std::vector<float> left = std::vector<float>(kBlock), right = std::vector<float>(kBlock);

    explicit Instrument(int voices) : poly(std::make_unique<BuzzVoice>(), voices, true, true) { poly.init(kRate); }

    // One block; its peak over both channels.
    float run()
    {
        float* outputs[] = {left.data(), right.data()};
        poly.compute(kBlock, nullptr, outputs);
        float peak = 0.0f;
        for (int i = 0; i < kBlock; ++i) peak = std::max({peak, std::fabs(left[i]), std::fabs(right[i])});
        return peak;
    }
    float runFor(double seconds)
    {
        float peak = 0.0f;
        for (long frames = 0; frames < static_cast<long>(seconds * kRate); frames += kBlock)
            peak = std::max(peak, run());
        return peak;
    }
    float control(int voice, const char* label)
    {
        return poly.voice(voice)->getParamValue(std::string("/Buzz/") + label);
    }
};

TEST(BuzzVoicesTest, KeyOnWritesFrequencyGainAndGateAndKeyOffClosesTheGate)
{
    Instrument instrument(4);
    instrument.poly.keyOn(0, 60, 64);
    instrument.poly.keyOn(0, 69, 127);
    EXPECT_EQ(instrument.control(0, "freq"), dsp_voice::midiToFreq(60));
    EXPECT_EQ(instrument.control(0, "gain"), 64.0f * 0.007874016f);
    EXPECT_EQ(instrument.control(0, "gate"), 1.0f);
    EXPECT_EQ(instrument.control(1, "freq"), 440.0f);
    EXPECT_EQ(instrument.control(1, "gain"), 1.0f);
    EXPECT_GT(instrument.run(), 0.01f);
    instrument.poly.keyOff(0, 60, 0);
    EXPECT_EQ(instrument.control(0, "gate"), 0.0f);
    EXPECT_EQ(instrument.control(1, "gate"), 1.0f);
    EXPECT_EQ(instrument.poly.voice(0)->fNote, dsp_voice::kReleaseVoice);
    EXPECT_EQ(instrument.poly.voice(1)->fNote, 69);
}

// The release (0.3 s from the sustain level 0.6 by default) is heard, and
// once the envelope has fallen the voice is free: the next note takes it
// with no steal.
TEST(BuzzVoicesTest, AReleasedVoiceSoundsOnThenIsFreedOnceItsEnvelopeHasFallen)
{
    Instrument instrument(1);
    instrument.poly.keyOn(0, 57, 100);
    const float held = instrument.runFor(0.6);
    instrument.poly.keyOff(0, 57, 0);
    long frames = 0;
    float first = instrument.run();
    EXPECT_GT(first, 0.5f * held);
    for (frames = kBlock; instrument.poly.voice(0)->fNote == dsp_voice::kReleaseVoice && frames < kRate;
         frames += kBlock) {
        const float peak = instrument.run();
        EXPECT_LE(peak, first * 1.05f);
        first = std::max(peak, 1e-9f);
    }
    EXPECT_EQ(instrument.poly.voice(0)->fNote, dsp_voice::kFreeVoice);
    EXPECT_NEAR(frames, 0.6 * 0.3 * kRate, 2 * kBlock);
    EXPECT_EQ(instrument.run(), 0.0f);

    CaptureStdout();
    instrument.poly.keyOn(0, 64, 100);
    EXPECT_EQ(GetCapturedStdout(), "");
    EXPECT_GT(instrument.runFor(0.05), 0.01f);
}

// Velocity sets the level: the same note at velocity 127 and 40 differs by
// 40/127 in every sample.
TEST(BuzzVoicesTest, VelocityIsHeard)
{
    Instrument loud(2), soft(2);
    loud.poly.keyOn(0, 62, 127);
    soft.poly.keyOn(0, 62, 40);
    for (int block = 0; block < 40; ++block) {
        loud.run();
        soft.run();
        for (int i = 0; i < kBlock; ++i) {
            ASSERT_NEAR(soft.left[i], loud.left[i] * (40.0f / 127.0f), 1e-6f) << block << " " << i;
        }
    }
}

// Struck again while it releases, a note takes a free voice and the
// releasing one fades on and is freed; with no voice free it takes the
// releasing one. Returns what the allocator printed at the second key-on.
std::string strikeAgainMidRelease(Instrument& instrument)
{
    instrument.poly.keyOn(0, 60, 100);
    instrument.runFor(0.5);
    instrument.poly.keyOff(0, 60, 0);
    instrument.runFor(0.05);
    CaptureStdout();
    instrument.poly.keyOn(0, 60, 100);
    return GetCapturedStdout();
}

TEST(BuzzVoicesTest, ANoteStruckAgainMidReleasePlaysWhileTheOldOneFades)
{
    Instrument two(2);
    EXPECT_EQ(strikeAgainMidRelease(two), "");
    EXPECT_EQ(two.poly.voice(0)->fNote, dsp_voice::kReleaseVoice);
    EXPECT_EQ(two.poly.voice(1)->fNote, 60);
    two.runFor(0.3);
    EXPECT_EQ(two.poly.voice(0)->fNote, dsp_voice::kFreeVoice);
    EXPECT_EQ(two.poly.voice(1)->fNote, 60);
    EXPECT_GT(two.run(), 0.01f);
    two.poly.keyOff(0, 60, 0);
    EXPECT_EQ(two.poly.voice(1)->fNote, dsp_voice::kReleaseVoice);

    Instrument one(1);
    EXPECT_NE(strikeAgainMidRelease(one).find("Steal release voice"), std::string::npos);
    EXPECT_EQ(one.poly.voice(0)->fNote, 60);
    EXPECT_GT(one.runFor(0.05), 0.01f);
}

}  // namespace
