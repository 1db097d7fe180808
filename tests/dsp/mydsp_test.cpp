/*
 * Checks the oscillator's sine table, its samples and its controls, from exact table bits up to
 * recovery from unusable control values. Many tests init an instance, run it through a StereoBlock
 * and compare the outputs with the smoothed gain, smoothed frequency and phase it leaves behind.
 * State carries over from one run to the next, so a test can warm an instance up and then study a
 * single change. Controls are reached through the zones that buildUserInterface hands to a
 * RecordingUI: index 0 is the frequency, index 1 the volume in dB. Instances share one table,
 * which classInit can fill without an instance.
 */
#include "dsp/SineTable.h"
#include "dsp/mydsp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "plugin/OrvikPlugin.h"
#include "support/DspDescription.h"
#include "support/FloatBits.h"
#include "support/RecordingUI.h"
#include "support/ReferenceOscillator.h"
#include "support/StereoBlock.h"

namespace {

// A full turn spans 65536 steps, so entry 16384 is the quarter turn and entry 65536 closes the
// circle. That last entry is not zero: 2 pi in single precision lies about 1.75e-07 above the real
// number, and near a full turn the sine equals that excess.
TEST(MydspTest, SineTableReferenceEntries)
{
    mydsp osc;
    osc.init(48000);
    const float* table = mydsp::sineTable();
    EXPECT_EQ(table[0], 0.0f);
    EXPECT_EQ(table[16384], 1.0f);
    EXPECT_EQ(table[65536], 1.7484555e-07f);
    // Every entry is the single-precision sine of the single-precision angle.
    for (int i = 0; i < SineTable::kSize; ++i) {
        // The product is rounded to float before it is widened, as the table's own angles are.
        // Above 4 that rounding can move an angle by up to 2.4e-07, which is more than the 6e-8
        // tolerance, so an angle computed in double throughout would not do.
        const double angle = static_cast<double>(static_cast<float>(i) * 9.58738019e-05f);
        ASSERT_NEAR(table[i], std::sin(angle), 6e-8) << "entry " << i;
    }
}

TEST(MydspTest, SineTableIsTheSameBitsOnEveryBuild)
{
    mydsp::classInit(0);
    uint64_t hash = 1469598103934665603ull;  // FNV-1a over the entries' bits
    // The fold takes the whole bit pattern of one entry per round, so values and order both count.
    // The multiplier is odd, hence no round loses information and a change to one entry alone
    // cannot cancel out later.
    for (int i = 0; i < SineTable::kSize; ++i) {
        hash = (hash ^ bitsOf(mydsp::sineTable()[i])) * 1099511628211ull;
    }
    EXPECT_EQ(hash, 0x19570a6ddac17303ull) << "table hash 0x" << std::hex << hash;
}

TEST(MydspTest, GeneratorSequenceIsTheTable)
{
    mydsp::classInit(0);
    // The generator is made and released by free functions, so the pointer carries deletemydspSIG0
    // as its deleter and releases the object even when an ASSERT leaves the test early.
    std::unique_ptr<mydspSIG0, void (*)(mydspSIG0*)> generator(newmydspSIG0(), deletemydspSIG0);
    ASSERT_NE(generator, nullptr);
    EXPECT_EQ(generator->fState[0], 0);
    EXPECT_EQ(generator->fState[1], 0);
    std::vector<float> table(SineTable::kSize);
    generator->fillmydspSIG0(SineTable::kSize, table.data());
    // memcmp asks for identical bits: it would tell 0.0 from -0.0, which a float comparison treats
    // as equal.
    EXPECT_EQ(std::memcmp(table.data(), mydsp::sineTable(), table.size() * sizeof(float)), 0);
    deletemydspSIG0(nullptr);
}

// The step is 1 divided by the rate after the rate has been held within 1 … 192000, so -5 gives 1
// and 384000 gives 1/192000. The limit does not touch the reported rate: getSampleRate still
// returns -5 or 384000.
TEST(MydspTest, PhaseStepFollowsTheLimitedRate)
{
    const struct {
        int rate;
        float step;
    } cases[] = {
        {0, 1.0f},
        {1, 1.0f},
        {-5, 1.0f},
        {2, 0.5f},
        {48000, 1.0f / 48000.0f},
        {192000, 1.0f / 192000.0f},
        {384000, 1.0f / 192000.0f},
        {std::numeric_limits<int>::max(), 1.0f / 192000.0f},
    };
    for (const auto& c : cases) {
        mydsp osc;
        osc.instanceConstants(c.rate);
        EXPECT_EQ(osc.phaseStep(), c.step) << "rate " << c.rate;
        EXPECT_EQ(osc.getSampleRate(), c.rate);
    }
}

TEST(MydspTest, FirstSamplesAndSmoothedTargetsAfterInit)
{
    mydsp osc;
    osc.init(48000);
    StereoBlock block(3);
    block.run(osc);
    // Gain and frequency start at 0 and move a thousandth of the way to their targets per frame.
    // Frame 0 has gain 0.001 x 0.0630957 = 6.30957e-05 and 1 Hz, so phase 1/48000; the sine there,
    // 1.309e-04, times the gain is 8.2592e-09. Frame 1 has 1.999 Hz, so phase 2.999/48000, and
    // gain 1.26128e-04, which gives 4.9514e-08.
    const float expected[] = {8.2592e-09f, 4.9514e-08f, 1.4842e-07f};
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(block.out0[k], expected[k], expected[k] * 1e-4) << "sample " << k;
        EXPECT_EQ(bitsOf(block.out0[k]), bitsOf(block.out1[k]));
    }
    // The first frame's gain is the per-frame input alone: 0.001 x 10^(-24/20).
    mydsp fresh;
    fresh.init(48000);
    StereoBlock one(1);
    one.run(fresh);
    EXPECT_EQ(fresh.smoothedGain(), 0.001f * std::pow(10.0f, 0.05f * -24.0f));
    EXPECT_NEAR(fresh.smoothedGain(), 0.001 * 0.0630957, 1e-10);

