/*
 * Drives the Orvik C interface the way a host would and checks the answers against fixed tables,
 * against a second context given the same calls, or against the caller's floating-point register.
 * A typical test makes a context with makeContext, starts notes, sends audio through the process
 * helper and judges either the peak or the exact samples. Where the entry points do not show
 * enough, allocatorOf opens the voices behind the context. The third argument of makeContext is
 * the sample rate; tests that pass 0 get a context not yet initialised and call Orvik_contextInit
 * themselves.
 */
#include "plugin/OrvikPlugin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include "dsp/FloatingPointGuard.h"
#include "plugin/OrvikContext.h"
#include "plugin/OrvikEntryPoints.h"
#include "poly/dsp_voice.h"
#include "poly/mydsp_poly.h"
#include "support/PluginContext.h"

namespace {

// The header declares every entry point noexcept under C++, and the
// definitions must agree with it (a definition that differs does not
// compile), so no exception can reach a host. Under C++17 the promise is
// part of the function's type.
template <typename Function>
struct IsNoexcept : std::false_type {};
// Matches only pointers to functions whose type carries noexcept; every other type falls back to
// the false primary template above. This needs C++17, where the two pointer types differ.
template <typename Result, typename... Arguments>
struct IsNoexcept<Result (*)(Arguments...) noexcept> : std::true_type {};
// Tests the trait on both kinds of pointer first. A trait that answered true for everything would
// otherwise let every check below pass.
static_assert(!IsNoexcept<void (*)(int)>::value && IsNoexcept<void (*)(int) noexcept>::value,
              "the check tells a noexcept function from another");
// Applied by ORVIK_ENTRY_POINTS to each entry of its list. The list hands over two arguments, but
// this check needs only the symbol, so member stays unused. The semicolon is part of the macro
// because the expansions stand side by side at namespace scope.
#define ORVIK_CHECK_NOEXCEPT(symbol, member)                                                                           \
    static_assert(IsNoexcept<decltype(&(symbol))>::value, #symbol " is declared noexcept");
ORVIK_ENTRY_POINTS(ORVIK_CHECK_NOEXCEPT)
#undef ORVIK_CHECK_NOEXCEPT

mydsp_poly& allocatorOf(OrvikContext* context)
{
    // A reference into the context, so it must not be used after the context is gone.
    return context->allocator();
}

// Processes `frames` interleaved stereo frames of a constant input in place
// and returns the buffer.
std::vector<float> process(OrvikContext* context, int frames, float level = 1.0f, int channels = 2)
{
    // The cast comes before the multiplication, so the product is computed in size_t and not in
    // int. 128 frames of 2 channels give 256 samples.
    std::vector<float> buffer(static_cast<size_t>(frames) * channels, level);
    // Input and output are the same pointer, so every test using this helper also runs the
    // in-place path.
    Orvik_process(context, buffer.data(), buffer.data(), frames, channels);
    return buffer;
}

// With one voice the table has two entries. From two voices on, "Panic" takes index 0 and moves
// the others up by one, so "volume" is index 1 with one voice and index 2 with two or sixteen.
// Tests that use literal indices depend on this order.
TEST(OrvikPluginTest, ParameterTableForOneAndTwoVoices)
{
    const struct {
        int voices;
        std::vector<const char*> labels;
        std::vector<float> minima, maxima, inits;
        std::vector<const char*> units;
    } cases[] = {
        {1, {"freq", "volume"}, {20, -96}, {24000, 0}, {1000, -24}, {"Hz", "dB"}},
        {2, {"Panic", "freq", "volume"}, {0, 20, -96}, {1, 24000, 0}, {0, 1000, -24}, {"", "Hz", "dB"}},
        {16, {"Panic", "freq", "volume"}, {0, 20, -96}, {1, 24000, 0}, {0, 1000, -24}, {"", "Hz", "dB"}},
    };
    for (const auto& c : cases) {
        Context context = makeContext(64, c.voices);
        ASSERT_EQ(Orvik_getParamCount(context.get()), static_cast<int>(c.labels.size()));
        for (int i = 0; i < Orvik_getParamCount(context.get()); ++i) {
            EXPECT_STREQ(Orvik_getParamLabel(context.get(), i), c.labels[i]);
            // Lookup must accept the bare label as well as the full path, and both must lead back
            // to the same index.
            EXPECT_EQ(Orvik_getParamIndex(context.get(), c.labels[i]), i);
            EXPECT_EQ(Orvik_getParamIndex(context.get(), Orvik_getParamPath(context.get(), i)), i);
            EXPECT_EQ(Orvik_getParamMin(context.get(), i), c.minima[i]);
            EXPECT_EQ(Orvik_getParamMax(context.get(), i), c.maxima[i]);
            EXPECT_EQ(Orvik_getParamInit(context.get(), i), c.inits[i]);
            EXPECT_STREQ(Orvik_getParamMetadata(context.get(), i, "unit"), c.units[i]);
            // A key that is not declared, or a null key, gives an empty string as long as the
            // index is valid. A bad index gives a null pointer instead, as the test of bad indices
            // below checks.
            EXPECT_STREQ(Orvik_getParamMetadata(context.get(), i, "tooltip"), "") << "a key not declared";
            EXPECT_STREQ(Orvik_getParamMetadata(context.get(), i, nullptr), "");
            EXPECT_EQ(Orvik_getParameterValue(context.get(), i), c.inits[i]) << "after init";
        }
    }
    // The path of a control depends on the voice count, since several voices add the
    // "/Polyphonic/Voices" prefix. The label "volume" stays the same in both layouts.
    Context two = makeContext(64, 2);
    EXPECT_STREQ(Orvik_getParamPath(two.get(), 0), "/Polyphonic/Voices/Panic");
    EXPECT_STREQ(Orvik_getParamPath(two.get(), 2), "/Polyphonic/Voices/Oscillator/volume");
    Context one = makeContext(64, 1);
    EXPECT_STREQ(Orvik_getParamPath(one.get(), 1), "/Oscillator/volume");
}

TEST(OrvikPluginTest, SampleRateAndChannels)
{
    // Before initialisation the rate reads 0. A later call to Orvik_contextInit replaces the rate
    // set by an earlier one.
    Context context = makeContext(64, 3, 0);
    EXPECT_EQ(Orvik_getSampleRate(context.get()), 0);
    Orvik_contextInit(context.get(), 44100);
    EXPECT_EQ(Orvik_getSampleRate(context.get()), 44100);
    Orvik_contextInit(context.get(), 96000);
    EXPECT_EQ(Orvik_getSampleRate(context.get()), 96000);
    EXPECT_EQ(Orvik_getNumInputChannels(context.get()), 2);
    EXPECT_EQ(Orvik_getNumOutputChannels(context.get()), 2);
}

TEST(OrvikPluginTest, ValuesAreStoredUnclampedAndBadIndicesIgnored)
{
    Context context = makeContext(64, 2);
    // Both writes lie outside the declared ranges: 12.5 is above the volume maximum of 0, and -1e9
    // is below the frequency minimum of 20. They must read back exactly, so limits are information
    // for the host and not enforced on writing.
    Orvik_setParameterValue(context.get(), 2, 12.5f);
    EXPECT_EQ(Orvik_getParameterValue(context.get(), 2), 12.5f);
    Orvik_setParameterValue(context.get(), 1, -1e9f);
    EXPECT_EQ(Orvik_getParameterValue(context.get(), 1), -1e9f);
    // Two voices give the indices 0 to 2, so 3 is the first one past the end and -1 the last one
    // before the start. Reading a value or limit there gives 0, which a host cannot tell from a
    // real 0 without checking the count.
    for (int index : {-1, 3, 1 << 30}) {
        Orvik_setParameterValue(context.get(), index, 7.0f);
        EXPECT_EQ(Orvik_getParameterValue(context.get(), index), 0.0f);
        EXPECT_EQ(Orvik_getParamMin(context.get(), index), 0.0f);
        EXPECT_EQ(Orvik_getParamMax(context.get(), index), 0.0f);
        EXPECT_EQ(Orvik_getParamPath(context.get(), index), nullptr);
        EXPECT_EQ(Orvik_getParamMetadata(context.get(), index, "unit"), nullptr);
    }
    EXPECT_EQ(Orvik_getParamIndex(context.get(), "nothing"), -1);
    EXPECT_EQ(Orvik_getParamIndex(context.get(), nullptr), -1);
}

TEST(OrvikPluginTest, UninitialisedContextIsSilentAndNotesNeedAVoice)
{
    Context context = makeContext(128, 4, 0);
    // The key-on comes before any sample rate is set. It must still take a voice, because the same
    // note is expected to sound after the initialisation below.
    Orvik_keyOn(context.get(), 0, 60, 100);
    EXPECT_EQ(peakOf(process(context.get(), 128)), 0.0f);
    Orvik_contextInit(context.get(), 48000);
    EXPECT_GT(peakOf(process(context.get(), 128)), 0.0f);  // the note plays across init
}

// The soft form moves playing voices to the release state and leaves unused voices free, so a tail
// can still be heard. The hard form frees every voice at once, and the next block is silent
// although its input is a constant 1.
TEST(OrvikPluginTest, SoftAndHardAllNotesOff)
{
    Context context = makeContext(256, 4);
    mydsp_poly& poly = allocatorOf(context.get());
    Orvik_keyOn(context.get(), 0, 60, 100);
    Orvik_keyOn(context.get(), 0, 64, 100);
    Orvik_allNotesOff(context.get(), false);
    // The two notes took voices 0 and 1 of the four; voice 2 was never used and must not be marked
    // as released.
    EXPECT_EQ(poly.voice(0)->fNote, dsp_voice::kReleaseVoice);
    EXPECT_EQ(poly.voice(1)->fNote, dsp_voice::kReleaseVoice);
    EXPECT_EQ(poly.voice(2)->fNote, dsp_voice::kFreeVoice);
    EXPECT_GT(peakOf(process(context.get(), 256)), 0.0f);  // released voices still sound
    Orvik_allNotesOff(context.get(), true);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(poly.voice(i)->fNote, dsp_voice::kFreeVoice);
    EXPECT_EQ(peakOf(process(context.get(), 256)), 0.0f);
}

TEST(OrvikPluginTest, GroupParametersReachTheVoices)
{
    Context context = makeContext(512, 2);
    Orvik_keyOn(context.get(), 0, 69, 127);
    Orvik_keyOn(context.get(), 0, 76, 127);
    // This first block is thrown away so that the start of the notes does not count in the quiet
    // level.
    process(context.get(), 512);
    const float quiet = peakOf(process(context.get(), 512));
    const int volume = Orvik_getParamIndex(context.get(), "volume");
    Orvik_setParameterValue(context.get(), volume, 0.0f);
    for (int i = 0; i < 8; ++i) process(context.get(), 512);  // let the gain glide
    // The volume went from its initial -24 dB to 0 dB, a gain of about 15.8. Asking for a factor
    // of only 8 leaves room for the notes themselves to change in level during the 4096 frames of
    // gliding.
    EXPECT_GT(peakOf(process(context.get(), 512)), 8.0f * quiet);
    Orvik_setParameterValue(context.get(), Orvik_getParamIndex(context.get(), "Panic"), 1.0f);
    EXPECT_EQ(peakOf(process(context.get(), 512)), 0.0f);
}

// A few notes, a write to `control` (by name), and six blocks heard.
std::vector<float> playAfterWrite(OrvikContext* context, const char* control, float value)
{
    // The notes come before the write, so that "Panic" finds voices playing and, with one voice, a
    // written "freq" acts on a note already started. Three notes on one or two voices also bring
    // voice stealing into the comparison.
    for (int pitch : {57, 64, 69}) Orvik_keyOn(context, 0, pitch, 100);
    Orvik_setParameterValue(context, Orvik_getParamIndex(context, control), value);
    std::vector<float> heard;
    for (int block = 0; block < 6; ++block) {
        const std::vector<float> samples = process(context, 256, 0.5f);
        heard.insert(heard.end(), samples.begin(), samples.end());
    }
    return heard;
}

// Re-initialisation resets the group's values and the voices' alike; from
// then on a context plays exactly like one made afresh at that rate,
// whatever was written before. A write repeating a value from before the
// reset reaches the voices like any other: a repeated volume sounds, a
// second "Panic" silences.
TEST(OrvikPluginTest, GroupControlsThroughReinitialisation)
{
    const struct {
        const char* control;
        float value;
    } writes[] = {
        {"volume", -10.0f},
        {"volume", 0.0f},
        {"Panic", 1.0f},
        {"freq", 5000.0f},
    };
    for (int voices : {1, 2, 4, 8}) {
        for (int rate : {22050, 48000, 96000}) {
            for (const auto& write : writes) {
                SCOPED_TRACE(testing::Message()
                             << voices << " voices, " << rate << " Hz, " << write.control << " = " << write.value);
                // 44100 is none of the rates tried, so each re-initialisation really changes the
                // rate.
                Context reinitialised = makeContext(256, voices, 44100);
                const int index = Orvik_getParamIndex(reinitialised.get(), write.control);
                if (index < 0) continue;  // no "Panic" with one voice
                playAfterWrite(reinitialised.get(), write.control, write.value);
                // Notes survive Orvik_contextInit, as an earlier test shows. Without this hard
                // stop the old notes would still sound, and the comparison with a fresh context
                // would fail for that reason alone.
                Orvik_allNotesOff(reinitialised.get(), true);
                Orvik_contextInit(reinitialised.get(), rate);
                EXPECT_EQ(Orvik_getParameterValue(reinitialised.get(), index),
                          Orvik_getParamInit(reinitialised.get(), index));

                Context fresh = makeContext(256, voices, rate);
                const std::vector<float> heard = playAfterWrite(reinitialised.get(), write.control, write.value);
                // Samples are compared for exact equality, so any state left over from the first
                // playing shows up, however small. ASSERT stops at the first failing combination.
                ASSERT_EQ(heard, playAfterWrite(fresh.get(), write.control, write.value));
                EXPECT_EQ(Orvik_getParameterValue(reinitialised.get(), index), write.value);
                // The two truth values must agree: silence for "Panic", and something audible for
                // every other control.
                EXPECT_EQ(peakOf(heard) == 0.0f, std::string(write.control) == "Panic");
            }
        }
    }
}

TEST(OrvikPluginTest, GroupFrequencyIsLeftToTheNotes)
{
    // Each key-on sets its voice's frequency, so with several voices the
    // group "freq" reads back what was written and changes nothing heard.
    Context plain = makeContext(256, 2), written = makeContext(256, 2);
    const int freq = Orvik_getParamIndex(written.get(), "freq");
    ASSERT_GE(freq, 0);
    // The group frequency is written once before the notes start and again at block 2 while they
    // sound, so both a value picked up at key-on and one passed to a playing voice would be
    // noticed against the plain context.
    Orvik_setParameterValue(written.get(), freq, 5000.0f);
    for (OrvikContext* context : {plain.get(), written.get()}) {
        Orvik_keyOn(context, 0, 69, 127);
        Orvik_keyOn(context, 0, 76, 127);
    }
    for (int block = 0; block < 4; ++block) {
        if (block == 2) Orvik_setParameterValue(written.get(), freq, 20.0f);
        const std::vector<float> heard = process(written.get(), 256);
        // Both contexts must advance by one block in every round, or the comparison would set
        // different moments of the notes against each other.
        ASSERT_EQ(heard, process(plain.get(), 256)) << "block " << block;
        ASSERT_GT(peakOf(heard), 0.0f);
    }
    EXPECT_EQ(Orvik_getParameterValue(written.get(), freq), 20.0f);
}

// With a single voice the host's parameters are those of voice 0, with no group in between. Pitch
// 69 gives 440 Hz and pitch 81, twelve semitones higher, gives 880 Hz.
TEST(OrvikPluginTest, OneVoiceParametersAreTheVoicesOwn)
{
    Context context = makeContext(64, 1);
    Orvik_setParameterValue(context.get(), 1, -6.0f);
    Orvik_keyOn(context.get(), 0, 69, 127);
    process(context.get(), 64);
    EXPECT_EQ(allocatorOf(context.get()).voice(0)->getParamValue("volume"), -6.0f);
    // The frequency slider is the voice's own zone, so key-on shows in it.
    EXPECT_EQ(Orvik_getParameterValue(context.get(), 0), 440.0f);
    // No block is processed between this key-on and the read, so the key-on itself must write the
    // frequency. The note takes over the only voice.
    Orvik_keyOn(context.get(), 0, 81, 127);
    EXPECT_EQ(Orvik_getParameterValue(context.get(), 0), 880.0f);
}

// Such a block size still gives a usable context with its full parameter table, but Orvik_process
// leaves the buffer as it was: 32 stereo frames are 64 samples, all still 0.5, even with a note
// held.
TEST(OrvikPluginTest, BlockSizeZeroOrBelowProcessesNothing)
{
    for (int blockSize : {0, -64}) {
        Context context = makeContext(blockSize, 2);
        EXPECT_EQ(Orvik_getParamCount(context.get()), 3);
        Orvik_keyOn(context.get(), 0, 60, 100);
        std::vector<float> buffer(64, 0.5f);
        Orvik_process(context.get(), buffer.data(), buffer.data(), 32, 2);
        EXPECT_EQ(buffer, std::vector<float>(64, 0.5f));
    }
}

TEST(OrvikPluginTest, VoiceCountBelowOneGivesOneVoice)
{
    for (int voices : {0, -3}) {
        Context context = makeContext(64, voices);
        EXPECT_EQ(allocatorOf(context.get()).voiceCount(), 1);
        // Two parameters and no "Panic" confirm that the count was raised to one before the
        // parameter table was built.
        EXPECT_EQ(Orvik_getParamCount(context.get()), 2);
    }
}

// Up to the documented maxima a context is made and plays; beyond them
// (see the allocation suite) none is.
TEST(OrvikPluginTest, CreationUpToTheMaxima)
{
    const struct {
        int blockSize;
        int voices;
    } cases[] = {
        {512, ORVIK_MAX_VOICES},
        {ORVIK_MAX_BLOCK_SIZE, 2},
        {ORVIK_MAX_BLOCK_SIZE, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "Orvik_contextNew(" << c.blockSize << ", " << c.voices << ")");
        Context context = makeContext(c.blockSize, c.voices);
        ASSERT_NE(context, nullptr);
        EXPECT_EQ(allocatorOf(context.get()).voiceCount(), c.voices);
        // The pitches run from 24 to 119 and then start again, so more than 96 voices stay within
        // the MIDI range while each gets a note.
        for (int v = 0; v < c.voices; ++v) Orvik_keyOn(context.get(), 0, 24 + v % 96, 100);
        EXPECT_GT(peakOf(process(context.get(), c.blockSize, 0.5f)), 0.0f);
    }
    EXPECT_EQ(Orvik_contextNew(512, ORVIK_MAX_VOICES + 1), nullptr);
    EXPECT_EQ(Orvik_contextNew(ORVIK_MAX_BLOCK_SIZE + 1, 2), nullptr);
}

// Where a host cuts its blocks must not be heard: one call of 10000 frames and 100 calls of 100
// frames must agree bit for bit, with the same note and the same constant input.
TEST(OrvikPluginTest, BlocksAboveTheMixBufferLength)
{
    const int frames = 10000;
    Context big = makeContext(frames, 3);
    Orvik_keyOn(big.get(), 0, 60, 127);
    std::vector<float> out = process(big.get(), frames);
    // The same signal through blocks of 100 frames.
    Context small = makeContext(100, 3);
    Orvik_keyOn(small.get(), 0, 60, 127);
    std::vector<float> sliced;
    for (int b = 0; b < frames / 100; ++b) {
        std::vector<float> block = process(small.get(), 100);
        sliced.insert(sliced.end(), block.begin(), block.end());
    }
    EXPECT_EQ(out, sliced);
}

TEST(OrvikPluginTest, InPlaceEqualsSeparateBuffers)
{
    Context a = makeContext(256, 4), b = makeContext(256, 4);
    for (OrvikContext* c : {a.get(), b.get()}) {
        Orvik_keyOn(c, 0, 57, 90);
        Orvik_keyOn(c, 0, 64, 90);
    }
    std::vector<float> input(256 * 2);
    // The input changes from sample to sample, so an output written over input not yet read would
    // show. A constant input could hide that.
    for (size_t i = 0; i < input.size(); ++i) input[i] = std::sin(0.01f * static_cast<float>(i));
    std::vector<float> separate(input.size(), 0.0f), inPlace = input;
    Orvik_process(a.get(), input.data(), separate.data(), 256, 2);
    Orvik_process(b.get(), inPlace.data(), inPlace.data(), 256, 2);
    EXPECT_EQ(separate, inPlace);
}

// Both contexts go through the same three calls, and the captured text must hold each message
// exactly once. The quiet context goes first; if its setting were ignored, or shared with the
// other, the text would differ.
TEST(OrvikPluginTest, MessagesCanBeTurnedOffPerContext)
{
    Context quiet = makeContext(64, 1), chatty = makeContext(64, 1);
    Orvik_setMessagesEnabled(quiet.get(), false);
    testing::internal::CaptureStdout();
    for (OrvikContext* context : {quiet.get(), chatty.get()}) {
        Orvik_keyOn(context, 0, 60, 100);
        Orvik_keyOn(context, 0, 62, 100);  // steals the only voice
        Orvik_keyOff(context, 0, 61, 0);   // plays nowhere
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Steal playing voice : voice_date 0 cur_date = 1 voice = 0\nPlaying pitch = 61 not found\n");
}

// Queries on a null context give the same neutral answers as a bad index: 0, -1 or a null pointer.
// Processing must leave the caller's buffer alone, which the first and last samples confirm.
TEST(OrvikPluginTest, NullContextIsHarmless)
{
    float buffer[4] = {1, 2, 3, 4};
    Orvik_contextInit(nullptr, 48000);
    Orvik_process(nullptr, buffer, buffer, 2, 2);
    Orvik_setParameterValue(nullptr, 0, 1.0f);
    Orvik_keyOn(nullptr, 0, 60, 100);
    Orvik_keyOff(nullptr, 0, 60, 100);
    Orvik_ctrlChange(nullptr, 0, 123, 0);
    Orvik_allNotesOff(nullptr, false);
    Orvik_setMessagesEnabled(nullptr, false);
    EXPECT_EQ(Orvik_getSampleRate(nullptr), 0);
    EXPECT_EQ(Orvik_getNumInputChannels(nullptr), 0);
    EXPECT_EQ(Orvik_getNumOutputChannels(nullptr), 0);
    EXPECT_EQ(Orvik_getParameterValue(nullptr, 0), 0.0f);
    EXPECT_EQ(Orvik_getParamMin(nullptr, 0), 0.0f);
    EXPECT_EQ(Orvik_getParamMax(nullptr, 0), 0.0f);
    EXPECT_EQ(Orvik_getParamCount(nullptr), 0);
    EXPECT_EQ(Orvik_getParamIndex(nullptr, "volume"), -1);
    EXPECT_EQ(Orvik_getParamLabel(nullptr, 0), nullptr);
    EXPECT_EQ(Orvik_getParamInit(nullptr, 0), 0.0f);
    EXPECT_EQ(Orvik_getParamMetadata(nullptr, 0, "unit"), nullptr);
    EXPECT_EQ(buffer[0], 1.0f);
    EXPECT_EQ(buffer[3], 4.0f);
    Orvik_delete(nullptr);
}

// An input fading away through the subnormal range to 0, at the quietest
// volume: the context's own path, without the caller's mode switched,
// gives subnormal samples; Orvik_process never does.
TEST(OrvikPluginTest, DecayingInputNeverGivesASubnormalSample)
{
    const int kBlock = 512;
    for (int voices : {1, 8}) {
        SCOPED_TRACE(testing::Message() << voices << " voices");
        Context flushed = makeContext(kBlock, voices), plain = makeContext(kBlock, voices);
        for (OrvikContext* c : {flushed.get(), plain.get()}) {
            Orvik_setParameterValue(c, Orvik_getParamIndex(c, "volume"), -96.0f);
            for (int v = 0; v < voices; ++v) Orvik_keyOn(c, 0, 60 + 5 * v, 127);
        }
        long subnormalOut = 0, subnormalPlain = 0, subnormalIn = 0;
        // The level carries over from block to block. Falling by 0.5 percent per sample, it passes
        // the smallest normal float, about 1.2e-38, after some 16,000 of the 65,536 samples, so
        // the range of interest is reached well before the loop ends.
        float level = 1e-3f;
        std::vector<float> in(kBlock * 2), out(kBlock * 2);
        for (int b = 0; b < 64; ++b) {
            for (float& s : in) {
                s = level;
                level *= 0.995f;  // from 1e-3 to below the smallest subnormal
                subnormalIn += std::fpclassify(s) == FP_SUBNORMAL;
            }
            Orvik_process(flushed.get(), in.data(), out.data(), kBlock, 2);
            for (float s : out) subnormalOut += std::fpclassify(s) == FP_SUBNORMAL;
            // Same input, but through the context directly. As it runs after Orvik_process on the
            // same thread, it also relies on that call having put the caller's mode back; a
            // flushing mode left on would remove the subnormal samples counted here.
            plain->unityProcess(in.data(), out.data(), kBlock, 2, 2);
            for (float s : out) subnormalPlain += std::fpclassify(s) == FP_SUBNORMAL;
        }
        EXPECT_GT(subnormalIn, 1000);
        // The plain path's count is required only where there are flush bits to set. The demand on
        // the output of Orvik_process below holds either way.
        if (FloatingPointGuard::kFlushBits != 0) {
            EXPECT_GT(subnormalPlain, 1000) << "the fade reaches them";
        }
        EXPECT_EQ(subnormalOut, 0);
    }
}

#if defined(__SSE__)
// Whatever mode the caller's thread is in, it is the same on return, and
// the samples are the same bits.
TEST(OrvikPluginTest, CallersFloatingPointModeIsRestored)
{
    // Kept so that the test thread gets its own mode back after each round.
    const unsigned original = _mm_getcsr();
    const unsigned modes[] = {
        0x1f80u,           // the default: every exception masked, round to nearest
        0x1f80u | 0x8040,  // already flushing
        0x1f80u | 0x6000,  // rounding toward zero
        0x1f80u | 0x2000,  // rounding down
        0x1f80u | 0x003f,  // sticky exception flags already raised
    };
    std::vector<float> reference;
    for (unsigned mode : modes) {
        SCOPED_TRACE(testing::Message() << std::hex << mode);
        Context context = makeContext(256, 4);
        for (int pitch : {48, 55, 62}) Orvik_keyOn(context.get(), 0, pitch, 100);
        std::vector<float> buffer(256 * 2);
        // The input is computed before the mode is switched, so rounding in std::sin and in the
        // multiplication cannot make the rounds differ.
        for (size_t i = 0; i < buffer.size(); ++i) buffer[i] = std::sin(0.01f * static_cast<float>(i));
        _mm_setcsr(mode);
        Orvik_process(context.get(), buffer.data(), buffer.data(), 256, 2);
        const unsigned after = _mm_getcsr();
        // The original mode returns before any expectation runs, so only Orvik_process and the
        // register read see the altered one.
        _mm_setcsr(original);
        EXPECT_EQ(after, mode);
        // The first round, in the default mode, supplies the reference. The later rounds must
        // match it although the caller's rounding or flushing differs.
        if (reference.empty()) reference = buffer;
        EXPECT_EQ(buffer, reference);
    }
}

// Every exception unmasked, underflow and inexact too, and no flag raised:
// a release time of any kind traps nowhere and raises nothing. Between the
// two writes of the register the test itself computes nothing.
TEST(OrvikPluginTest, TheReleaseSetterNeverTrapsNorRaisesAFlag)
{
    // The context and the table of times are made before the register changes, since an inexact
    // result in preparing them would trap as well.
    Context context = makeContext(64, 2);
    const unsigned original = _mm_getcsr();
    // In this register a cleared mask bit lets the exception trap. 0x1fbf covers the six masks
    // (0x1f80) and the six flags (0x3f); rounding and flushing bits keep their values. A default
    // of 0x1f80 therefore becomes 0.
    const unsigned trapping = original & ~0x1fbfu;  // masks and flags cleared
    const float times[] = {NAN, 2e-7f, 1e-40f, 0.3f, 1e30f, INFINITY, -1.0f};
    _mm_setcsr(trapping);
    for (const float seconds : times) Orvik_setReleaseTime(context.get(), seconds);
    const unsigned after = _mm_getcsr();
    _mm_setcsr(original);
    // Equality covers both promises: no flag was added, and the masks are as the caller set them.
    // A trap would have ended the test earlier.
    EXPECT_EQ(after, trapping);
}
#endif

}  // namespace
