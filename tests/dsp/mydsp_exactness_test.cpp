// The oscillator's fast signal path against the plain reference loop: every
// output sample and every state value must be the same bits, whatever the
// controls, rate, block size and input.
#include "dsp/SineTable.h"
#include "dsp/mydsp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "support/FloatBits.h"
#include "support/RecordingUI.h"
#include "support/ReferenceOscillator.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr long kSanitizerScale = 4;  // the sanitizers make every sample dearer
#else
constexpr long kSanitizerScale = 1;
#endif

TEST(MydspTest, FloorExactIsFloorfForEveryKindOfFloat)
{
    const float special[] = {0.0f,
                             -0.0f,
                             0.5f,
                             -0.5f,
                             1.0f,
                             -1.0f,
                             0.99999994f,
                             -0.99999994f,
                             1.0000001f,
                             -1.0000001f,
                             1e-45f,
                             -1e-45f,
                             1.17549435e-38f,
                             8388607.5f,
                             -8388607.5f,
                             8388608.0f,
                             -8388608.0f,
                             8388609.0f,
                             2147483520.0f,
                             -2147483648.0f,
                             2147483648.0f,
                             3e38f,
                             -3e38f,
                             std::numeric_limits<float>::max(),
                             std::numeric_limits<float>::lowest(),
                             std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity()};
    for (float t : special) {
        ASSERT_EQ(bitsOf(mydsp::floorExact(t)), bitsOf(floorf(t))) << t;
    }
    EXPECT_TRUE(std::isnan(mydsp::floorExact(std::numeric_limits<float>::quiet_NaN())));
    // A spread over all bit patterns: every sign, exponent and a mix of
    // mantissas, NaNs included.
    for (uint64_t bits = 0; bits <= 0xffffffffu; bits += 4093u * static_cast<uint64_t>(kSanitizerScale)) {
        const float t = floatOf(static_cast<uint32_t>(bits));
        if (std::isnan(t)) {
            ASSERT_TRUE(std::isnan(mydsp::floorExact(t))) << std::hex << bits;
        } else {
            ASSERT_EQ(bitsOf(mydsp::floorExact(t)), bitsOf(floorf(t))) << std::hex << bits;
        }
    }
}

TEST(MydspTest, UnclampedReadMatchesTheSafeReadOnOrdinaryPhases)
{
    mydsp::classInit(0);
    const float* table = mydsp::sineTable();
    // Every 509th float of [0, 1), and the largest one below 1.
    std::vector<float> phases;
    for (uint32_t bits = 0; bits < bitsOf(1.0f); bits += 509 * kSanitizerScale) phases.push_back(floatOf(bits));
    phases.push_back(std::nextafter(1.0f, 0.0f));
    for (float phase : phases) {
        const float fast = SineTable::shared().atOrdinaryPhase(phase);
        ASSERT_EQ(bitsOf(fast), bitsOf(ReferenceOscillator::sineAt(table, phase))) << phase;
        ASSERT_EQ(bitsOf(fast), bitsOf(SineTable::shared().at(phase))) << phase;
    }
    // Out of range, the library's clamped read is the reference's.
    for (float phase : {1.0f, 1.5f, -0.25f, -0.0f, 1e30f, -1e30f, std::numeric_limits<float>::infinity()}) {
        EXPECT_EQ(bitsOf(SineTable::shared().at(phase)), bitsOf(ReferenceOscillator::sineAt(table, phase))) << phase;
    }
}

// One oscillator and its reference driven in lockstep through random
// controls, rates, clears, block sizes and inputs.
class Lockstep {
public:
    explicit Lockstep(unsigned seed) : fRandom(seed)
    {
        fOsc.init(48000);
        RecordingUI ui;
        fOsc.buildUserInterface(&ui);
        fFreqZone = ui.zones[0];
        fVolumeZone = ui.zones[1];
        fRef.table = mydsp::sineTable();
        fRef.setRate(48000);
    }

    long samples() const { return fSamples; }
    long wrapsToOne() const { return fWrapsToOne; }