    // This brings osc to 48000 frames in all. The frequency stops near 999.98 instead of 1000:
    // floats there are 6.1e-05 apart, and a thousandth of the remaining distance becomes too small
    // to change the sum.
    StereoBlock rest(48000 - 3);
    rest.run(osc);
    EXPECT_NEAR(osc.smoothedGain(), 0.063096, 2e-6);
    EXPECT_NEAR(osc.smoothedFreq(), 999.98, 5e-3);
}

TEST(MydspTest, UninitialisedCloneIsSilent)
{
    mydsp prototype;
    prototype.init(44100);
    // The caller owns the clone. It takes over neither the rate nor the initialised state of the
    // prototype: it reports 0 although the prototype was set to 44100, and its compute still has
    // to write zeros to every frame.
    std::unique_ptr<dsp> copy(prototype.clone());
    EXPECT_EQ(copy->getSampleRate(), 0);
    StereoBlock block(256);
    block.run(*copy);
    for (int k = 0; k < 256; ++k) {
        ASSERT_EQ(block.out0[k], 0.0f);
        ASSERT_EQ(block.out1[k], 0.0f);
    }
}

TEST(MydspTest, ComputeOfZeroFramesChangesNothing)
{
    mydsp osc;
    osc.init(48000);
    StereoBlock warmup(100);
    warmup.run(osc);
    const float gain = osc.smoothedGain(), freq = osc.smoothedFreq(), phase = osc.phase();
    // Each buffer is a single float and the inputs are null, so a loop that ran even once would
    // overwrite a sentinel or read through null. A negative count has to behave like zero.
    float sentinel0 = -7.0f, sentinel1 = -7.0f;
    float* outputs[] = {&sentinel0, &sentinel1};
    osc.compute(0, nullptr, outputs);
    osc.compute(-3, nullptr, outputs);
    EXPECT_EQ(sentinel0, -7.0f);
    EXPECT_EQ(sentinel1, -7.0f);
    EXPECT_EQ(osc.smoothedGain(), gain);
    EXPECT_EQ(osc.smoothedFreq(), freq);
    EXPECT_EQ(osc.phase(), phase);
}

