// How notes end and how loud they start, through the entry points: the
// release time's fade out and the velocity gain, with a constant input,
// which is what makes a voice without a gate sound on after its key-off.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "plugin/OrvikContext.h"
#include "poly/dsp_voice.h"
#include "poly/mydsp_poly.h"
#include "support/FloatBits.h"
#include "support/PluginContext.h"

#if defined(__SSE__) || defined(_M_X64)
#include <xmmintrin.h>
#endif

namespace {

constexpr int kRate = 48000;

Context quietContext(int blockSize, int voices)
{
    Context context = makeContext(blockSize, voices, kRate);
    Orvik_setMessagesEnabled(context.get(), false);
    return context;
}

mydsp_poly& allocatorOf(OrvikContext* context)
{
    return context->allocator();
}

// One block of interleaved stereo from a constant input of 1.0.
std::vector<float> processConstant(OrvikContext* context, int frames)
{
    std::vector<float> input(static_cast<size_t>(frames) * 2, 1.0f), output(input.size());
    Orvik_process(context, input.data(), output.data(), frames, 2);
    return output;
}

bool allFree(OrvikContext* context)
{
    mydsp_poly& allocator = allocatorOf(context);
    for (int v = 0; v < allocator.voiceCount(); ++v) {
        if (allocator.voice(v)->fNote != dsp_voice::kFreeVoice) return false;
    }
    return true;
}

// A high note, so that even a short block holds whole cycles and its peak
// is the note's level.
constexpr int kPitch = 96;

// Notes played long enough for the volume's smoothing to settle.
void settle(OrvikContext* context, int blockSize)
{
    for (int f = 0; f < kRate / 2; f += blockSize) processConstant(context, blockSize);
}

// The fade is 60 dB over the release time: half way through it the note
// is 30 dB down. At the default volume the faded output falls below the
// release level before the end, and the voice is freed there; by the end
// of the release time (and the block it ends in) it is silent and free.
TEST(NoteEndingsTest, AReleasedNoteFallsBy60dBInTheReleaseTimeAndIsThenFree)
{
    for (const float seconds : {0.02f, 0.1f, 0.5f}) {
        for (const int blockSize : {64, 256, 1024}) {
            SCOPED_TRACE(testing::Message() << seconds << " s, blocks of " << blockSize);
            Context context = quietContext(blockSize, 4);
            OrvikContext* c = context.get();
            Orvik_setReleaseTime(c, seconds);
            Orvik_keyOn(c, 0, kPitch, 127);
            settle(c, blockSize);
            const float level = peakOf(processConstant(c, blockSize));
            ASSERT_GT(level, 0.05f);
            Orvik_keyOff(c, 0, kPitch, 0);
            const long releaseFrames = std::lround(seconds * kRate);
            // The larger channel of each frame from the key-off on.
            std::vector<float> heard;
            while (static_cast<long>(heard.size()) < releaseFrames + 2L * blockSize) {
                const std::vector<float> block = processConstant(c, blockSize);
                for (int k = 0; k < blockSize; ++k)
                    heard.push_back(std::max(std::fabs(block[2 * k]), std::fabs(block[2 * k + 1])));
            }
            // About one cycle of the note around the middle of the fade.
            const auto middle = heard.begin() + releaseFrames / 2;
            const float halfWay = *std::max_element(middle - 12, middle + 12);
            EXPECT_NEAR(20.0 * std::log10(halfWay / level), -30.0, 2.0);
            const auto end = heard.begin() + releaseFrames + blockSize;
            EXPECT_TRUE(std::all_of(end, heard.end(), [](float s) { return s == 0.0f; }));
            EXPECT_TRUE(allFree(c));
            // A new note takes a free voice: there is nothing to steal.
            Orvik_keyOn(c, 0, 60, 100);
            EXPECT_EQ(allocatorOf(c).voice(0)->fNote, 60);
        }
    }
}

// A note louder than the release level at 60 dB down (full volume, full
// input) is silent and free by the end of the release time all the same:
// the fade ends there.
TEST(NoteEndingsTest, ALoudNoteIsFreeAtTheEndOfTheReleaseTime)
{
    constexpr int kBlock = 256;
    Context context = quietContext(kBlock, 1);
    OrvikContext* c = context.get();
    Orvik_setParameterValue(c, Orvik_getParamIndex(c, "volume"), 0.0f);
    Orvik_setReleaseTime(c, 0.1f);
    Orvik_keyOn(c, 0, kPitch, 127);
    settle(c, kBlock);
    ASSERT_GT(peakOf(processConstant(c, kBlock)), 0.9f);
    Orvik_keyOff(c, 0, kPitch, 0);
    int frames = 0;
    for (; frames < 0.1f * kRate - kBlock; frames += kBlock) {
        EXPECT_GT(peakOf(processConstant(c, kBlock)), 0.0f) << "frame " << frames;
    }
    for (; frames < 0.1f * kRate + kBlock; frames += kBlock) processConstant(c, kBlock);
    EXPECT_EQ(peakOf(processConstant(c, kBlock)), 0.0f);
    EXPECT_TRUE(allFree(c));
}

// A release ends at the same frame however the host cuts its calls: with
// a call of 0, 1, 7 or 16 frames after every block, or in calls of one
// frame, a fading note ends as it does in whole blocks, to the bit, and
// a note released without a fade sounds on as it does there. A quiet low
// note (near a zero crossing a few of its frames are far below the
// release level) released mid-block, at the default volume.
TEST(NoteEndingsTest, AReleaseDoesNotDependOnHowTheCallsAreCut)
{
    constexpr int kBlock = 512, kLowPitch = 40;
    const int releaseFrames = 48000 / 10;
    const auto render = [&](float seconds, int shortCall, bool oneFrameCalls) {
        Context context = makeContext(kBlock, 2);
        OrvikContext* c = context.get();
        Orvik_setReleaseTime(c, seconds);
        Orvik_setVelocityGain(c, true);
        Orvik_keyOn(c, 0, kLowPitch, 40);
        Orvik_keyOn(c, 0, kPitch, 127);
        processConstant(c, 300);
        Orvik_keyOff(c, 0, kLowPitch, 0);
        Orvik_keyOff(c, 0, kPitch, 0);
        std::vector<float> heard;
        while (static_cast<int>(heard.size()) < 2 * (releaseFrames + 2 * kBlock)) {
            for (const int frames : {oneFrameCalls ? 1 : kBlock, shortCall}) {
                if (frames < 0) continue;
                const std::vector<float> block = processConstant(c, frames);
                heard.insert(heard.end(), block.begin(), block.end());
            }
        }
        heard.resize(2 * (releaseFrames + 2 * kBlock));
        return heard;
    };
    for (const float seconds : {0.1f, 0.0f}) {
        const std::vector<float> wholeBlocks = render(seconds, -1, false);
        // The fade's end, in frames from the key-off, when there is one.
        size_t last = wholeBlocks.size();
        while (last > 0 && wholeBlocks[last - 1] == 0.0f) --last;
        if (seconds > 0.0f) {
            EXPECT_LE(last / 2, static_cast<size_t>(releaseFrames));
            EXPECT_GT(last / 2, static_cast<size_t>(releaseFrames) * 9 / 10);
        } else {
            EXPECT_EQ(last, wholeBlocks.size()) << "no fade: the notes sound on";
        }
        for (const int shortCall : {0, 1, 7, 16}) {
            EXPECT_EQ(render(seconds, shortCall, false), wholeBlocks)
                << seconds << " s, a call of " << shortCall << " frames after every block";
        }
        EXPECT_EQ(render(seconds, -1, true), wholeBlocks) << seconds << " s, calls of one frame";
    }
}

// Every way a host releases all notes at once fades every voice out; a
// hard all-notes-off still silences them at once.
TEST(NoteEndingsTest, ReleasingAllNotesFadesEveryVoice)
{
    struct Case {
        const char* name;
        void (*release)(OrvikContext*);
        bool fades;
    };
    const Case cases[] = {
        {"soft all notes off", [](OrvikContext* c) { Orvik_allNotesOff(c, false); }, true},
        {"controller 120", [](OrvikContext* c) { Orvik_ctrlChange(c, 0, 120, 0); }, true},
        {"controller 123", [](OrvikContext* c) { Orvik_ctrlChange(c, 0, 123, 0); }, true},
        {"hard all notes off", [](OrvikContext* c) { Orvik_allNotesOff(c, true); }, false},
    };
    constexpr int kBlock = 256;
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        Context context = quietContext(kBlock, 6);
        OrvikContext* c = context.get();
        Orvik_setReleaseTime(c, 0.05f);
        for (int n = 0; n < 6; ++n) Orvik_keyOn(c, 0, kPitch - 3 * n, 100);
        settle(c, kBlock);
        const float level = peakOf(processConstant(c, kBlock));
        test.release(c);
        const float first = peakOf(processConstant(c, kBlock));
        if (test.fades) {
            EXPECT_GT(first, 0.5f * level) << "a fade, not a cut";
            for (int f = 0; f < 0.05f * kRate + kBlock; f += kBlock) processConstant(c, kBlock);
            EXPECT_EQ(peakOf(processConstant(c, kBlock)), 0.0f);
        } else {
            EXPECT_EQ(first, 0.0f);
        }
        EXPECT_TRUE(allFree(c));
    }
}

