/*
 * Drives processInterleaved with host samples that encode their own frame and channel, then
 * compares the count the DSP was given, the per-channel input buffers and the interleaved host
 * output with values worked out from the same formulas. Sentinels fill the memory beforehand, so a
 * write too far shows as plainly as a missing one. The probe's plain arithmetic serves the layout
 * tests; mydsp serves where a call must match a direct compute, or where shared and separate host
 * arrays must agree bit for bit. Frames beyond the block size are expected to stay unprocessed.
 */
#include "dsp/InterleavedExchange.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "dsp/AudioChannels.h"
#include "dsp/mydsp.h"
#include "support/FloatBits.h"
#include "support/TestDsp.h"

namespace {

// Capacity in frames of the channel buffers in most tests. A longer host call is cut to it: with 6
// stereo frames, host output elements 0 to 7 are written and 8 to 11 keep their sentinel.
constexpr int kBlock = 4;
constexpr float kUntouched = -99.0f;  // host output no call may write
constexpr float kStale = -5.0f;       // channel samples left by an earlier call
// The slack also keeps the vectors non-empty when frames or channels are 0, so data() still points
// at storage and those cases test the counts, not a null pointer.
constexpr size_t kSlack = 8;          // sentinel floats past the host's frames

// Two inputs, two outputs; output c = input c + 1000 * (c + 1), so each
// output sample shows which input sample and which channel it came from.
class ProbeDsp : public TestDsp {
public:
    // An empty list means compute was never called, which differs from one entry of 0.
    std::vector<int> counts;  // every count compute was asked for

    dsp* clone() override { return new ProbeDsp(); }
    void compute(int count, float** inputs, float** outputs) override
    {
        counts.push_back(count);
        for (int c = 0; c < 2; ++c) {
            for (int f = 0; f < count; ++f) outputs[c][f] = inputs[c][f] + marker(c);
        }
    }
    using dsp::compute;

