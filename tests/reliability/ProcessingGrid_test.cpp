// Sessions the way plug-in validators run them: every sample rate from
// 8 kHz to 768 kHz, 1, 8 and 64 voices, a random block size on every call,
// parameters at their minimum, at their maximum, random on every call or
// jumping between the two ends on every block, with ordinary noise and with
// noise fading out through the subnormal range. What comes out is finite
// and never subnormal, the notes are heard, and nothing is written past
// the host's buffers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>

#include "reliability/HostSession.h"

namespace {

using namespace host_session;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int kFramesPerSession = 6000;  // the sanitizers make every sample dearer
#else
constexpr int kFramesPerSession = 24000;
#endif
constexpr int kMaxBlock = 16384;

struct SampleCensus {
    long long samples = 0;
    long long nonFinite = 0;
    long long subnormal = 0;
    float peak = 0.0f;

    void add(const float* data, size_t count)
    {
        for (size_t i = 0; i < count; ++i) {
            switch (std::fpclassify(data[i])) {
                case FP_NAN:
                case FP_INFINITE: ++nonFinite; break;
                case FP_SUBNORMAL: ++subnormal; break;
                default: peak = std::max(peak, std::fabs(data[i])); break;
            }
        }
        samples += static_cast<long long>(count);
    }
};

enum class Values { kMin, kMax, kRandomPerCall, kJumping };
enum class Input { kNoise, kDecaying };

const char* nameOf(Values v)
{
    switch (v) {
        case Values::kMin: return "min";
        case Values::kMax: return "max";
        case Values::kRandomPerCall: return "random per call";
        case Values::kJumping: return "jumping";
    }
    return "";
}

// Writes every parameter but "Panic" (which frees every voice, and has
// tests of its own) as the mode asks for call `call`.
void driveParameters(OrvikContext* c, Values mode, int call, std::mt19937& random)
{
    for (int i = 0; i < Orvik_getParamCount(c); ++i) {
        if (std::string(Orvik_getParamLabel(c, i)) == "Panic") continue;
        const float min = Orvik_getParamMin(c, i), max = Orvik_getParamMax(c, i);
        float value = min;
        switch (mode) {
            case Values::kMin: value = min; break;
            case Values::kMax: value = max; break;
            case Values::kRandomPerCall: value = std::uniform_real_distribution<float>(min, max)(random); break;
            case Values::kJumping: value = call % 2 ? max : min; break;
        }
        Orvik_setParameterValue(c, i, value);
    }
}

// Block sizes spread evenly over their logarithm: thousands of short
// calls, and calls of the full 16384 frames too.
int randomBlockSize(std::mt19937& random)
{
    const double exponent = std::uniform_real_distribution<double>(0.0, std::log2(kMaxBlock + 1.0))(random);
    return std::clamp(static_cast<int>(std::exp2(exponent)), 1, kMaxBlock);
}

TEST(ProcessingGridTest, ValidatorSessionsGiveFiniteOutputAndIntactCanaries)
{
    const int rates[] = {8000, 22050, 44100, 48000, 96000, 192000, 384000, 768000};
    SampleCensus total;
    long long calls = 0, subnormalInputs = 0;
    int sessions = 0;
    std::mt19937 random(20261222);
    GuardedBuffer input(static_cast<size_t>(kMaxBlock) * 2), output(static_cast<size_t>(kMaxBlock) * 2);
    for (int rate : rates) {
        for (int voices : {1, 8, 64}) {
            for (Values values : {Values::kMin, Values::kMax, Values::kRandomPerCall, Values::kJumping}) {
                for (Input kind : {Input::kNoise, Input::kDecaying}) {
                    SCOPED_TRACE(testing::Message() << rate << " Hz, " << voices << " voices, values " << nameOf(values)
                                                    << (kind == Input::kNoise ? ", noise" : ", fading"));
                    Context context = makeContext(kMaxBlock, voices, rate);
                    OrvikContext* c = context.get();
                    // From the lowest MIDI note to the highest, above Nyquist at 8 kHz.
                    for (int v = 0; v < voices; ++v) Orvik_keyOn(c, 0, v * 127 / std::max(voices - 1, 1), 100);
                    Noise noise(static_cast<uint32_t>(sessions) + 1u);
                    // Per sample, from full scale to below the smallest subnormal.
                    const float fade = static_cast<float>(std::exp(std::log(1e-46) / (0.8 * kFramesPerSession)));
                    float level = 1.0f;
                    SampleCensus census;
                    for (int frames = 0, call = 0; frames < kFramesPerSession; ++call) {
                        const int block = randomBlockSize(random);
                        driveParameters(c, values, call, random);
                        const size_t samples = static_cast<size_t>(block) * 2;
                        noise.fill(input.data(), samples);
                        if (kind == Input::kDecaying) {
                            for (size_t i = 0; i < samples; i += 2) {
                                input[i] *= level;
                                input[i + 1] *= level;
                                level *= fade;
                                subnormalInputs += std::fpclassify(input[i]) == FP_SUBNORMAL;
                            }
                        }
                        Orvik_process(c, input.data(), output.data(), block, 2);
                        census.add(output.data(), samples);
                        frames += block;
                        ++calls;
                    }
                    EXPECT_EQ(census.nonFinite, 0);
                    EXPECT_EQ(census.subnormal, 0);
                    EXPECT_GT(census.peak, 0.0f) << "the notes must be heard";

                    // A host with 1 to 8 channels handing over one frame
                    // more than the block size: the frame past the block
                    // is left alone.
                    const int channels = 1 + sessions % 8;
                    const size_t wide = static_cast<size_t>(kMaxBlock + 1) * channels;
                    GuardedBuffer wideInput(wide), wideOutput(wide);
                    noise.fill(wideInput.data(), wide);
                    std::fill_n(wideOutput.data(), wide, 0.25f);
                    Orvik_process(c, wideInput.data(), wideOutput.data(), kMaxBlock + 1, channels);
                    census.add(wideOutput.data(), wide - channels);
                    for (size_t i = wide - channels; i < wide; ++i) ASSERT_EQ(wideOutput[i], 0.25f) << "sample " << i;
                    EXPECT_TRUE(wideInput.canaryIntact());
                    EXPECT_TRUE(wideOutput.canaryIntact());
                    EXPECT_EQ(census.nonFinite, 0);

                    total.samples += census.samples;
                    total.nonFinite += census.nonFinite;
                    total.subnormal += census.subnormal;
                    ++sessions;
                }
            }
        }
    }
    EXPECT_TRUE(input.canaryIntact());
    EXPECT_TRUE(output.canaryIntact());
    EXPECT_GT(subnormalInputs, 0) << "the fading input reaches the subnormal range";
    reportFigure("grid_sessions", sessions);
    reportFigure("grid_subnormal_input_samples", subnormalInputs);
    reportFigure("grid_calls", calls);
    reportFigure("grid_output_samples", total.samples);
    reportFigure("grid_non_finite_samples", total.nonFinite);
    reportFigure("grid_subnormal_samples", total.subnormal);
}

}  // namespace