// Adding in lanes is only for small steps. A group with an instance beyond
// them is declined before anything is computed, so the caller can compute
// it the general way from the same state.
TEST(MydspTest, AddingDeclinesStepsThatAreNotSmallAndChangesNothing)
{
    mydsp oscillators[2];
    dsp_lanes* group[] = {&oscillators[0], &oscillators[1]};
    for (mydsp& osc : oscillators) {
        osc.init(48000);
        StereoBlock warmup(100);
        warmup.run(osc);
    }
    RecordingUI ui;
    // After the 100 warm-up frames the smoothed frequency is only about 95 Hz, 1000 x (1 -
    // 0.999^100), which is a small step. The refusal must therefore come from the value written to
    // the control, before the smoothing has followed it.
    oscillators[1].buildUserInterface(&ui);
    *ui.zones[0] = 30000.0f;  // 0.625 of a cycle a frame
    StereoBlock block(64);
    float* inputs[] = {block.in0.data(), block.in1.data()};
    float* mix[] = {block.out0.data(), block.out1.data()};
    float peaks[2] = {};
    const float phase0 = oscillators[0].phase(), phase1 = oscillators[1].phase();
    EXPECT_FALSE(oscillators[0].addInstances(2, group, 64, inputs, mix, true, peaks));
    EXPECT_EQ(block.out0, std::vector<float>(64, StereoBlock::kUnwritten));
    EXPECT_EQ(peaks[0], 0.0f);
    EXPECT_EQ(oscillators[0].phase(), phase0);
    EXPECT_EQ(oscillators[1].phase(), phase1);

    *ui.zones[0] = 440.0f;
    // The refused call advanced nothing, so the smoothed frequency never started climbing towards
    // 30000 Hz and the same group is accepted as soon as the control is small again.
    EXPECT_TRUE(oscillators[0].addInstances(2, group, 64, inputs, mix, true, peaks));
    EXPECT_GT(peaks[0], 0.0f);
    EXPECT_GT(peaks[1], 0.0f);
    EXPECT_NE(oscillators[0].phase(), phase0);
}

TEST(MydspTest, ChannelsShareSineAndGain)
{
    mydsp osc;
    osc.init(44100);
    StereoBlock block(512);
    // Scaling by -2 is exact in float and does not disturb later rounding, so the outputs can be
    // compared for equality. Separate sine or gain values per channel would break the exact ratio.
    for (int k = 0; k < 512; ++k) block.in1[k] = -2.0f * block.in0[k];
    block.run(osc);
    for (int k = 0; k < 512; ++k) ASSERT_EQ(block.out1[k], -2.0f * block.out0[k]) << k;
}

TEST(MydspTest, DescribesExactlyItsTwoSliders)
{
    mydsp osc;
    RecordingUI ui;
    osc.buildUserInterface(&ui);
    EXPECT_EQ(ui.calls, oscillatorDescription());
    ASSERT_EQ(ui.zones.size(), 2u);
    // The zones point into the oscillator itself, so the reset shows through addresses collected
    // before it.
    osc.instanceResetUserInterface();
    EXPECT_EQ(*ui.zones[0], 1000.0f);
    EXPECT_EQ(*ui.zones[1], -24.0f);
}

TEST(MydspTest, DeclaresNineteenMetadataPairsInOrder)
{
    mydsp osc;
    RecordingUI meta;
    osc.metadata(&meta);
    ASSERT_EQ(meta.calls.size(), 19u);
    const char* keys[] = {"author",
                          "basics_lib_name",
                          "basics_lib_version",
                          "compilation_options",
                          "copyright",
                          "filename",
                          "library_path",
                          "license",
                          "maths_lib_author",
                          "maths_lib_copyright",
                          "maths_lib_license",
                          "maths_lib_name",
                          "maths_lib_version",
                          "name",
                          "oscillators_lib_name",
                          "oscillators_lib_version",
                          "signals_lib_name",
                          "signals_lib_version",
                          "version"};
    for (int i = 0; i < 19; ++i) {
        // Searching backwards from position 0 can match at the start only, which makes this a
        // prefix test: it fixes the key and its place in the order, not the value.
        EXPECT_EQ(meta.calls[i].rfind(std::string("meta ") + keys[i] + "=", 0), 0u) << meta.calls[i];
    }
    EXPECT_EQ(meta.calls[5], "meta filename=osc.dsp");
    EXPECT_EQ(meta.calls[13], "meta name=osc");
    EXPECT_EQ(meta.calls[18], "meta version=1.0");
}

// Channels 0 and 1 have rate 1. Numbers on either side of them, down to the smallest int, answer
// -1 instead of indexing anything.
TEST(MydspTest, ChannelRates)
{
    mydsp osc;
    EXPECT_EQ(osc.getNumInputs(), 2);
    EXPECT_EQ(osc.getNumOutputs(), 2);
    const struct {
        int channel, rate;
    } cases[] = {{0, 1}, {1, 1}, {2, -1}, {-1, -1}, {std::numeric_limits<int>::min(), -1}};
    for (const auto& c : cases) {
        EXPECT_EQ(osc.getInputRate(c.channel), c.rate) << c.channel;
        EXPECT_EQ(osc.getOutputRate(c.channel), c.rate) << c.channel;
    }
}