    void setRate(int rate)
    {
        fOsc.instanceConstants(rate);
        fRef.setRate(rate);
        ASSERT_EQ(bitsOf(fOsc.phaseStep()), bitsOf(fRef.phaseStep)) << "rate " << rate;
    }

    void setControls(float freq, float volume)
    {
        *fFreqZone = fRef.freq = freq;
        *fVolumeZone = fRef.volume = volume;
    }

    void clear()
    {
        fOsc.instanceClear();
        fRef.clear();
    }

    // Runs one block of `count` frames through both and compares
    // everything; `inputKind` picks the input signal.
    void run(int count, int inputKind)
    {
        fillInputs(count, inputKind);
        float* inputs[] = {fIn0.data(), fIn1.data()};
        float* fastOut[] = {fFast0.data(), fFast1.data()};
        float* refOut[] = {fRef0.data(), fRef1.data()};
        fOsc.compute(count, inputs, fastOut);
        fRef.compute(count, inputs, refOut);
        ++fBlocks;
        fSamples += count;
        if (fRef.phase == 1.0f) ++fWrapsToOne;
        const size_t bytes = static_cast<size_t>(count) * sizeof(float);
        ASSERT_EQ(std::memcmp(fFast0.data(), fRef0.data(), bytes), 0)
            << where(count) << firstDifference(fFast0, fRef0, count);
        ASSERT_EQ(std::memcmp(fFast1.data(), fRef1.data(), bytes), 0)
            << where(count) << firstDifference(fFast1, fRef1, count);
        ASSERT_EQ(bitsOf(fOsc.smoothedGain()), bitsOf(fRef.gain)) << where(count);
        ASSERT_EQ(bitsOf(fOsc.smoothedFreq()), bitsOf(fRef.smoothedFreq)) << where(count);
        ASSERT_EQ(bitsOf(fOsc.phase()), bitsOf(fRef.phase)) << where(count);
    }

    std::mt19937& random() { return fRandom; }

private:
    std::string where(int count) const
    {
        return "block " + std::to_string(fBlocks) + " of " + std::to_string(count) + " frames, freq " +
               std::to_string(fRef.freq) + " volume " + std::to_string(fRef.volume) + " step " +
               std::to_string(fRef.phaseStep) + "; ";
    }

    static std::string firstDifference(const std::vector<float>& fast, const std::vector<float>& ref, int count)
    {
        for (int k = 0; k < count; ++k) {
            if (bitsOf(fast[k]) != bitsOf(ref[k])) {
                return "first at frame " + std::to_string(k) + ": " + std::to_string(fast[k]) + " vs " +
                       std::to_string(ref[k]);
            }
        }
        return {};
    }

    void fillInputs(int count, int kind)
    {
        fIn0.resize(count);
        fIn1.resize(count);
        fFast0.assign(count, -7.0f);
        fFast1.assign(count, -7.0f);
        fRef0.assign(count, -7.0f);
        fRef1.assign(count, -7.0f);
        std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
        std::uniform_int_distribution<uint32_t> anyBits(0, 0xffffffffu);
        for (int k = 0; k < count; ++k) {
            switch (kind) {
                case 0:  // ordinary audio
                    fIn0[k] = unit(fRandom);
                    fIn1[k] = unit(fRandom);
                    break;
                case 1:  // any finite float: huge, tiny, subnormal, signed zeros
                    fIn0[k] = finiteBits(anyBits(fRandom));
                    fIn1[k] = finiteBits(anyBits(fRandom));
                    break;
                default:  // silence of either sign
                    fIn0[k] = 0.0f;
                    fIn1[k] = -0.0f;
                    break;
            }
        }
    }

    static float finiteBits(uint32_t bits)
    {
        const float v = floatOf(bits);
        return std::isfinite(v) ? v : floatOf(bits & 0x807fffffu);
    }

    std::mt19937 fRandom;
    mydsp fOsc;
    ReferenceOscillator fRef;
    float* fFreqZone = nullptr;
    float* fVolumeZone = nullptr;
    std::vector<float> fIn0, fIn1, fFast0, fFast1, fRef0, fRef1;
    long fSamples = 0;
    long fBlocks = 0;
    long fWrapsToOne = 0;
};

