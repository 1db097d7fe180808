// Built with clang's RealtimeSanitizer only: every call a host makes from its
// audio thread goes through a wrapper marked [[clang::nonblocking]], inside
// which the sanitizer stops the process at the first allocation, free, lock,
// sleep or system I/O, wherever in the library it happens.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "dsp/BuzzVoice.h"
#include "plugin/OrvikContext.h"
#include "poly/dsp_voice.h"
#include "poly/mydsp_poly.h"
#include "reliability/HostSession.h"

// The entry points are compiled elsewhere and carry no effect attributes,
// so the compile-time effect analysis can only warn about every call below;
// the sanitizer checks what the calls actually do.
#pragma clang diagnostic ignored "-Wfunction-effects"

#define ORVIK_NONBLOCKING [[clang::nonblocking]]

namespace {

using namespace host_session;

void processRT(OrvikContext* c, float* in, float* out, int frames, int channels) ORVIK_NONBLOCKING
{
    Orvik_process(c, in, out, frames, channels);
}

// Every parameter call, for every index and two beyond the ends.
void touchParametersRT(OrvikContext* c, float fraction) ORVIK_NONBLOCKING
{
    const int count = Orvik_getParamCount(c);
    for (int i = -1; i <= count; ++i) {
        const float min = Orvik_getParamMin(c, i), max = Orvik_getParamMax(c, i);
        const bool panic = count == 3 && i == 0;  // 1 would free every voice
        Orvik_setParameterValue(c, i, panic ? 0.0f : min + (max - min) * fraction);
        (void)Orvik_getParameterValue(c, i);
        (void)Orvik_getParamInit(c, i);
        (void)Orvik_getParamPath(c, i);
        (void)Orvik_getParamLabel(c, i);
    }
    (void)Orvik_getSampleRate(c);
    (void)Orvik_getNumInputChannels(c);
    (void)Orvik_getNumOutputChannels(c);
}

void keyOnRT(OrvikContext* c, int pitch, int velocity) ORVIK_NONBLOCKING
{
    Orvik_keyOn(c, 0, pitch, velocity);
}

void keyOffRT(OrvikContext* c, int pitch) ORVIK_NONBLOCKING
{
    Orvik_keyOff(c, 0, pitch, 0);
}

void releaseAllRT(OrvikContext* c, int block) ORVIK_NONBLOCKING
{
    Orvik_ctrlChange(c, 0, 64, 127);
    if (block % 2) Orvik_ctrlChange(c, 0, 123, 0);
    Orvik_allNotesOff(c, block % 3 == 0);
    Orvik_allNotesOff(c, true);
}

// How released notes end and whether velocity counts, changed between
// blocks as a script might.
void setNoteEndingsRT(OrvikContext* c, float releaseSeconds, bool velocity) ORVIK_NONBLOCKING
{
    Orvik_setReleaseTime(c, releaseSeconds);
    Orvik_setVelocityGain(c, velocity);
}

// The pedal pressed or lifted, the sustain setting and the bend range
// changed, the wheel moved, as a script or a MIDI file would.
void pedalAndWheelRT(OrvikContext* c, int block, int step) ORVIK_NONBLOCKING
{
    Orvik_setSustainPedal(c, block % 5 != 4);
    Orvik_setPitchBendRange(c, static_cast<float>(block % 4) * 2.0f);
    Orvik_ctrlChange(c, 0, 64, (block + step) % 2 ? 127 : 0);
    Orvik_pitchWheel(c, 0, (block * 4099 + step * 1237) % 16384);
}

int* allocateRT() ORVIK_NONBLOCKING
{
    return new int(42);
}

TEST(RealtimeSafetyTest, SanitizerStopsAnAllocation)
{
    EXPECT_DEATH(delete allocateRT(), "RealtimeSanitizer");
}

// With its lines on, a steal writes to standard output: the very thing a
// host that drives notes from its audio thread turns them off for.
TEST(RealtimeSafetyTest, SanitizerStopsAStealWithMessagesOn)
{
    Context context = makeContext(64, 1, 48000);
    keyOnRT(context.get(), 60, 100);
    EXPECT_DEATH(keyOnRT(context.get(), 62, 100), "RealtimeSanitizer");
    EXPECT_DEATH(keyOffRT(context.get(), 99), "RealtimeSanitizer");
}

// What a key-on will do: take a free voice, or steal one.
bool allVoicesBusy(OrvikContext* c)
{
    mydsp_poly& allocator = c->allocator();
    for (int i = 0; i < allocator.voiceCount(); ++i) {
        if (allocator.voice(i)->fNote == dsp_voice::kFreeVoice) return false;
    }
    return true;
}

// What one run over the grid did.
struct GridRun {
    int cells = 0, sounding = 0;
    long steals = 0, unmatchedKeyOffs = 0;
};

// Every block: two notes more than there are voices (two playing voices
// stolen), every one of them released (the two stolen ones and a pitch
// never played are not found), two more notes (two releasing voices
// stolen), all with the allocator's lines off; the releases with a fade
// out in two blocks of three, and the velocity gain on in every other;
// the pedal and the wheel moving between the calls, so that key-offs are
// held and released by the pedal's lift, and notes bent.
template <class MakeContext>
GridRun playOverTheGrid(MakeContext&& make)
{
    GridRun run;
    for (const GridCell& cell : processingGrid()) {
        Context context = make(cell);
        OrvikContext* c = context.get();
        Orvik_setMessagesEnabled(c, false);
        const int notes = cell.voices + 2;
        const size_t samples = static_cast<size_t>(cell.blockSize) * 2;
        std::vector<float> input(samples), output(samples);
        Noise(3).fill(input.data(), samples);
        const int blocks = blocksPerCell(cell.blockSize);
        const auto play = [&](int pitch) {
            run.steals += allVoicesBusy(c);
            keyOnRT(c, pitch, 100);
        };
        for (int b = 0; b < blocks; ++b) {
            setNoteEndingsRT(c, static_cast<float>(b % 3) * 0.005f, b % 2 == 0);
            touchParametersRT(c, (b % 4) * 0.25f);
            pedalAndWheelRT(c, b, 0);
            for (int n = 0; n < notes; ++n) play(30 + 5 * n + b % 7);
            processRT(c, input.data(), output.data(), cell.blockSize, 2);
            for (int n = 0; n < notes; ++n) keyOffRT(c, 30 + 5 * n + b % 7);
            pedalAndWheelRT(c, b, 1);
            keyOffRT(c, 200 + b % 7);
            run.unmatchedKeyOffs += 3;
            play(20);
            play(21);
            processRT(c, input.data(), output.data(), cell.blockSize, 2);
            releaseAllRT(c, b);
        }
        // Two blocks in place: an envelope's attack starts from 0, which is
        // all a block of one frame holds of it.
        keyOnRT(c, 69, 127);
        processRT(c, input.data(), input.data(), cell.blockSize, 2);
        processRT(c, input.data(), input.data(), cell.blockSize, 2);
        processRT(c, input.data(), output.data(), cell.blockSize / 2, 4);
        processRT(c, input.data(), output.data(), 0, 2);
        ++run.cells;
        // The calls did real work: the last note was heard.
        run.sounding += std::any_of(input.begin(), input.end(), [](float s) { return s != 0.0f; });
    }
    return run;
}

TEST(RealtimeSafetyTest, AudioThreadCallsOverTheGrid)
{
    const GridRun run =
        playOverTheGrid([](const GridCell& cell) { return makeContext(cell.blockSize, cell.voices, cell.rate); });
    // Any report has stopped the process before this point.
    EXPECT_EQ(run.sounding, run.cells);
    EXPECT_GT(run.steals, 0);
    reportFigure("rtsan_grid_cells", run.cells);
    reportFigure("rtsan_steals", run.steals);
    reportFigure("rtsan_unmatched_key_offs", run.unmatchedKeyOffs);
}

// The same calls on a context around the buzz instrument, as
// libOrvikPlugin_buzz makes it: its envelopes, filters and glides too.
TEST(RealtimeSafetyTest, TheBuzzInstrumentOverTheGrid)
{
    const GridRun run = playOverTheGrid([](const GridCell& cell) {
        Context context(new OrvikContext(cell.blockSize, cell.voices, std::make_unique<BuzzVoice>()));
        Orvik_contextInit(context.get(), cell.rate);
        return context;
    });
    EXPECT_EQ(run.sounding, run.cells);
    EXPECT_GT(run.steals, 0);
}

}  // namespace