// Controls written straight into the zones can take any value. The
// oscillator must then compute what the plain reference loop computes,
// whose table read is clamped into the 65537 entries by construction: a
// read outside the table would show as a different sample (and, under
// AddressSanitizer, as a report even where a NaN hides the value read).
TEST(MydspTest, AnyControlValueComputesAsTheReferenceLoop)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float values[] = {nan, inf, -inf, -1e30f, 1e30f, -1e-3f, -20.0f, 3e38f, 1e-45f};
    // Two ways of computing may produce NaNs with different payload bits, so NaNs match each other
    // as a kind. Everything else must agree to the bit, the sign of zero included.
    const auto same = [](float a, float b) { return bitsOf(a) == bitsOf(b) || (std::isnan(a) && std::isnan(b)); };
    for (float freq : values) {
        for (int rate : {0, 1, 48000, 192000}) {
            mydsp osc;
            osc.init(rate);
            RecordingUI ui;
            osc.buildUserInterface(&ui);
            // 0 dB is a gain of 1, which leaves the frequency as the one unusual control. In the
            // NaN round both controls are NaN.
            const float volume = std::isnan(freq) ? nan : 0.0f;
            *ui.zones[0] = freq;
            *ui.zones[1] = volume;
            ReferenceOscillator reference;
            reference.table = mydsp::sineTable();
            reference.setRate(rate);
            reference.freq = freq;
            reference.volume = volume;

            StereoBlock block(2048), expected(2048);
            block.run(osc);
            float* inputs[] = {expected.in0.data(), expected.in1.data()};
            float* outputs[] = {expected.out0.data(), expected.out1.data()};
            reference.compute(expected.frames(), inputs, outputs);
            for (int k = 0; k < block.frames(); ++k) {
                ASSERT_TRUE(same(block.out0[k], expected.out0[k])) << freq << " at " << rate << ", frame " << k;
                ASSERT_TRUE(same(block.out1[k], expected.out1[k])) << freq << " at " << rate << ", frame " << k;
                // A finite frequency, however large, must not become an infinity or NaN on its way
                // to the output. For the other values agreement with the reference is enough.
                if (std::isfinite(freq)) {
                    ASSERT_TRUE(std::isfinite(block.out0[k])) << freq << " at " << rate;
                }
            }
        }
    }
}