float logUniform(std::mt19937& random, float low, float high)
{
    std::uniform_real_distribution<float> exponent(std::log10(low), std::log10(high));
    return std::pow(10.0f, exponent(random));
}

// A frequency from one of the ranges that matter: ordinary notes, the
// edges of the fast path, zero of either sign, tiny negative ones that wrap
// the phase to exactly 1.0, negative ones and huge ones up to the largest
// float.
float randomFreq(std::mt19937& random, int rate)
{
    std::uniform_int_distribution<int> kind(0, 9);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const float limited = static_cast<float>(rate > 1 ? std::min(rate, 192000) : 1);
    switch (kind(random)) {
        case 0:
        case 1:
        case 2: return 20.0f + unit(random) * 23980.0f;
        case 3: return limited * (0.3f + unit(random));  // steps of a third of a cycle to over one
        case 4: return unit(random) < 0.5f ? 0.0f : -0.0f;
        case 5: return -logUniform(random, 1e-38f, 1e-2f);
        case 6: return -unit(random) * 24000.0f;
        case 7: return logUniform(random, 24000.0f, 3e38f) * (unit(random) < 0.2f ? -1.0f : 1.0f);
        case 8: return unit(random) < 0.5f ? std::numeric_limits<float>::max() : std::numeric_limits<float>::lowest();
        default: return logUniform(random, 1e-30f, 20.0f);
    }
}

// A volume in dB: ordinary, beyond either end (to where the gain
// overflows), or any extreme finite value.
float randomVolume(std::mt19937& random)
{
    std::uniform_int_distribution<int> kind(0, 5);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    switch (kind(random)) {
        case 0:
        case 1:
        case 2: return -96.0f + 96.0f * unit(random);
        case 3: return -2000.0f + 2900.0f * unit(random);
        case 4: return unit(random) < 0.5f ? 0.0f : -0.0f;
        default: {
            const float extremes[] = {std::numeric_limits<float>::max(),
                                      std::numeric_limits<float>::lowest(),
                                      1e30f,
                                      -1e30f,
                                      1e-40f,
                                      -1e-40f};
            return extremes[std::uniform_int_distribution<int>(0, 5)(random)];
        }
    }
}

int randomRate(std::mt19937& random)
{
    const int rates[] = {0, 1, 8000, 44100, 48000, 96000, 192000, 768000};
    std::uniform_int_distribution<int> pick(0, 9);
    const int i = pick(random);
    if (i < 8) return rates[i];
    return i == 8 ? std::uniform_int_distribution<int>(-1000, 1000000)(random)
                  : std::uniform_int_distribution<int>(std::numeric_limits<int>::min(),
                                                       std::numeric_limits<int>::max())(random);
}

int randomBlockSize(std::mt19937& random)
{
    // Short blocks are as likely as long ones, so that run boundaries,
    // four-frame groups and their tails all get their share.
    return std::uniform_int_distribution<int>(0, 1)(random) ? std::uniform_int_distribution<int>(1, 70)(random)
                                                            : std::uniform_int_distribution<int>(1, 4096)(random);
}

TEST(MydspTest, ComputeIsTheReferenceLoopBitForBit)
{
    Lockstep lockstep(20260401);
    std::mt19937& random = lockstep.random();
    const long kSamples = 6000000 / kSanitizerScale;
    while (lockstep.samples() < kSamples) {
        int rate = 48000;
        if (std::uniform_int_distribution<int>(0, 3)(random) == 0) {
            rate = randomRate(random);
            lockstep.setRate(rate);
        }
        if (std::uniform_int_distribution<int>(0, 4)(random) == 0) lockstep.clear();
        lockstep.setControls(randomFreq(random, rate), randomVolume(random));
        const int inputKind = std::uniform_int_distribution<int>(0, 9)(random);
        const int blocks = std::uniform_int_distribution<int>(1, 4)(random);
        for (int b = 0; b < blocks; ++b) {
            lockstep.run(randomBlockSize(random), inputKind < 7 ? 0 : inputKind - 7);
            if (HasFatalFailure()) return;
        }
    }
    // The random controls reach the rarest state too: a block ending on a
    // phase of exactly 1.0 (dozens of times in a full run).
    EXPECT_GT(lockstep.wrapsToOne(), 0);
}

