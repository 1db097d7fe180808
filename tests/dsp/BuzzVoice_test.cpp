#include "dsp/BuzzVoice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Spectrum.h"
#include "support/DspDescription.h"
#include "support/FloatBits.h"
#include "support/ReferenceBuzz.h"

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfinity = std::numeric_limits<float>::infinity();

// A voice and its zones by label.
struct Voice {
    BuzzVoice dsp;
    std::vector<float*> zones;
    std::vector<float> left, right;

    explicit Voice(int rate)
    {
        dsp.init(rate);
        descriptionOf(dsp, &zones);
    }
    // The zones in description order: freq gain gate wave cutoff resonance
    // keytrack attack decay sustain release volume.
    float& control(const char* label)
    {
        static const char* const labels[] = {"freq",     "gain",   "gate",  "wave",    "cutoff",  "resonance",
                                             "keytrack", "attack", "decay", "sustain", "release", "volume"};
        for (size_t i = 0; i < zones.size(); ++i) {
            if (std::string(labels[i]) == label) return *zones[i];
        }
        ADD_FAILURE() << "no control " << label;
        static float none;
        return none;
    }
    const float* run(int frames)
    {
        left.assign(frames, -7.0f);
        right.assign(frames, -7.0f);
        float* outputs[] = {left.data(), right.data()};
        dsp.compute(frames, nullptr, outputs);
        return left.data();
    }
};

void setControls(Voice& voice, const ReferenceBuzz::Controls& c)
{
    voice.control("freq") = c.freq;
    voice.control("gain") = c.gain;
    voice.control("gate") = c.gate;
    voice.control("wave") = c.wave;
    voice.control("cutoff") = c.cutoff;
    voice.control("resonance") = c.resonance;
    voice.control("keytrack") = c.keytrack;
    voice.control("attack") = c.attack;
    voice.control("decay") = c.decay;
    voice.control("sustain") = c.sustain;
    voice.control("release") = c.release;
    voice.control("volume") = c.volume;
}

TEST(BuzzVoiceTest, DescribesItsControlsWithUnitsAndRanges)
{
    BuzzVoice voice;
    const std::vector<std::string> expected = {
        "openVerticalBox Buzz",
        "declare zone unit=Hz",
        "addHorizontalSlider freq 440 20 20000 0.00999999978",
        "addHorizontalSlider gain 1 0 1 0.00100000005",
        "addButton gate",
        "addHorizontalSlider wave 0.300000012 0 1 0.00999999978",
        "declare zone unit=Hz",
        "addHorizontalSlider cutoff 1200 20 20000 1",
        "addHorizontalSlider resonance 0.400000006 0 1 0.00999999978",
        "addHorizontalSlider keytrack 0.5 0 1 0.00999999978",
        "declare zone unit=s",
        "addHorizontalSlider attack 0.00499999989 0.00100000005 10 0.00100000005",
        "declare zone unit=s",
        "addHorizontalSlider decay 0.400000006 0.00100000005 10 0.00100000005",
        "addHorizontalSlider sustain 0.600000024 0 1 0.00999999978",
        "declare zone unit=s",
        "addHorizontalSlider release 0.300000012 0.00100000005 10 0.00100000005",
        "declare zone unit=dB",
        "addHorizontalSlider volume -12 -96 0 0.100000001",
        "closeBox",
    };
    EXPECT_EQ(descriptionOf(voice), expected);
    EXPECT_EQ(voice.getNumInputs(), 0);
    EXPECT_EQ(voice.getNumOutputs(), 2);
}