// A voice struck again while it fades out, by a new note that takes it,
// sounds as the same note on a voice that never played: at full level at
// once, to the bit.
TEST(NoteEndingsTest, ANoteStruckAgainMidReleaseSoundsAtFullLevelAtOnce)
{
    constexpr int kBlock = 128;
    Context fading = quietContext(kBlock, 1), fresh = quietContext(kBlock, 1);
    for (OrvikContext* c : {fading.get(), fresh.get()}) Orvik_setReleaseTime(c, 1.0f);
    Orvik_keyOn(fading.get(), 0, kPitch, 127);
    settle(fading.get(), kBlock);
    Orvik_keyOff(fading.get(), 0, kPitch, 0);
    for (int b = 0; b < 20; ++b) processConstant(fading.get(), kBlock);
    ASSERT_GT(peakOf(processConstant(fading.get(), kBlock)), 0.0f) << "still fading";
    for (OrvikContext* c : {fading.get(), fresh.get()}) Orvik_keyOn(c, 0, 72, 127);
    for (int b = 0; b < 40; ++b) {
        const std::vector<float> restruck = processConstant(fading.get(), kBlock);
        ASSERT_EQ(restruck, processConstant(fresh.get(), kBlock)) << "block " << b;
    }
}

// The defaults are the allocator's behaviour without either: a session of
// notes, releases and all-notes-off with both set and set back gives the
// same bits as one that never touched them, and a released voice sounds
// on under a constant input.
TEST(NoteEndingsTest, ReleaseZeroAndVelocityOffAreTheDefaultsToTheBit)
{
    constexpr int kBlock = 200;
    Context untouched = quietContext(kBlock, 5), reset = quietContext(kBlock, 5);
    Orvik_setReleaseTime(reset.get(), 0.3f);
    Orvik_setVelocityGain(reset.get(), true);
    Orvik_setReleaseTime(reset.get(), 0.0f);
    Orvik_setVelocityGain(reset.get(), false);
    for (int b = 0; b < 60; ++b) {
        for (OrvikContext* c : {untouched.get(), reset.get()}) {
            if (b % 5 == 0) Orvik_keyOn(c, 0, 50 + b % 30, 1 + 2 * b);
            if (b % 7 == 3) Orvik_keyOff(c, 0, 50 + (b - 10) % 30, 0);
            if (b == 40) Orvik_allNotesOff(c, false);
        }
        ASSERT_EQ(processConstant(untouched.get(), kBlock), processConstant(reset.get(), kBlock)) << "block " << b;
    }
    EXPECT_GT(peakOf(processConstant(reset.get(), kBlock)), 0.01f) << "released voices sound on";
}

