// The small-step loops against the general loop, which steps every frame
// with floor and clamps its table read: whatever shortcut the small-step
// loops take (instances in lanes, settled controls stepping the phase four
// frames at a time), each instance's outputs and state must be the general
// loop's to the bit.
#include "dsp/OscillatorKernel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "dsp/OnePole.h"
#include "dsp/SineTable.h"
#include "support/FloatBits.h"

namespace {

using oscillator_kernel::State;
using oscillator_kernel::Targets;

// Targets under which `state` is a fixed point of both smoothers, so the
// controls are settled: the smoothed value v is pole x v + (v - pole x v),
// where the difference is exact as pole x v lies in [v / 2, v].
Targets settledTargets(const State& state, float phaseStep)
{
    const float pole = OnePole<float>::kPole;
    // A zero stays itself only with a zero target of its own sign: -0 + +0 is +0.
    const auto target = [pole](float v) { return v == 0.0f ? v : v - pole * v; };
    const Targets targets = {target(state.gain), target(state.freq), phaseStep};
    EXPECT_EQ(bitsOf(pole * state.gain + targets.gain), bitsOf(state.gain));
    EXPECT_EQ(bitsOf(pole * state.freq + targets.freq), bitsOf(state.freq));
    return targets;
}

struct Instance {
    Targets targets;
    State state;
};

std::vector<float> noise(int count, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
    std::vector<float> samples(static_cast<size_t>(count));
    for (float& s : samples) s = uniform(random);
    return samples;
}

// Runs `instances` through the small-step loops together and each through
// the general loop alone, block after block, and compares every output
// sample and the final states bit for bit. The steps must be small at the
// start; the comparison stops at the first block whose steps no longer
// are, as the DSP would switch loops there too.
void expectSameAsGeneralLoop(std::vector<Instance> instances, const std::vector<int>& blocks)
{
    SineTable::fillShared();
    const int lanes = static_cast<int>(instances.size());
    std::vector<Instance> general = instances;
    unsigned seed = 1;
    for (const Instance& instance : instances)
        ASSERT_TRUE(oscillator_kernel::phaseStepsStaySmall(instance.state, instance.targets));
    for (const int count : blocks) {
        for (const Instance& instance : instances) {
            if (!oscillator_kernel::phaseStepsStaySmall(instance.state, instance.targets)) return;
        }
        const std::vector<float> in0 = noise(count, seed++), in1 = noise(count, seed++);
        std::vector<std::vector<float>> left(static_cast<size_t>(lanes), std::vector<float>(count));
        std::vector<std::vector<float>> right = left;
        float* out0[lane::kLanes];
        float* out1[lane::kLanes];
        Targets targets[lane::kLanes];
        State states[lane::kLanes];
        for (int i = 0; i < lanes; ++i) {
            out0[i] = left[i].data();
            out1[i] = right[i].data();
            targets[i] = instances[i].targets;
            states[i] = instances[i].state;
        }
        oscillator_kernel::computeSmallSteps(lanes, count, in0.data(), in1.data(), out0, out1, targets, states);
        for (int i = 0; i < lanes; ++i) {
            std::vector<float> expected0(count), expected1(count);
            oscillator_kernel::computeAnySteps(count, {in0.data(), in1.data(), expected0.data(), expected1.data()},
                                               general[i].targets, general[i].state);
            for (int k = 0; k < count; ++k) {
                ASSERT_EQ(bitsOf(left[i][k]), bitsOf(expected0[k])) << "instance " << i << ", frame " << k;
                ASSERT_EQ(bitsOf(right[i][k]), bitsOf(expected1[k])) << "instance " << i << ", frame " << k;
            }
            instances[i].state = states[i];
            ASSERT_EQ(bitsOf(states[i].phase), bitsOf(general[i].state.phase)) << "instance " << i;
            ASSERT_EQ(bitsOf(states[i].gain), bitsOf(general[i].state.gain)) << "instance " << i;
            ASSERT_EQ(bitsOf(states[i].freq), bitsOf(general[i].state.freq)) << "instance " << i;
        }
    }
}

// An increment exactly halfway between two neighbours on the grid of the
// phases in [2^e, 2^(e + 1)): (2m + 1) half units of that grid.
float halfwayIncrement(int exponent, int m)
{
    return std::ldexp(static_cast<float>(2 * m + 1), exponent - 24);
}

struct SettledCase {
    const char* name;
    float increment;  // with a phase step of 1, the frequency is the increment
    float phase;
};

// Blocks of many lengths, so that runs end at every place in a group of
// four frames and every tail length occurs.
const std::vector<int> kBlocks = {512, 7, 1, 0, 3, 256, 129, 1024, 5, 2, 4, 333, 2048};

const SettledCase kSettledCases[] = {
    {"65 Hz at 48 kHz", 65.406f / 48000.0f, 0.0f},
    {"440 Hz", 440.0f / 48000.0f, 0.25f},
    {"5 kHz", 5000.0f / 48000.0f, 0.7f},
    {"close to half a cycle a frame", 0.4899f / 1.001f, 0.1f},
    {"halfway on the grid of [0.5, 1), from an even phase", halfwayIncrement(-1, 3001), 0.5f},
    {"halfway on the grid of [0.5, 1), from an odd phase", halfwayIncrement(-1, 3001), std::nextafter(0.5f, 1.0f)},
    {"halfway on the grid of [0.5, 1), even m, odd phase", halfwayIncrement(-1, 3000), std::nextafter(0.75f, 1.0f)},
    {"halfway on the grid of [0.25, 0.5), from an odd phase", halfwayIncrement(-2, 1777), std::nextafter(0.3f, 1.0f)},
    {"halfway on the grid of [1/8, 1/4), from below", halfwayIncrement(-3, 12345), 0.0f},
    {"a power of two, landing on each binade's end", 1.0f / 256.0f, 0.0f},
    {"a power of two, landing on 1.0 exactly", 1.0f / 64.0f, 0.75f},
    {"below half a unit of the upper phases", 1e-9f, 0.6f},
    {"zero from phase 0", 0.0f, 0.0f},
    {"zero from a phase inside the cycle", 0.0f, 0.375f},
    {"zero from phase 1.0", 0.0f, 1.0f},
    {"from phase 1.0", 0.001f, 1.0f},
    {"from a subnormal phase", 0.003f, 1e-40f},
    {"the smallest subnormal increment", 1e-45f, 0.5f},
    {"negative zero", -0.0f, 0.5f},
};

TEST(OscillatorKernelTest, SettledControlsStepAsTheGeneralLoopAlone)
{
    // The frequency settled, and the gain settled too or still gliding (a
    // volume being faded).
    for (const bool gainGliding : {false, true}) {
        for (const SettledCase& c : kSettledCases) {
            SCOPED_TRACE(testing::Message() << c.name << (gainGliding ? ", gain gliding" : ""));
            const State state = {0.000891f, c.increment, c.phase};
            Targets targets = settledTargets(state, 1.0f);
            if (gainGliding) targets.gain *= 3.0f;
            expectSameAsGeneralLoop({{targets, state}}, kBlocks);
        }
    }
}

TEST(OscillatorKernelTest, SettledControlsInLanesStepAsEachAlone)
{
    // Every case beside others whose runs end elsewhere, in groups of two,
    // three and four.
    constexpr int kCases = static_cast<int>(std::size(kSettledCases));
    for (int lanes = 2; lanes <= lane::kLanes; ++lanes) {
        for (int first = 0; first < kCases; ++first) {
            std::vector<Instance> group;
            for (int i = 0; i < lanes; ++i) {
                const SettledCase& c = kSettledCases[(first + 5 * i) % kCases];
                const State state = {0.5f / static_cast<float>(i + 1), c.increment, c.phase};
                group.push_back({settledTargets(state, 1.0f), state});
            }
            SCOPED_TRACE(testing::Message() << lanes << " lanes from " << kSettledCases[first].name);
            expectSameAsGeneralLoop(group, kBlocks);
        }
    }
}

TEST(OscillatorKernelTest, RandomSettledAndGlidingGroupsStepAsEachAlone)
{
    // Real frequency steps at ordinary rates, phases anywhere in [0, 1],
    // now and then one instance still gliding, and short blocks, so that
    // many runs start and end.
    std::mt19937 random(2024);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const float rates[] = {8000.0f, 44100.0f, 48000.0f, 96000.0f};
    for (int trial = 0; trial < 400; ++trial) {
        const int lanes = 1 + trial % lane::kLanes;
        const float rate = rates[trial % 4];
        std::vector<Instance> group;
        for (int i = 0; i < lanes; ++i) {
            const float freq = 20.0f + 3000.0f * unit(random) * unit(random);
            const State state = {unit(random), freq, trial % 7 == 0 ? 1.0f : unit(random)};
            Targets targets = settledTargets(state, 1.0f / rate);
            if (unit(random) < 0.1f) targets.freq *= 1.01f;
            if (unit(random) < 0.2f) targets.gain *= 0.5f;
            group.push_back({targets, state});
        }
        std::vector<int> blocks;
        for (int b = 0; b < 6; ++b) blocks.push_back(static_cast<int>(unit(random) * 300.0f));
        SCOPED_TRACE(testing::Message() << "trial " << trial);
        expectSameAsGeneralLoop(group, blocks);
    }
}

// Adding into a mix must give what computing the outputs and adding them
// in instance order gives, with each instance's peak: through settled and
// gliding groups, every tail length, a mix that starts from silence or
// holds a sum already, and inputs with a -0 (which silence turns to +0)
// and a NaN (which reaches the mix but no peak); with gains, each
// instance's outputs times its scale and then its fade, stepped frame by
// frame: fades that run out at the first frame, in the middle of the
// block and not at all, beside an instance without one; and with no peaks
// asked for, the same mix.
TEST(OscillatorKernelTest, AddingGivesTheOutputsAddedInOrder)
{
    SineTable::fillShared();
    const mix::VoiceGain kScales[lane::kLanes] = {
        {64.0f / 127.0f, 1.0f, 1.0f}, {1.0f, 1.0f, 1.0f}, {0.25f, 1.0f, 1.0f}, {100.0f / 127.0f, 1.0f, 1.0f}};
    const mix::VoiceGain kFades[lane::kLanes] = {
        {64.0f / 127.0f, 1.0f, 0.97f}, {1.0f, 0.001f, 0.9f}, {0.25f, 1.0f, 1.0f}, {1.0f, 0.5f, 0.9995f}};
    for (int lanes = 1; lanes <= lane::kLanes; ++lanes) {
        for (const mix::VoiceGain* gains : {static_cast<const mix::VoiceGain*>(nullptr), kScales, kFades}) {
            for (const bool gliding : {false, true}) {
                for (const bool fromSilence : {true, false}) {
                    for (const int count : {0, 1, 3, 4, 5, 17, 512}) {
                        SCOPED_TRACE(testing::Message() << lanes << " lanes, gains "
                                                        << (gains == kScales ? "scaled"
                                                            : gains          ? "faded"
                                                                             : "none")
                                                        << ", gliding " << gliding << ", from silence " << fromSilence
                                                        << ", " << count << " frames");
                        std::vector<float> in0 = noise(count, 7), in1 = noise(count, 8);
                        if (count > 2) {
                            in0[1] = -0.0f;
                            in1[2] = std::nanf("");
                        }
                        Targets targets[lane::kLanes];
                        State added[lane::kLanes], computed[lane::kLanes];
                        std::vector<std::vector<float>> outputs(2 * lanes, std::vector<float>(count));
                        float* out0[lane::kLanes];
                        float* out1[lane::kLanes];
                        for (int i = 0; i < lanes; ++i) {
                            added[i] = computed[i] = {0.1f * static_cast<float>(i + 1), 200.0f + 150.0f * i, 0.3f * i};
                            targets[i] = settledTargets(added[i], 1.0f / 48000.0f);
                            if (gliding) targets[i].gain *= 2.0f;
                            out0[i] = outputs[2 * i].data();
                            out1[i] = outputs[2 * i + 1].data();
                        }
                        oscillator_kernel::computeSmallSteps(lanes, count, in0.data(), in1.data(), out0, out1, targets,
                                                             computed);
                        std::vector<float> left = noise(count, 9), right = noise(count, 10);
                        std::vector<float> expected0 = left, expected1 = right;
                        float expectedPeaks[lane::kLanes] = {0.5f, 0.0f, 0.0f, 0.0f};
                        mix::VoiceGain expectedGains[lane::kLanes] = {};
                        if (gains) std::copy_n(gains, lanes, expectedGains);
                        for (int f = 0; f < count; ++f) {
                            if (fromSilence) expected0[f] = expected1[f] = 0.0f;
                            for (int i = 0; i < lanes; ++i) {
                                mix::VoiceGain& gain = expectedGains[i];
                                float sample0 = out0[i][f], sample1 = out1[i][f];
                                if (gains) {
                                    sample0 = (sample0 * gain.scale) * gain.fade;
                                    sample1 = (sample1 * gain.scale) * gain.fade;
                                    gain.fade = gain.fade * gain.step < 0.001f ? 0.0f : gain.fade * gain.step;
                                }
                                expected0[f] = expected0[f] + sample0;
                                expected1[f] = expected1[f] + sample1;
                                expectedPeaks[i] = std::max({expectedPeaks[i], std::fabs(sample0), std::fabs(sample1)});
                            }
                        }
                        // The same, with no peaks asked for.
                        std::vector<float> unmeasuredLeft = left, unmeasuredRight = right;
                        State unmeasured[lane::kLanes];
                        std::copy_n(added, lanes, unmeasured);
                        mix::VoiceGain unmeasuredGains[lane::kLanes] = {}, addedGains[lane::kLanes] = {};
                        if (gains) std::copy_n(gains, lanes, unmeasuredGains);
                        if (gains) std::copy_n(gains, lanes, addedGains);
                        oscillator_kernel::addSmallSteps(
                            lanes, count, in0.data(), in1.data(),
                            {unmeasuredLeft.data(), unmeasuredRight.data(), fromSilence, nullptr},
                            gains ? unmeasuredGains : nullptr, targets, unmeasured);
                        float peaks[lane::kLanes] = {0.5f, 0.0f, 0.0f, 0.0f};
                        oscillator_kernel::addSmallSteps(lanes, count, in0.data(), in1.data(),
                                                         {left.data(), right.data(), fromSilence, peaks},
                                                         gains ? addedGains : nullptr, targets, added);
                        for (int f = 0; f < count; ++f) {
                            ASSERT_EQ(bitsOf(left[f]), bitsOf(expected0[f])) << "frame " << f;
                            ASSERT_EQ(bitsOf(right[f]), bitsOf(expected1[f])) << "frame " << f;
                            ASSERT_EQ(bitsOf(unmeasuredLeft[f]), bitsOf(expected0[f])) << "frame " << f;
                            ASSERT_EQ(bitsOf(unmeasuredRight[f]), bitsOf(expected1[f])) << "frame " << f;
                        }
                        for (int i = 0; i < lanes; ++i) {
                            EXPECT_EQ(bitsOf(peaks[i]), bitsOf(expectedPeaks[i])) << "instance " << i;
                            EXPECT_FALSE(std::isnan(peaks[i]));
                            EXPECT_EQ(bitsOf(added[i].phase), bitsOf(computed[i].phase));
                            EXPECT_EQ(bitsOf(added[i].gain), bitsOf(computed[i].gain));
                            EXPECT_EQ(bitsOf(added[i].freq), bitsOf(computed[i].freq));
                            EXPECT_EQ(bitsOf(unmeasured[i].phase), bitsOf(computed[i].phase));
                            EXPECT_EQ(bitsOf(addedGains[i].fade), bitsOf(expectedGains[i].fade));
                            EXPECT_EQ(bitsOf(unmeasuredGains[i].fade), bitsOf(expectedGains[i].fade));
                        }
                    }
                }
            }
        }
    }
}

}  // namespace