// Notes, every control moved (mid-segment, past its range, to a NaN), at
// four rates and block sizes from 1 frame up.
TEST(BuzzVoiceTest, IsTheReferenceModelBitForBit)
{
    const int blockSizes[] = {1, 7, 64, 333, 19};
    for (int rate : {8000, 44100, 48000, 192000}) {
        SCOPED_TRACE(rate);
        Voice voice(rate);
        ReferenceBuzz reference(rate);
        ReferenceBuzz::Controls c;
        std::vector<float> expected;
        for (int block = 0; block < 400; ++block) {
            if (block % 40 == 0) c.gate = 1.0f, c.freq = 440.0f * std::exp2((block % 160 - 40) / 24.0f);
            if (block % 40 == 23) c.gate = 0.0f;
            if (block == 50) c.volume = 0.0f;
            if (block == 60) c.cutoff = 8000.0f, c.resonance = 1.0f;
            if (block == 70) c.wave = 1.0f, c.keytrack = 1.0f;
            if (block == 81) c.attack = 0.001f, c.decay = 0.01f;
            if (block == 95) c.sustain = 0.9f;
            if (block == 101) c.sustain = 0.1f, c.release = 2.0f;
            if (block == 130) c.cutoff = kNaN, c.volume = kInfinity, c.gain = 0.5f;
            if (block == 170) c.resonance = -3.0f, c.attack = 0.0f, c.freq = 1e9f;
            if (block == 210) c.cutoff = 30.0f, c.wave = kNaN, c.release = 0.01f;
            if (block == 250) c.sustain = kNaN, c.decay = 100.0f;
            if (block == 290) c = ReferenceBuzz::Controls(), c.gate = 1.0f;
            const int frames = blockSizes[block % 5];
            setControls(voice, c);
            const float* left = voice.run(frames);
            expected.assign(frames, 0.0f);
            reference.block(c, frames, expected.data());
            for (int i = 0; i < frames; ++i) {
                ASSERT_TRUE(sameBits(left[i], expected[i]))
                    << "block " << block << " frame " << i << ": " << left[i] << " against " << expected[i];
                ASSERT_TRUE(sameBits(voice.right[i], left[i]));
            }
        }
    }
}

// Past a range's end a control plays as that end, a NaN as its low end.
TEST(BuzzVoiceTest, ControlsBeyondTheirRangesPlayAsItsEnds)
{
    struct Case {
        const char* control;
        float value, sameAs;
    };
    const Case cases[] = {
        {"freq", 1e30f, 20000.0f},
        {"freq", -5.0f, 0.0f},
        {"freq", kNaN, 0.0f},
        {"gain", 7.0f, 1.0f},
        {"gain", -kInfinity, 0.0f},
        {"wave", 2.0f, 1.0f},
        {"cutoff", kInfinity, 20000.0f},
        {"cutoff", kNaN, 20.0f},
        {"resonance", 9.0f, 1.0f},
        {"keytrack", -1.0f, 0.0f},
        {"attack", 0.0f, 0.001f},
        {"decay", 1e9f, 10.0f},
        {"sustain", kNaN, 0.0f},
        {"release", -1.0f, 0.001f},
        {"volume", 40.0f, 0.0f},
        {"volume", -1e9f, -96.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.control) + " " + std::to_string(c.value));
        Voice beyond(48000), end(48000);
        beyond.control("gate") = end.control("gate") = 1.0f;
        beyond.control(c.control) = c.value;
        end.control(c.control) = c.sameAs;
        for (int block = 0; block < 4; ++block) {
            if (block == 2) beyond.control("gate") = end.control("gate") = 0.0f;
            end.run(3000);
            const float* got = beyond.run(3000);
            for (int i = 0; i < 3000; ++i) ASSERT_TRUE(sameBits(got[i], end.left[i])) << block << " " << i;
        }
    }
}

// Whatever the controls and the rate, every sample is finite and no larger
// than the resonance can make a full-scale wave.
TEST(BuzzVoiceTest, OutputIsFiniteAndBoundedForAnyControlsAndRate)
{
    const float values[] = {kNaN, kInfinity, -kInfinity, 3.4e38f, -3.4e38f, 1e-45f, 0.0f, 1.0f};
    for (int rate : {0, 1, 8000, 192000, 2000000000}) {
        for (float value : values) {
            SCOPED_TRACE(std::to_string(rate) + " " + std::to_string(value));
            Voice voice(rate);
            for (float* zone : voice.zones) *zone = value;
            voice.control("gate") = 1.0f;
            for (int block = 0; block < 8; ++block) {
                if (block == 5) voice.control("gate") = 0.0f;
                const float* out = voice.run(500);
                for (int i = 0; i < 500; ++i) ASSERT_LT(std::fabs(out[i]), 100.0f) << i;
            }
        }
    }
}