// With the velocity gain on, a voice's output is its output at velocity
// 127 times velocity x (1/127), so 64 is 20 log10(64/127) dB below 127;
// off, every velocity sounds the same, to the bit.
TEST(NoteEndingsTest, VelocityGainScalesEachVoiceByItsVelocity)
{
    constexpr int kBlock = 512;
    for (const bool on : {true, false}) {
        SCOPED_TRACE(on ? "velocity gain on" : "velocity gain off");
        Context loud = quietContext(kBlock, 8), soft = quietContext(kBlock, 8);
        for (OrvikContext* c : {loud.get(), soft.get()}) Orvik_setVelocityGain(c, on);
        Orvik_keyOn(loud.get(), 0, 69, 127);
        Orvik_keyOn(soft.get(), 0, 69, 64);
        const float scale = on ? 64.0f * (1.0f / 127.0f) : 1.0f;
        ASSERT_EQ(127.0f * (1.0f / 127.0f), 1.0f);
        for (int b = 0; b < 20; ++b) {
            const std::vector<float> a = processConstant(loud.get(), kBlock), c = processConstant(soft.get(), kBlock);
            for (size_t i = 0; i < a.size(); ++i) ASSERT_EQ(bitsOf(c[i]), bitsOf(a[i] * scale)) << i;
            if (b == 19) {
                const double dB = 20.0 * std::log10(static_cast<double>(peakOf(c)) / peakOf(a));
                EXPECT_NEAR(dB, on ? 20.0 * std::log10(64.0 / 127.0) : 0.0, 1e-5);
            }
        }
    }
}