// A bad value written to either control, held for a while, then put back:
// every sample stays finite, a value that cannot be used silences the
// instance, and once the value is sane again the gain and the frequency
// glide back to where they were, within the given number of blocks.
TEST(MydspTest, BadControlValuesNeverPoisonTheState)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float largest = std::numeric_limits<float>::max();
    const int kFrames = 512;  // at 48 kHz
    const struct {
        const char* name;
        int control;  // zone index: 0 freq, 1 volume
        float value;
        // Whether the last block computed under the bad value must peak below 1e-6.
        bool silences;
        // Upper limit for both smoothed values to come within 1 % of their settled ones. Climbing
        // back from 0 leaves 0.999^n of the way, under 1 % after about 4603 frames or 9 blocks.
        // Falling from 1e33 Hz to within 10 Hz of 1000 takes ln(1e32) / 0.0010005, about 73600
        // frames or 144 blocks.
        int blocksToRecover;
    } cases[] = {
        {"volume NaN", 1, nan, true, 10},
        {"volume +inf", 1, inf, true, 10},
        {"volume -inf", 1, -inf, true, 10},
        {"volume 661 dB", 1, 661.0f, true, 10},
        {"volume largest", 1, largest, true, 10},
        // Usable too: the gain climbs towards 3e32 and decays back.
        {"volume 650 dB", 1, 650.0f, false, 165},
        {"freq NaN", 0, nan, true, 10},
        {"freq +inf", 0, inf, true, 10},
        {"freq -inf", 0, -inf, true, 10},
        {"freq largest", 0, largest, true, 10},
        {"freq -largest", 0, -largest, true, 10},
        // Usable, so the smoothed frequency climbs towards 1e33 Hz and
        // then has to decay back: about 1.5 s.
        {"freq 1e33", 0, 1e33f, true, 150},
        {"freq -1e33", 0, -1e33f, true, 150},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        mydsp osc;
        osc.init(48000);
        RecordingUI ui;
        osc.buildUserInterface(&ui);
        float* zone = ui.zones[c.control];
        const float sane = *zone;
        StereoBlock block(kFrames);
        // 40 blocks are 20480 frames, which leave about 1e-09 of the starting distance, so the
        // values recorded next are settled.
        for (int b = 0; b < 40; ++b) block.run(osc);
        const float settledGain = osc.smoothedGain(), settledFreq = osc.smoothedFreq();
        const float settledPeak = *std::max_element(block.out0.begin(), block.out0.end());

        *zone = c.value;
        for (int b = 0; b < 40; ++b) {
            block.run(osc);
            for (int k = 0; k < kFrames; ++k) {
                ASSERT_TRUE(std::isfinite(block.out0[k]) && std::isfinite(block.out1[k])) << "block " << b;
            }
        }
        // Each run overwrites the block, so this is the peak of the last of the 40 runs; the
        // earlier ones give the sound time to fade.
        const float badPeak = *std::max_element(block.out0.begin(), block.out0.end());
        if (c.silences) {
            EXPECT_LT(badPeak, 1e-6f);
        }
        // Compared as bits because a NaN is unequal to itself.
        EXPECT_EQ(bitsOf(*zone), bitsOf(c.value)) << "the control keeps what was written";

        *zone = sane;
        int blocks = 0;
        const auto near = [](float v, float target) { return std::fabs(v - target) <= 0.01f * std::fabs(target); };
        // A NaN in either smoothed value makes near false, so a poisoned state runs into the cap
        // of 1000 and fails the limit below instead of looping for ever.
        while (!(near(osc.smoothedGain(), settledGain) && near(osc.smoothedFreq(), settledFreq)) && blocks < 1000) {
            block.run(osc);
            ++blocks;
            for (int k = 0; k < kFrames; ++k) ASSERT_TRUE(std::isfinite(block.out0[k])) << "block " << blocks;
        }
        EXPECT_LE(blocks, c.blocksToRecover);
        std::printf("blocks of %d frames to recover from %s: %d\n", kFrames, c.name, blocks);
        // Recovery counts from 1 % off, so ten more blocks let the remainder die away. A block
        // holds more than ten cycles of 1000 Hz, enough for its maximum to stand for the peak.
        for (int b = 0; b < 10; ++b) block.run(osc);
        EXPECT_NEAR(*std::max_element(block.out0.begin(), block.out0.end()), settledPeak, 0.02f * settledPeak);
    }
}

TEST(MydspTest, PhaseOfExactlyOneReadsTheLastEntry)
{
    // The pointer is taken before classInit and read after it, so filling the table must not move
    // it.
    const float* table = mydsp::sineTable();
    mydsp::classInit(0);
    // Interpolating up to entry 65536 (frac 1) continues the curve to sin(2 pi).
    EXPECT_NEAR(SineTable::shared().at(1.0f), table[65536], 1e-11);
    // Phase 1 has to use entries 65535 and 65536 with a fraction of 1. Starting from entry 65536
    // would need a neighbour beyond the 65537 entries.
    EXPECT_EQ(SineTable::shared().at(1.0f), (table[65536] - table[65535]) * 1.0f + table[65535]);
    EXPECT_EQ(SineTable::shared().at(0.0f), 0.0f);
    EXPECT_TRUE(std::isnan(SineTable::shared().at(std::numeric_limits<float>::quiet_NaN())));
    // A tiny negative frequency step wraps the first phase to 1.0 exactly.
    mydsp osc;
    osc.init(48000);
    RecordingUI ui;
    osc.buildUserInterface(&ui);
    *ui.zones[0] = -1e-3f;
    StereoBlock block(1);
    block.run(osc);
    // The first smoothed frequency is -1e-06 Hz, a step of about -2.1e-11. Wrapped, that is 1 -
    // 2.1e-11, far closer to 1 than to the next float below it, 1 - 6e-08, so it rounds to 1.
    EXPECT_EQ(osc.phase(), 1.0f);
    EXPECT_EQ(block.out0[0], (osc.smoothedGain() * 1.0f) * SineTable::shared().at(1.0f));
}

}  // namespace