// The first block after a clear starts each glide at its target; a jump
// later glides: the level after one frame has moved by the glide's fraction,
// and within 1e-4 of the way after 50 ms.
TEST(BuzzVoiceTest, AVoiceStartsOnItsTargetsAndGlidesAfterAJump)
{
    const int rate = 48000;
    const float fraction = 1.0f / (1.0f + 0.005f * rate);
    Voice voice(rate);
    voice.control("gate") = 1.0f;
    voice.control("gain") = 0.5f;
    voice.control("volume") = -6.0f;
    voice.run(1);
    const float start = voice.dsp.level();
    EXPECT_NEAR(start, 0.5f * std::pow(10.0f, -6.0f / 20.0f), 1e-6f);
    const float cutoffStart = voice.dsp.cutoffCoefficient();
    EXPECT_NEAR(cutoffStart, std::tan(3.14159265 * 1200.0 * std::sqrt(440.0 / 261.625565) / rate), 1e-6);

    voice.control("volume") = 0.0f;
    voice.control("cutoff") = 20000.0f;
    voice.run(1);
    EXPECT_NEAR(voice.dsp.level(), start + fraction * (0.5f - start), 1e-7f);
    const double highest = std::tan(3.14159265 * 0.45);
    EXPECT_NEAR(voice.dsp.cutoffCoefficient(), cutoffStart + fraction * (highest - cutoffStart), 1e-5);
    voice.run(rate / 20);
    EXPECT_NEAR(voice.dsp.level(), 0.5f, 1e-4f * 0.5f);
    EXPECT_NEAR(voice.dsp.cutoffCoefficient(), highest, 1e-4 * highest);
}

// Long runs of silence (gate closed, level gliding to 0, a frequency of 0)
// end on zeros, never on subnormal numbers, with no help from the
// processor's flush-to-zero mode.
TEST(BuzzVoiceTest, SilenceEndsOnZerosNotSubnormals)
{
    Voice voice(48000);
    voice.control("gate") = 1.0f;
    voice.run(1000);
    voice.control("gate") = 0.0f;
    voice.control("gain") = 0.0f;
    voice.control("freq") = 0.0f;
    for (int block = 0; block < 100; ++block) {
        const float* out = voice.run(4096);
        for (int i = 0; i < 4096; ++i) ASSERT_NE(std::fpclassify(out[i]), FP_SUBNORMAL) << block << " " << i;
    }
    EXPECT_EQ(voice.dsp.level(), 0.0f);
    EXPECT_EQ(voice.dsp.envelope().level, 0.0f);
}