    // Channel 0 adds 1000 and channel 1 adds 2000. The host samples used here stay below 1000, so
    // the two channels' results cannot overlap, and silence at the input gives exactly the marker.
    static float marker(int channel) { return 1000.0f * static_cast<float>(channel + 1); }
};

float hostSample(int frame, int channel)
{
    // Frame 2, channel 1 gives 22. Values start at 1, so a sample is never mistaken for silence or
    // for the negative sentinels, and as small whole numbers they stay exact in float, which lets
    // the tests compare with EXPECT_EQ.
    return static_cast<float>(1 + 10 * frame + channel);
}

std::vector<float> hostInput(int frames, int channels)
{
    std::vector<float> host(static_cast<size_t>(frames) * channels + kSlack, kUntouched);
    for (int f = 0; f < frames; ++f) {
        for (int c = 0; c < channels; ++c) host[static_cast<size_t>(f) * channels + c] = hostSample(f, c);
    }
    return host;
}

// AudioChannels starts out zeroed, so without this a channel that should have been silenced but
// was skipped would still read as the expected 0.
void fill(AudioChannels& channels, float value)
{
    for (uint32_t c = 0; c < channels.channelCount(); ++c) {
        for (uint32_t f = 0; f < channels.frameCount(); ++f) channels.buffers()[c][f] = value;
    }
}

TEST(AudioChannelsTest, ChannelsAreSeparateZeroedArrays)
{
    AudioChannels channels(5, 3);
    ASSERT_EQ(channels.frameCount(), 5u);
    ASSERT_EQ(channels.channelCount(), 3u);
    for (uint32_t c = 0; c < 3; ++c) {
        for (uint32_t f = 0; f < 5; ++f) EXPECT_EQ(channels.buffers()[c][f], 0.0f);
    }
    // The last frame of the middle channel is next to the start of channel 2 if the arrays are
    // contiguous, and has the same index as the frame checked in channel 0, so overlapping or
    // shared arrays would show.
    channels.buffers()[1][4] = 2.0f;
    EXPECT_EQ(channels.buffers()[0][4], 0.0f);
    EXPECT_EQ(channels.buffers()[2][0], 0.0f);
}

TEST(AudioChannelsTest, NegativeCountsGiveEmptyBuffers)
{
    // Each count is clamped to 0 on its own: a negative frame count must leave the channel count
    // as given, and the other way round.
    AudioChannels noFrames(-4, 2);
    EXPECT_EQ(noFrames.frameCount(), 0u);
    EXPECT_EQ(noFrames.channelCount(), 2u);
    AudioChannels noChannels(8, -1);
    EXPECT_EQ(noChannels.frameCount(), 8u);
    EXPECT_EQ(noChannels.channelCount(), 0u);
    AudioChannels none(INT_MIN, INT_MIN);
    EXPECT_EQ(none.frameCount(), 0u);
    EXPECT_EQ(none.channelCount(), 0u);
}

struct ExchangeCase {
    int inputChannels;
    int outputChannels;
    int frames;
};

// Every host channel count against the 2 x 2 probe, with frame counts below,
// at and above the block size.
TEST(InterleavedExchangeTest, ConvertsEveryChannelCountWithinTheBlock)
{
    const ExchangeCase cases[] = {
        {2, 2, 4}, {2, 2, 3}, {1, 1, 4}, {4, 4, 4}, {0, 0, 4}, {2, 2, 6},
        {4, 4, 7}, {1, 1, 9}, {2, 2, 0}, {1, 4, 4}, {4, 1, 3}, {3, 0, 4},
    };
    for (const ExchangeCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "in " << c.inputChannels << " out " << c.outputChannels << " frames "
                                        << c.frames);
        ProbeDsp probe;
        AudioChannels inputs(kBlock, 2), outputs(kBlock, 2);
        fill(inputs, kStale);
        const std::vector<float> in = hostInput(c.frames, c.inputChannels);
        std::vector<float> out(static_cast<size_t>(c.frames) * c.outputChannels + kSlack, kUntouched);

        processInterleaved(probe, inputs, outputs, in.data(), out.data(), c.frames, c.inputChannels, c.outputChannels);

        const int processed = c.frames < kBlock ? c.frames : kBlock;
        // Exactly one compute call is expected for each exchange, with the clipped count, and it
        // is made for 0 frames too.
        EXPECT_EQ(probe.counts, std::vector<int>{processed});
        for (int ch = 0; ch < 2; ++ch) {
            for (int f = 0; f < kBlock; ++f) {
                // Frames past the processed ones keep what an earlier call left, while a DSP input
                // without a host channel gets silence. With 1 input channel and 9 frames, channel
                // 0 holds 1, 11, 21, 31 and channel 1 four zeros.
                const float expected = f >= processed ? kStale : ch < c.inputChannels ? hostSample(f, ch) : 0.0f;
                EXPECT_EQ(inputs.buffers()[ch][f], expected) << "dsp input " << ch << " frame " << f;
            }
        }
        for (size_t i = 0; i < out.size(); ++i) {
            // Without output channels there is nothing to divide by; taking f as the frame count
            // puts every element past the processed frames, so all of them must be untouched.
            const int f = c.outputChannels ? static_cast<int>(i / c.outputChannels) : c.frames;
            const int ch = c.outputChannels ? static_cast<int>(i % c.outputChannels) : 0;
            float expected = kUntouched;
            if (f < processed) {
                const float dspInput = ch < c.inputChannels ? hostSample(f, ch) : 0.0f;
                // Host channels beyond the DSP's two are written with silence. For 4 in, 4 out and
                // 7 frames, element 9 is frame 2, channel 1 and must be 2022, element 10 must be
                // 0, and element 16 starts frame 4, which is not processed.
                expected = ch < 2 ? dspInput + ProbeDsp::marker(ch) : 0.0f;
            }
            EXPECT_EQ(out[i], expected) << "host output element " << i;
        }
    }
}