TEST(NoteEndingsTest, SettingsSurviveContextInit)
{
    constexpr int kBlock = 256;
    Context context = quietContext(kBlock, 2);
    OrvikContext* c = context.get();
    Orvik_setReleaseTime(c, 0.05f);
    Orvik_setVelocityGain(c, true);
    Orvik_contextInit(c, 44100);
    EXPECT_EQ(allocatorOf(c).releaseTime(), 0.05f);
    EXPECT_TRUE(allocatorOf(c).velocityGain());
    Orvik_keyOn(c, 0, kPitch, 127);
    settle(c, kBlock);
    Orvik_keyOff(c, 0, kPitch, 0);
    for (int f = 0; f < 0.05f * 44100 + kBlock; f += kBlock) processConstant(c, kBlock);
    EXPECT_EQ(peakOf(processConstant(c, kBlock)), 0.0f);
    EXPECT_TRUE(allFree(c));
}

TEST(NoteEndingsTest, ReleaseTimesOutsideTheRangeAreRefusedOrLimited)
{
    struct Case {
        float written;
        float kept;  // after 0.25 s was set
    };
    const Case cases[] = {
        {0.0f, 0.0f},
        {0.5f, 0.5f},
        {10.0f, 10.0f},
        {30.0f, 10.0f},
        {std::numeric_limits<float>::max(), 10.0f},
        {-0.0f, 0.0f},
        {-1.0f, 0.25f},
        {-std::numeric_limits<float>::denorm_min(), 0.25f},
        {std::numeric_limits<float>::infinity(), 0.25f},
        {-std::numeric_limits<float>::infinity(), 0.25f},
        {std::numeric_limits<float>::quiet_NaN(), 0.25f},
        // Shorter than a frame at any rate: taken as the shortest fade.
        {2e-7f, 1e-6f},
        {1e-40f, 1e-6f},
        {std::numeric_limits<float>::denorm_min(), 1e-6f},
    };
    Context context = quietContext(64, 1);
    for (const Case& test : cases) {
        Orvik_setReleaseTime(context.get(), 0.25f);
        Orvik_setReleaseTime(context.get(), test.written);
        EXPECT_EQ(allocatorOf(context.get()).releaseTime(), test.kept) << test.written;
    }
    Orvik_setReleaseTime(nullptr, 1.0f);
    Orvik_setVelocityGain(nullptr, true);
}