// Instances computed together in vector lanes, in groups of one to six
// (more than one call's worth), each with its own rate, controls and
// clears: every instance must give exactly its own reference loop. Most
// controls are ordinary, so most groups take the lanes; the others make
// some groups fall back to one instance at a time.
TEST(MydspTest, InstancesInLanesAreEachTheReferenceLoop)
{
    constexpr int kInstances = 6;
    std::mt19937 random(20261222);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::uniform_int_distribution<int> percent(0, 99);
    mydsp oscillators[kInstances];
    ReferenceOscillator refs[kInstances];
    float* zones[kInstances][2];
    dsp_lanes* group[kInstances];
    int rates[kInstances];
    for (int i = 0; i < kInstances; ++i) {
        oscillators[i].init(48000);
        RecordingUI ui;
        oscillators[i].buildUserInterface(&ui);
        zones[i][0] = ui.zones[0];
        zones[i][1] = ui.zones[1];
        refs[i].table = mydsp::sineTable();
        refs[i].setRate(48000);
        rates[i] = 48000;
        group[i] = &oscillators[i];
        ASSERT_TRUE(oscillators[0].computesWith(oscillators[i]));
    }
    std::vector<float> in0, in1, fast[kInstances][2], slow[kInstances][2];
    long samples = 0, laneBlocks = 0;
    while (samples < 3000000 / kSanitizerScale) {
        const int instances = std::uniform_int_distribution<int>(1, kInstances)(random);
        for (int i = 0; i < instances; ++i) {
            if (percent(random) < 5) {
                rates[i] = randomRate(random);
                oscillators[i].instanceConstants(rates[i]);
                refs[i].setRate(rates[i]);
            }
            if (percent(random) < 10) {
                oscillators[i].instanceClear();
                refs[i].clear();
            }
            if (percent(random) < 30) {
                const bool ordinary = percent(random) < 90;
                *zones[i][0] = refs[i].freq =
                    ordinary ? 20.0f + 10000.0f * (unit(random) + 1.0f) : randomFreq(random, rates[i]);
                *zones[i][1] = refs[i].volume = randomVolume(random);
            }
        }
        const int count = randomBlockSize(random);
        in0.resize(count);
        in1.resize(count);
        for (int k = 0; k < count; ++k) {
            in0[k] = unit(random);
            in1[k] = unit(random);
        }
        float* inputs[] = {in0.data(), in1.data()};
        float* fastOut[kInstances][2];
        float** outputs[kInstances];
        for (int i = 0; i < instances; ++i) {
            for (int c = 0; c < 2; ++c) {
                fast[i][c].assign(count, -7.0f);
                slow[i][c].assign(count, -7.0f);
                fastOut[i][c] = fast[i][c].data();
            }
            outputs[i] = fastOut[i];
        }
        oscillators[0].computeInstances(instances, group, count, inputs, outputs);
        for (int i = 0; i < instances; ++i) {
            float* refOut[] = {slow[i][0].data(), slow[i][1].data()};
            refs[i].compute(count, inputs, refOut);
            for (int c = 0; c < 2; ++c) {
                ASSERT_EQ(std::memcmp(fast[i][c].data(), slow[i][c].data(), count * sizeof(float)), 0)
                    << "instance " << i << " of " << instances << ", channel " << c << ", " << count << " frames, freq "
                    << refs[i].freq << ", rate " << rates[i];
            }
            ASSERT_EQ(bitsOf(oscillators[i].smoothedGain()), bitsOf(refs[i].gain)) << i;
            ASSERT_EQ(bitsOf(oscillators[i].smoothedFreq()), bitsOf(refs[i].smoothedFreq)) << i;
            ASSERT_EQ(bitsOf(oscillators[i].phase()), bitsOf(refs[i].phase)) << i;
        }
        samples += static_cast<long>(count) * instances;
        laneBlocks += instances > 1;
    }
    EXPECT_GT(laneBlocks, 100);
}