// Segment times from the frame the segment starts, for short and long
// segments at low and high rates: the attack ends after attack x rate
// frames, the decay after (1 - sustain) x decay x rate, the release after
// level x release x rate, each to within one frame.
TEST(AdsrTest, SegmentsLastTheirTimesToTheFrame)
{
    struct Case {
        int rate;
        float attack, decay, sustain, release;
    };
    const Case cases[] = {
        {48000, 0.005f, 0.4f, 0.6f, 0.3f},
        {8000, 0.001f, 0.001f, 0.0f, 0.001f},
        {192000, 10.0f, 10.0f, 0.25f, 10.0f},
        {44100, 1.3f, 0.07f, 1.0f, 2.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        const float rate = static_cast<float>(c.rate);
        const Adsr::Rates rates = {1.0f / (c.attack * rate), 1.0f / (c.decay * rate), 1.0f / (c.release * rate),
                                   c.sustain};
        Adsr envelope;
        envelope.open(rates);
        // The frame, counted from the segment's first (0), on which the
        // envelope reaches `end`.
        const auto endFrame = [&](float end) {
            long frame = 0;
            while (envelope.next(rates) != end && frame < 100000000L) ++frame;
            return frame;
        };
        EXPECT_NEAR(endFrame(1.0f), c.attack * c.rate, 1.0);
        EXPECT_EQ(envelope.stage, Adsr::kDecay);
        EXPECT_NEAR(endFrame(c.sustain), (1.0 - c.sustain) * c.decay * c.rate, 1.0);
        for (int i = 0; i < 1000; ++i) ASSERT_EQ(envelope.next(rates), c.sustain);
        envelope.close(rates);
        EXPECT_NEAR(endFrame(0.0f), c.sustain * c.release * c.rate, 1.0);
    }
}

// Through the DSP the segments start at block starts: a note's attack and
// release end within one block of their times.
TEST(BuzzVoiceTest, EnvelopeSegmentsEndWithinOneBlockOfTheirTimes)
{
    const int rate = 48000, block = 256;
    Voice voice(rate);
    voice.control("attack") = 0.1f;
    voice.control("decay") = 0.2f;
    voice.control("sustain") = 0.5f;
    voice.control("release") = 0.8f;
    voice.control("gate") = 1.0f;
    // Frames of the whole blocks computed until the envelope no longer `holds`.
    const auto framesWhile = [&](auto holds) {
        long frames = 0;
        do {
            voice.run(block);
            frames += block;
        } while (holds(voice.dsp.envelope()) && frames < 10L * rate);
        return frames;
    };
    EXPECT_NEAR(framesWhile([](const Adsr& e) { return e.stage == Adsr::kAttack; }), 0.1 * rate, block);
    EXPECT_NEAR(framesWhile([](const Adsr& e) { return e.level != 0.5f; }), 0.5 * 0.2 * rate, block);
    voice.control("gate") = 0.0f;
    EXPECT_NEAR(framesWhile([](const Adsr& e) { return e.level != 0.0f; }), 0.5 * 0.8 * rate, block);
    for (int i = 0; i < block; ++i) EXPECT_EQ(voice.run(block)[i], 0.0f);
}

// A new attack starts where the release is, and a sustain level that moves
// is followed at the decay's rate: the envelope never jumps.
TEST(AdsrTest, NeverJumps)
{
    const Adsr::Rates rates = {0.01f, 0.001f, 0.002f, 0.5f};
    Adsr envelope;
    envelope.open(rates);
    float previous = 0.0f, largest = 0.0f;
    for (int frame = 0; frame < 5000; ++frame) {
        Adsr::Rates now = rates;
        if (frame >= 1500) now.sustain = 0.9f;
        if (frame == 1500) envelope.follow(now);
        if (frame == 2500) envelope.close(now);
        if (frame == 2700) envelope.open(now);
        const float level = envelope.next(now);
        largest = std::max(largest, std::fabs(level - previous));
        previous = level;
    }
    EXPECT_LE(largest, 0.01f * 1.0001f);
    EXPECT_EQ(previous, 0.9f);
}

// The filter is stable at every cutoff and resonance the controls allow, at
// every rate from 8 kHz to 192 kHz: over a second of a full-scale square
// at its cutoff (and then of silence) its output stays below Q x 2 and
// (from 100 Hz on) falls away again; at 0 Hz it passes its input.
TEST(LowPassSvfTest, IsStableOverTheGridOfCutoffResonanceAndRate)
{
    const float rates[] = {8000.0f, 11025.0f, 22050.0f, 44100.0f, 48000.0f, 96000.0f, 192000.0f};
    const float cutoffs[] = {10.0f, 20.0f, 200.0f, 2000.0f, 20000.0f, 1e9f};
    const float resonances[] = {0.0f, 0.5f, 0.9f, 1.0f};
    for (float rate : rates) {
        for (float cutoff : cutoffs) {
            for (float resonance : resonances) {
                SCOPED_TRACE(std::to_string(rate) + " " + std::to_string(cutoff) + " " + std::to_string(resonance));
                const float normalised = std::min(std::max(cutoff / rate, 10.0f / rate), 0.45f);
                const float g = portable_math::tan(3.14159265f * normalised);
                const float k = 2.0f + resonance * (0.05f - 2.0f);
                LowPassSvf filter;
                const int frames = static_cast<int>(rate);
                const int period = std::max(2, static_cast<int>(1.0f / normalised));
                float peak = 0.0f, tail = 0.0f;
                for (int i = 0; i < 2 * frames; ++i) {
                    const float input = i < frames ? ((i / (period / 2)) % 2 ? 1.0f : -1.0f) : 0.0f;
                    const float out = filter.next(input, g, k);
                    ASSERT_TRUE(std::isfinite(out)) << i;
                    peak = std::max(peak, std::fabs(out));
                    if (i >= 2 * frames - frames / 10) tail = std::max(tail, std::fabs(out));
                }
                EXPECT_LT(peak, 2.0f * (2.0f / k));
                // Below 100 Hz the ringing at Q 20 takes longer than the
                // silence to die away.
                if (normalised * rate < 100.0f) continue;
                EXPECT_LT(tail, 1e-3f);
                LowPassSvf dc;
                float out = 0.0f;
                for (int i = 0; i < 3 * frames; ++i) out = dc.next(0.25f, g, k);
                EXPECT_NEAR(out, 0.25f, 0.25f * 1e-5f);
            }
        }
    }
}

// A note's spectrum: the power in every bin more than 8 bins from a
// harmonic of the note (aliasing), below 16 kHz, against the power of the
// harmonics, at 48 kHz up to pitch 108. The plain waveforms, without the
// band-limited steps, fail the same measure.
double aliasingBelow16kHz(const std::vector<float>& samples, double freq, double rate)
{
    Spectrum spectrum(static_cast<int>(samples.size()));
    const std::vector<double> levels = spectrum.levels(samples);
    const double binWidth = rate / static_cast<double>(samples.size());
    double harmonics = 0.0, aliases = 0.0;
    for (size_t bin = 1; bin < levels.size(); ++bin) {
        const double f = static_cast<double>(bin) * binWidth;
        const double power = std::pow(10.0, levels[bin] / 10.0);
        const double harmonic = std::round(f / freq);
        if (harmonic >= 1.0 && std::fabs(f - harmonic * freq) <= 8.0 * binWidth) {
            harmonics += power;
        } else if (f < 16000.0) {
            aliases += power;
        }
    }
    return 10.0 * std::log10(aliases / harmonics);
}

TEST(BlepOscillatorTest, AliasingStaysBelow50dBUpToPitch108)
{
    const double rate = 48000.0;
    const int size = 32768;
    for (int pitch : {84, 96, 102, 108}) {
        const double freq = 440.0 * std::exp2((pitch - 69) / 12.0);
        const float step = static_cast<float>(freq / rate);
        for (bool square : {false, true}) {
            SCOPED_TRACE(std::to_string(pitch) + (square ? " square" : " saw"));
            BlepOscillator oscillator;
            std::vector<float> smoothed(size), plain(size);
            for (int i = 0; i < size; ++i) {
                const float p = oscillator.phase;
                float saw, sq;
                oscillator.next(step, 1.0f / step, saw, sq);
                smoothed[i] = square ? sq : saw;
                plain[i] = square ? (p < 0.5f ? 1.0f : -1.0f) : 2.0f * p - 1.0f;
            }
            EXPECT_LT(aliasingBelow16kHz(smoothed, freq, rate), -50.0);
            EXPECT_GT(aliasingBelow16kHz(plain, freq, rate), -40.0);
        }
    }
}

// The whole voice with its filter wide open aliases no more.
TEST(BuzzVoiceTest, AHighNoteWithTheFilterOpenStaysBelow50dBOfAliasing)
{
    for (float wave : {0.0f, 1.0f}) {
        SCOPED_TRACE(wave);
        Voice voice(48000);
        const double freq = 440.0 * std::exp2((108 - 69) / 12.0);
        voice.control("freq") = static_cast<float>(freq);
        voice.control("wave") = wave;
        voice.control("cutoff") = 20000.0f;
        voice.control("keytrack") = 0.0f;
        voice.control("resonance") = 0.0f;
        voice.control("sustain") = 1.0f;
        voice.control("gate") = 1.0f;
        voice.run(4800);
        const float* out = voice.run(32768);
        EXPECT_LT(aliasingBelow16kHz(std::vector<float>(out, out + 32768), freq, 48000.0), -50.0);
    }
}

}  // namespace
