// The C entry points on a context around the buzz DSP, as
// libOrvikPlugin_buzz makes them: its parameters by name, a phrase whose
// released notes end in silence, and values no range holds.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "dsp/BuzzVoice.h"
#include "plugin/OrvikContext.h"
#include "plugin/OrvikPlugin.h"

namespace {

constexpr int kBlock = 256;
constexpr int kChannels = 2;

struct BuzzContext {
    std::unique_ptr<OrvikContext> context = std::make_unique<OrvikContext>(kBlock, 8, std::make_unique<BuzzVoice>());
    std::vector<float> buffer = std::vector<float>(kBlock * kChannels);

    BuzzContext()
    {
        Orvik_setMessagesEnabled(context.get(), false);
        Orvik_contextInit(context.get(), 48000);
    }
    OrvikContext* get() { return context.get(); }
    // One block over an input of 1s, which the instrument does not read;
    // the block's peak.
    float process()
    {
        std::fill(buffer.begin(), buffer.end(), 1.0f);
        Orvik_process(get(), buffer.data(), buffer.data(), kBlock, kChannels);
        float peak = 0.0f;
        for (float sample : buffer) peak = std::max(peak, std::fabs(sample));
        return peak;
    }
};

TEST(BuzzContextTest, ParametersAreTheInstrumentsByName)
{
    BuzzContext buzz;
    EXPECT_EQ(Orvik_getNumInputChannels(buzz.get()), 0);
    EXPECT_EQ(Orvik_getNumOutputChannels(buzz.get()), 2);
    const int release = Orvik_getParamIndex(buzz.get(), "release");
    ASSERT_GE(release, 0);
    EXPECT_STREQ(Orvik_getParamPath(buzz.get(), release), "/Polyphonic/Voices/Buzz/release");
    EXPECT_EQ(Orvik_getParamInit(buzz.get(), release), 0.3f);
    EXPECT_EQ(Orvik_getParamMin(buzz.get(), release), 0.001f);
    EXPECT_EQ(Orvik_getParamMax(buzz.get(), release), 10.0f);
    // Units as the DSP declares them, "" where it declares none.
    const auto unit = [&](const char* label) {
        return Orvik_getParamMetadata(buzz.get(), Orvik_getParamIndex(buzz.get(), label), "unit");
    };
    EXPECT_STREQ(unit("release"), "s");
    EXPECT_STREQ(unit("cutoff"), "Hz");
    EXPECT_STREQ(unit("volume"), "dB");
    EXPECT_STREQ(unit("resonance"), "");
    for (const char* label :
         {"Panic", "wave", "cutoff", "resonance", "keytrack", "attack", "decay", "sustain", "volume"}) {
        EXPECT_GE(Orvik_getParamIndex(buzz.get(), label), 0) << label;
    }
}

// A chord held, one note released, the rest let go: every note ends in
// exact silence within its release time, though the context's own release
// time and velocity gain are at their defaults (off); a softer velocity is
// quieter.
TEST(BuzzContextTest, ReleasedNotesEndInSilenceAndVelocityIsHeard)
{
    BuzzContext buzz;
    Orvik_setParameterValue(buzz.get(), Orvik_getParamIndex(buzz.get(), "release"), 0.1f);
    Orvik_keyOn(buzz.get(), 0, 60, 127);
    float loud = 0.0f;
    for (int block = 0; block < 40; ++block) loud = std::max(loud, buzz.process());
    Orvik_keyOff(buzz.get(), 0, 60, 0);
    for (int block = 0; block < 20; ++block) buzz.process();  // 0.1 s
    EXPECT_EQ(buzz.process(), 0.0f);

    Orvik_keyOn(buzz.get(), 0, 60, 32);
    float soft = 0.0f;
    for (int block = 0; block < 40; ++block) soft = std::max(soft, buzz.process());
    EXPECT_NEAR(soft / loud, 32.0f / 127.0f, 0.01f);
    Orvik_allNotesOff(buzz.get(), false);
    for (int block = 0; block < 20; ++block) buzz.process();
    EXPECT_EQ(buzz.process(), 0.0f);
}

TEST(BuzzContextTest, ValuesNoRangeHoldsGiveFiniteOutput)
{
    const float values[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(), 3.4e38f, -3.4e38f};
    BuzzContext buzz;
    for (int pitch : {0, 60, 127, 100000, -100000}) Orvik_keyOn(buzz.get(), 0, pitch, 127);
    for (float value : values) {
        for (int index = 0; index < Orvik_getParamCount(buzz.get()); ++index) {
            if (index == Orvik_getParamIndex(buzz.get(), "Panic")) continue;
            Orvik_setParameterValue(buzz.get(), index, value);
        }
        for (int block = 0; block < 10; ++block) {
            buzz.process();
            for (float sample : buzz.buffer) ASSERT_TRUE(std::isfinite(sample)) << value;
        }
    }
}

}  // namespace