// A class derived from the oscillator may compute differently: the lanes
// are offered for the oscillator's own instances only.
TEST(MydspTest, LanesAreOnlyForTheOscillatorItself)
{
    struct Derived : mydsp {};
    mydsp plain;
    Derived derived;
    EXPECT_TRUE(plain.computesWith(plain));
    EXPECT_FALSE(plain.computesWith(derived));
    EXPECT_FALSE(derived.computesWith(plain));
}

TEST(MydspTest, PhaseWrappingToExactlyOneStaysExact)
{
    // After a clear the phase is 0, and a tiny negative step takes it to
    // t - floor(t) = 1.0 exactly; from there the next steps go on.
    Lockstep lockstep(7);
    std::mt19937& random = lockstep.random();
    for (int trial = 0; trial < 2000; ++trial) {
        lockstep.setRate(trial % 3 == 0 ? 192000 : 48000);
        lockstep.clear();
        lockstep.setControls(-logUniform(random, 1e-6f, 1e-2f), -24.0f);
        lockstep.run(1, 0);
        lockstep.run(randomBlockSize(random), 0);
        if (HasFatalFailure()) return;
    }
    EXPECT_GT(lockstep.wrapsToOne(), 1000);
}

TEST(MydspTest, ComputingInPlaceGivesTheSameBits)
{
    // The host's buffers may serve as input and output at once.
    mydsp separate, inPlace;
    for (mydsp* osc : {&separate, &inPlace}) osc->init(44100);
    std::mt19937 random(11);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    for (int count : {1, 3, 4, 15, 16, 17, 64, 513}) {
        std::vector<float> in0(count), in1(count), out0(count), out1(count);
        for (int k = 0; k < count; ++k) {
            in0[k] = unit(random);
            in1[k] = unit(random);
        }
        float* inputs[] = {in0.data(), in1.data()};
        float* outputs[] = {out0.data(), out1.data()};
        separate.compute(count, inputs, outputs);
        inPlace.compute(count, inputs, inputs);
        EXPECT_EQ(std::memcmp(in0.data(), out0.data(), count * sizeof(float)), 0) << count;
        EXPECT_EQ(std::memcmp(in1.data(), out1.data(), count * sizeof(float)), 0) << count;
    }
}

TEST(MydspTest, StepLandingExactlyOnOneWrapsToZero)
{
    // From a clear, each of these makes t = step + phase exactly 1.0 at the
    // given frame, where floor(t) is 1 and the phase must become 0.
    const struct {
        int rate;
        float freq;
        int frame;
    } cases[] = {{44100, 15144.8906f, 892}, {8000, 1762.53894f, 2832}, {192000, 78407.5391f, 1121}};
    for (const auto& c : cases) {
        // The premise, on the reference alone, frame by frame: at that
        // frame the sum of the smoothed step and the phase before it is
        // exactly 1.0, and the phase it leaves is 0.
        ReferenceOscillator probe;
        probe.table = mydsp::sineTable();
        probe.setRate(c.rate);
        probe.freq = c.freq;
        float in0 = 1.0f, in1 = 1.0f, out0 = 0.0f, out1 = 0.0f;
        float* inputs[] = {&in0, &in1};
        float* outputs[] = {&out0, &out1};
        float sum = 0.0f;
        for (int k = 0; k <= c.frame; ++k) {
            const float phaseBefore = probe.phase;
            probe.compute(1, inputs, outputs);
            sum = probe.smoothedFreq * probe.phaseStep + phaseBefore;
        }
        EXPECT_EQ(sum, 1.0f) << "rate " << c.rate << ", frame " << c.frame;
        EXPECT_EQ(bitsOf(probe.phase), bitsOf(0.0f)) << "rate " << c.rate;

        Lockstep lockstep(1);
        lockstep.setRate(c.rate);
        lockstep.clear();
        lockstep.setControls(c.freq, -24.0f);
        lockstep.run(c.frame + 100, 0);
        if (HasFatalFailure()) return;
    }
}

}  // namespace