// The calling thread flushes subnormals to zero, results and operands
// alike (x86: FTZ and DAZ; ARM: FZ), for as long as this lives.
class FlushingCaller {
public:
    FlushingCaller()
    {
#if defined(__SSE__) || defined(_M_X64)
        fSaved = _mm_getcsr();
        _mm_setcsr(static_cast<unsigned>(fSaved) | 0x8040u);
#elif defined(__aarch64__)
        __asm__ __volatile__("mrs %0, fpcr" : "=r"(fSaved));
        const uint64_t flushing = fSaved | (uint64_t{1} << 24);
        __asm__ __volatile__("msr fpcr, %0" : : "r"(flushing));
#endif
    }
    ~FlushingCaller()
    {
#if defined(__SSE__) || defined(_M_X64)
        _mm_setcsr(static_cast<unsigned>(fSaved));
#elif defined(__aarch64__)
        __asm__ __volatile__("msr fpcr, %0" : : "r"(fSaved));
#endif
    }
    FlushingCaller(const FlushingCaller&) = delete;
    FlushingCaller& operator=(const FlushingCaller&) = delete;

private:
    uint64_t fSaved = 0;
};

// A note released with the release time given (set by a caller that
// flushes subnormals or not, and followed by a re-init or not), as two
// blocks after its key-off, and whether its voice is free then.
struct Ending {
    std::vector<float> output;
    bool free;
};

Ending endingWith(float seconds, bool flushing, bool reinit)
{
    Context context = makeContext(64, 1);
    if (flushing) {
        const FlushingCaller caller;
        Orvik_setReleaseTime(context.get(), seconds);
    } else {
        Orvik_setReleaseTime(context.get(), seconds);
    }
    if (reinit) Orvik_contextInit(context.get(), kRate);
    Orvik_keyOn(context.get(), 0, kPitch, 127);
    processConstant(context.get(), 64);
    Orvik_keyOff(context.get(), 0, kPitch, 0);
    Ending ending;
    ending.output = processConstant(context.get(), 64);
    const std::vector<float> second = processConstant(context.get(), 64);
    ending.output.insert(ending.output.end(), second.begin(), second.end());
    ending.free = allFree(context.get());
    return ending;
}

// Any time below the shortest fade ends a note as the shortest does: its
// first frame after the key-off, then silence. A subnormal time too, the
// same whether the caller flushes subnormals or a re-init follows.
TEST(NoteEndingsTest, ATimeBelowTheShortestFadeEndsTheNoteAsTheShortestDoes)
{
    const Ending shortest = endingWith(1e-6f, false, false);
    EXPECT_NE(shortest.output[0], 0.0f);
    EXPECT_EQ(peakOf(std::vector<float>(shortest.output.begin() + 2, shortest.output.end())), 0.0f);
    EXPECT_TRUE(shortest.free);
    for (const float seconds : {2e-7f, 1e-40f, std::numeric_limits<float>::denorm_min()}) {
        for (const bool flushing : {false, true}) {
            for (const bool reinit : {false, true}) {
                const Ending ending = endingWith(seconds, flushing, reinit);
                EXPECT_TRUE(ending.output == shortest.output && ending.free)
                    << seconds << " s, " << (flushing ? "flushing" : "not flushing") << ", "
                    << (reinit ? "re-initialised" : "not re-initialised");
            }
        }
    }
}

}  // namespace