TEST(InterleavedExchangeTest, OscillatorGivesWhatItsDirectComputeGives)
{
    // Both instances get the same rate and the same blocks in step, so state carried from one
    // block to the next has to advance equally in both.
    mydsp direct, exchanged;
    direct.init(48000);
    exchanged.init(48000);
    AudioChannels inputs(kBlock, 2), outputs(kBlock, 2);
    for (int block = 0; block < 3; ++block) {
        const std::vector<float> in = hostInput(kBlock, 2);
        std::vector<float> out(in.size(), kUntouched);
        processInterleaved(exchanged, inputs, outputs, in.data(), out.data(), kBlock, 2, 2);

        float left[kBlock], right[kBlock], outLeft[kBlock], outRight[kBlock];
        for (int f = 0; f < kBlock; ++f) {
            left[f] = hostSample(f, 0);
            right[f] = hostSample(f, 1);
        }
        float* directIn[] = {left, right};
        float* directOut[] = {outLeft, outRight};
        direct.compute(kBlock, directIn, directOut);
        for (int f = 0; f < kBlock; ++f) {
            EXPECT_EQ(bitsOf(out[2 * f]), bitsOf(outLeft[f])) << "block " << block << " frame " << f;
            EXPECT_EQ(bitsOf(out[2 * f + 1]), bitsOf(outRight[f])) << "block " << block << " frame " << f;
        }
        // Two silent outputs would also match, so this makes sure the comparison had a signal in
        // it.
        EXPECT_NE(outLeft[kBlock - 1], 0.0f);
    }
}

// The host hands one array as both input and output: the result must be
// bit for bit that of separate arrays, whatever the channel counts.
TEST(InterleavedExchangeTest, InPlaceMatchesSeparateBuffers)
{
    // The unequal pairs are the hard ones in place. With 1 in and 4 out, the first output frame
    // covers elements 0 to 3, which hold the input of frames 0 to 3, so the input must be taken in
    // before any output is written.
    const std::pair<int, int> channelPairs[] = {{1, 1}, {2, 2}, {4, 4}, {1, 4}, {4, 1}};
    for (const auto& [inChannels, outChannels] : channelPairs) {
        for (int frames : {kBlock - 1, kBlock, kBlock + 3}) {
            SCOPED_TRACE(testing::Message() << "in " << inChannels << " out " << outChannels << " frames " << frames);
            mydsp separate, inPlace;
            separate.init(44100);
            inPlace.init(44100);
            AudioChannels sepIn(kBlock, 2), sepOut(kBlock, 2), ipIn(kBlock, 2), ipOut(kBlock, 2);
            // Sized for the wider of the two layouts, since the shared array has to hold both: 1
            // in, 4 out and 7 frames need 28 elements plus the slack.
            const size_t hostSize = static_cast<size_t>(frames) * std::max(inChannels, outChannels) + kSlack;
            for (int block = 0; block < 3; ++block) {
                std::vector<float> in = hostInput(frames, inChannels);
                in.resize(hostSize, kUntouched);
                std::vector<float> out(hostSize, kUntouched);
                std::vector<float> shared = in;
                processInterleaved(separate, sepIn, sepOut, in.data(), out.data(), frames, inChannels, outChannels);
                processInterleaved(inPlace, ipIn, ipOut, shared.data(), shared.data(), frames, inChannels, outChannels);
                const size_t written = static_cast<size_t>(std::min(frames, kBlock)) * outChannels;
                for (size_t i = 0; i < shared.size(); ++i) {
                    // Past what was written the shared array still holds the input.
                    const float expected = i < written ? out[i] : in[i];
                    EXPECT_EQ(bitsOf(shared[i]), bitsOf(expected)) << "element " << i;
                }
            }
        }
    }
}

// Two host channels take the four-frames-a-step path: every frame count
// around its steps and the block size, in place and not, must land every
// sample where the general conversion puts it.
TEST(InterleavedExchangeTest, StereoAtAwkwardFrameCounts)
{
    constexpr int kLongBlock = 37;
    for (bool inPlace : {false, true}) {
        // 37 frames are nine steps of four and one left over, 36 end exactly on a step, and 38 and
        // 45 are cut to the block size.
        for (int frames : {1, 2, 3, 4, 5, 7, 8, 9, 33, 36, 37, 38, 45}) {
            SCOPED_TRACE(testing::Message() << frames << " frames" << (inPlace ? ", in place" : ""));
            ProbeDsp probe;
            AudioChannels inputs(kLongBlock, 2), outputs(kLongBlock, 2);
            fill(inputs, kStale);
            std::vector<float> in = hostInput(frames, 2);
            std::vector<float> separate(in.size(), kUntouched);
            // In place, the call overwrites the input array, so the checks below take their
            // expected values from hostSample and not from it.
            float* out = inPlace ? in.data() : separate.data();
            processInterleaved(probe, inputs, outputs, in.data(), out, frames, 2, 2);
            const int processed = std::min(frames, kLongBlock);
            for (int ch = 0; ch < 2; ++ch) {
                for (int f = 0; f < kLongBlock; ++f) {
                    const float expected = f < processed ? hostSample(f, ch) : kStale;
                    ASSERT_EQ(inputs.buffers()[ch][f], expected) << "dsp input " << ch << " frame " << f;
                }
            }
            for (size_t i = 0; i < in.size(); ++i) {
                const int f = static_cast<int>(i / 2), ch = static_cast<int>(i % 2);
                // In place, unprocessed frames still hold their input: with 45 frames, element 75
                // is frame 37, channel 1 and stays 372. In a separate array it stays at the
                // sentinel.
                float expected = inPlace && f < frames ? hostSample(f, ch) : kUntouched;
                if (f < processed) expected = hostSample(f, ch) + ProbeDsp::marker(ch);
                ASSERT_EQ(out[i], expected) << "host output element " << i;
            }
        }
    }
}

struct BadCall {
    const char* what;
    int frames;
    int inputChannels;
    int outputChannels;
    bool nullInput;
    bool nullOutput;
};

TEST(InterleavedExchangeTest, CountsOutsideTheContractTouchNothing)
{
    // A null pointer is refused here because its side has both channels and frames; the next test
    // passes null where one of them is 0.
    const BadCall calls[] = {
        {"negative frames", -1, 2, 2, false, false},
        {"most negative frames", INT_MIN, 2, 2, false, false},
        {"negative input channels", 4, -1, 2, false, false},
        {"negative output channels", 4, 2, -3, false, false},
        {"null input", 4, 2, 2, true, false},
        {"null output", 4, 2, 2, false, true},
        {"null input and output", 2, 1, 1, true, true},
    };
    for (const BadCall& c : calls) {
        SCOPED_TRACE(c.what);
        ProbeDsp probe;
        AudioChannels inputs(kBlock, 2), outputs(kBlock, 2);
        fill(inputs, kStale);
        const std::vector<float> in = hostInput(kBlock, 4);
        std::vector<float> out(kBlock * 4 + kSlack, kUntouched);
        processInterleaved(probe, inputs, outputs, c.nullInput ? nullptr : in.data(),
                           c.nullOutput ? nullptr : out.data(), c.frames, c.inputChannels, c.outputChannels);
        // The refusal has to come before compute, or the DSP's state would move on for a call that
        // produced nothing.
        EXPECT_TRUE(probe.counts.empty());
        for (float v : out) ASSERT_EQ(v, kUntouched);
        for (int ch = 0; ch < 2; ++ch) {
            for (int f = 0; f < kBlock; ++f) ASSERT_EQ(inputs.buffers()[ch][f], kStale);
        }
    }
}

TEST(InterleavedExchangeTest, NullBuffersWithoutChannelsOrFramesStillCompute)
{
    // One probe serves all three calls, so its list of counts grows by one entry with each.
    ProbeDsp probe;
    AudioChannels inputs(kBlock, 2), outputs(kBlock, 2);
    fill(inputs, kStale);

    // No host input channels: the DSP hears silence.
    std::vector<float> out(kBlock * 2, kUntouched);
    processInterleaved(probe, inputs, outputs, nullptr, out.data(), kBlock, 0, 2);
    EXPECT_EQ(probe.counts, std::vector<int>{kBlock});
    for (int f = 0; f < kBlock; ++f) {
        // Stale input left in the channel buffers would give 995 here instead of 1000.
        EXPECT_EQ(out[2 * f], ProbeDsp::marker(0));
        EXPECT_EQ(out[2 * f + 1], ProbeDsp::marker(1));
    }

    // No host output channels: the input is still taken in.
    const std::vector<float> in = hostInput(kBlock, 2);
    processInterleaved(probe, inputs, outputs, in.data(), nullptr, kBlock, 2, 0);
    EXPECT_EQ(probe.counts, (std::vector<int>{kBlock, kBlock}));
    // The first call left silence in this sample, so finding 32 shows that the second one stored
    // the host input.
    EXPECT_EQ(inputs.buffers()[1][kBlock - 1], hostSample(kBlock - 1, 1));

    // No frames: the DSP still runs its per-block logic on 0 frames.
    processInterleaved(probe, inputs, outputs, nullptr, nullptr, 0, 2, 2);
    EXPECT_EQ(probe.counts, (std::vector<int>{kBlock, kBlock, 0}));
}

}  // namespace
