// The sustain pedal and the pitch wheel through the entry points: which
// notes the pedal holds and when it lets them go, what the wheel does to
// each voice's frequency, and that both change nothing while left off.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "plugin/OrvikContext.h"
#include "poly/dsp_voice.h"
#include "poly/mydsp_poly.h"
#include "support/PluginContext.h"

namespace {

constexpr int kRate = 48000;
constexpr int kBlock = 256;
const char* const kFreqPath = "/Oscillator/freq";

Context pedalContext(int voices)
{
    Context context = makeContext(kBlock, voices, kRate);
    Orvik_setMessagesEnabled(context.get(), false);
    Orvik_setSustainPedal(context.get(), true);
    return context;
}

// One block of interleaved stereo from a constant input of 1.0.
std::vector<float> processConstant(OrvikContext* context)
{
    std::vector<float> input(2 * kBlock, 1.0f), output(input.size());
    Orvik_process(context, input.data(), output.data(), kBlock, 2);
    return output;
}

// The voice's note: a pitch, dsp_voice::kReleaseVoice or kFreeVoice.
int noteOf(OrvikContext* context, int voice)
{
    return context->allocator().voice(voice)->fNote;
}

bool heldByPedal(OrvikContext* context, int voice)
{
    return context->allocator().voice(voice)->fSustained;
}

float freqOf(OrvikContext* context, int voice)
{
    return context->allocator().voice(voice)->getParamValue(kFreqPath);
}

// A key-off under the pedal keeps the note; lifting the pedal releases the
// notes whose keys are up and leaves a key still down playing. 64 is the
// lowest value that presses the pedal.
TEST(PedalAndWheelTest, PedalHoldsKeyOffsUntilItIsLifted)
{
    for (const int down : {64, 127}) {
        for (const int up : {63, 0}) {
            SCOPED_TRACE(testing::Message() << "down " << down << ", up " << up);
            Context context = pedalContext(4);
            OrvikContext* c = context.get();
            Orvik_keyOn(c, 0, 60, 100);  // voice 0
            Orvik_keyOn(c, 0, 62, 100);  // voice 1, its key held throughout
            Orvik_ctrlChange(c, 0, 64, down);
            Orvik_keyOff(c, 0, 60, 0);
            Orvik_keyOn(c, 0, 64, 100);  // voice 2, struck and let go under the pedal
            Orvik_keyOff(c, 0, 64, 0);
            processConstant(c);
            EXPECT_EQ(noteOf(c, 0), 60);
            EXPECT_EQ(noteOf(c, 2), 64);
            EXPECT_TRUE(heldByPedal(c, 0) && heldByPedal(c, 2) && !heldByPedal(c, 1));
            Orvik_ctrlChange(c, 0, 64, down);  // pressed again: nothing changes
            Orvik_ctrlChange(c, 0, 64, up);
            EXPECT_EQ(noteOf(c, 0), dsp_voice::kReleaseVoice);
            EXPECT_EQ(noteOf(c, 1), 62);
            EXPECT_EQ(noteOf(c, 2), dsp_voice::kReleaseVoice);
            Orvik_keyOff(c, 0, 62, 0);  // with the pedal up, at once
            EXPECT_EQ(noteOf(c, 1), dsp_voice::kReleaseVoice);
        }
    }
}

// A note the pedal holds sounds, to the bit, as one whose key is still
// down, and once lifted as one whose key-off came then; with the setting
// off (the default), controller 64 does nothing.
TEST(PedalAndWheelTest, HeldNoteSoundsAsIfItsKeyWereDown)
{
    Context pedalled = pedalContext(2), keyHeld = pedalContext(2), ignored = makeContext(kBlock, 2, kRate),
            unpedalled = makeContext(kBlock, 2, kRate);
    for (OrvikContext* c : {pedalled.get(), keyHeld.get(), ignored.get(), unpedalled.get()}) {
        Orvik_setReleaseTime(c, 0.05f);
        Orvik_keyOn(c, 0, 72, 100);
    }
    Orvik_ctrlChange(pedalled.get(), 0, 64, 127);
    Orvik_ctrlChange(ignored.get(), 0, 64, 127);
    for (int b = 0; b < 40; ++b) {
        if (b == 5) {
            for (OrvikContext* c : {pedalled.get(), ignored.get(), unpedalled.get()}) Orvik_keyOff(c, 0, 72, 0);
        }
        if (b == 20) {
            Orvik_ctrlChange(pedalled.get(), 0, 64, 0);
            Orvik_keyOff(keyHeld.get(), 0, 72, 0);
        }
        const std::vector<float> held = processConstant(pedalled.get());
        ASSERT_EQ(held, processConstant(keyHeld.get())) << "block " << b;
        ASSERT_EQ(processConstant(ignored.get()), processConstant(unpedalled.get())) << "block " << b;
        if (b > 5 && b < 20) {
            ASSERT_GT(peakOf(held), 0.05f) << "block " << b;
        }
    }
    EXPECT_EQ(noteOf(pedalled.get(), 0), dsp_voice::kFreeVoice) << "faded out after the pedal";
}

// Struck again while the pedal holds it, a note takes its own voice, and
// sounds from there as the same note struck on a fresh context.
TEST(PedalAndWheelTest, NoteStruckAgainUnderThePedalTakesItsVoiceAgain)
{
    Context context = pedalContext(4), fresh = makeContext(kBlock, 4, kRate);
    OrvikContext* c = context.get();
    Orvik_ctrlChange(c, 0, 64, 100);
    Orvik_keyOn(c, 0, 67, 100);
    for (int b = 0; b < 3; ++b) processConstant(c);
    Orvik_keyOff(c, 0, 67, 0);
    processConstant(c);
    Orvik_keyOn(c, 0, 67, 90);
    Orvik_keyOn(fresh.get(), 0, 67, 90);
    EXPECT_EQ(noteOf(c, 0), 67);
    EXPECT_FALSE(heldByPedal(c, 0)) << "its key is down again";
    for (int v = 1; v < 4; ++v) EXPECT_EQ(noteOf(c, v), dsp_voice::kFreeVoice);
    for (int b = 0; b < 8; ++b) ASSERT_EQ(processConstant(c), processConstant(fresh.get())) << "block " << b;
    Orvik_keyOff(c, 0, 67, 0);
    EXPECT_TRUE(heldByPedal(c, 0)) << "held again";
    Orvik_ctrlChange(c, 0, 64, 0);
    EXPECT_EQ(noteOf(c, 0), dsp_voice::kReleaseVoice);
}

// Every way of releasing all notes releases those the pedal holds, and
// turning the setting off lifts the pedal, which releases only those.
TEST(PedalAndWheelTest, AllNotesOffAndTurningTheSettingOffReleaseHeldNotes)
{
    const struct {
        const char* name;
        std::function<void(OrvikContext*)> release;
        int note;  // what the held note and, but for "sustain off", the key-down one become
        bool pedalStaysDown;
    } cases[] = {
        {"soft all notes off", [](OrvikContext* c) { Orvik_allNotesOff(c, false); }, dsp_voice::kReleaseVoice, true},
        {"hard all notes off", [](OrvikContext* c) { Orvik_allNotesOff(c, true); }, dsp_voice::kFreeVoice, true},
        {"controller 120", [](OrvikContext* c) { Orvik_ctrlChange(c, 0, 120, 0); }, dsp_voice::kReleaseVoice, true},
        {"controller 123", [](OrvikContext* c) { Orvik_ctrlChange(c, 0, 123, 0); }, dsp_voice::kReleaseVoice, true},
        {"sustain off", [](OrvikContext* c) { Orvik_setSustainPedal(c, false); }, dsp_voice::kReleaseVoice, false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        Context context = pedalContext(3);
        OrvikContext* c = context.get();
        Orvik_ctrlChange(c, 0, 64, 127);
        for (int pitch : {50, 55}) Orvik_keyOn(c, 0, pitch, 100);
        Orvik_keyOff(c, 0, 50, 0);
        test.release(c);
        EXPECT_EQ(noteOf(c, 0), test.note);
        EXPECT_EQ(noteOf(c, 1), test.pedalStaysDown ? test.note : 55);
        EXPECT_FALSE(heldByPedal(c, 0) || heldByPedal(c, 1));
        // A note struck and let go afterwards is held as the pedal now is.
        EXPECT_EQ(c->allocator().pedalDown(), test.pedalStaysDown);
        Orvik_keyOn(c, 0, 60, 100);
        Orvik_keyOff(c, 0, 60, 0);
        const int voice = test.note == dsp_voice::kFreeVoice ? 0 : 2;  // the first that was free
        EXPECT_EQ(heldByPedal(c, voice), test.pedalStaysDown);
    }
}

// 440 Hz x 2^((pitch - 69 + bend x semitones) / 12), from the C library's
// long double power: a reference the library's own arithmetic never uses.
double bentFrequency(int pitch, int wheel, double semitones)
{
    const long double bend = (wheel - 8192) / 8192.0L;
    return static_cast<double>(440.0L * exp2l((pitch - 69 + bend * semitones) / 12.0L));
}

// The wheel bends every voice that sounds, a releasing one too, and a
// note struck while it is off centre; a free voice keeps its control.
// Back at the centre, each voice has its note's own frequency to the bit.
TEST(PedalAndWheelTest, WheelBendsEverySoundingVoiceAndNotesStruckWhileBent)
{
    Context context = pedalContext(4);
    OrvikContext* c = context.get();
    Orvik_setPitchBendRange(c, 2.0f);
    Orvik_keyOn(c, 0, 60, 100);  // voice 0, playing
    Orvik_keyOn(c, 0, 64, 100);  // voice 1, releasing
    Orvik_keyOff(c, 0, 64, 0);
    const float untouched = freqOf(c, 3);
    for (const int wheel : {16383, 0, 12000, 8191}) {
        SCOPED_TRACE(testing::Message() << "wheel " << wheel);
        Orvik_pitchWheel(c, 0, wheel);
        EXPECT_NEAR(freqOf(c, 0), bentFrequency(60, wheel, 2.0), 1e-6 * bentFrequency(60, wheel, 2.0));
        EXPECT_NEAR(freqOf(c, 1), bentFrequency(64, wheel, 2.0), 1e-6 * bentFrequency(64, wheel, 2.0));
        EXPECT_EQ(freqOf(c, 3), untouched);
    }
    Orvik_pitchWheel(c, 0, 0);
    Orvik_setPitchBendRange(c, 12.0f);  // a new range bends at once
    EXPECT_EQ(freqOf(c, 0), dsp_voice::midiToFreq(48));
    Orvik_keyOn(c, 0, 69, 100);  // voice 2
    EXPECT_EQ(freqOf(c, 2), 220.0f) << "struck an octave down";
    Orvik_pitchWheel(c, 0, 8192);
    const int pitches[] = {60, 64, 69};
    for (int v = 0; v < 3; ++v) EXPECT_EQ(freqOf(c, v), dsp_voice::midiToFreq(pitches[v])) << "voice " << v;
}

// A bend is a frequency change like any other: the voice glides to it
// through the oscillator's smoothing, to the bit as if its frequency
// control had been written by hand, and is then heard at the new pitch.
TEST(PedalAndWheelTest, BentVoiceGlidesAsAFrequencyChangeDoes)
{
    Context wheeled = pedalContext(2), written = pedalContext(2);
    for (OrvikContext* c : {wheeled.get(), written.get()}) {
        Orvik_setPitchBendRange(c, 12.0f);
        Orvik_keyOn(c, 0, 57, 127);  // 220 Hz
        for (int b = 0; b < 10; ++b) processConstant(c);
    }
    Orvik_pitchWheel(wheeled.get(), 0, 16383);
    const float bent = freqOf(wheeled.get(), 0);
    written->allocator().voice(0)->setParamValue(kFreqPath, bent);
    std::vector<float> last;
    for (int b = 0; b < 200; ++b) {
        last = processConstant(wheeled.get());
        ASSERT_EQ(last, processConstant(written.get())) << "block " << b;
    }
    // The last block's sign changes, left channel: about two per cycle.
    int crossings = 0;
    for (int k = 1; k < kBlock; ++k) crossings += (last[2 * k] < 0.0f) != (last[2 * k - 2] < 0.0f);
    const double cycles = bentFrequency(57, 16383, 12.0) * kBlock / kRate;
    EXPECT_NEAR(crossings, 2.0 * cycles, 2.0);
}

// With the range at 0 (the default), or back at 0, the wheel changes no
// bit; a range the allocator cannot use is refused and the last one kept,
// one beyond eight octaves taken as eight.
TEST(PedalAndWheelTest, WheelDoesNothingWithoutARangeAndOddRangesAreRefused)
{
    Context wheeled = makeContext(kBlock, 3, kRate), reset = makeContext(kBlock, 3, kRate),
            plain = makeContext(kBlock, 3, kRate);
    Orvik_setPitchBendRange(reset.get(), 5.0f);
    Orvik_setPitchBendRange(reset.get(), 0.0f);
    for (int b = 0; b < 30; ++b) {
        for (OrvikContext* c : {wheeled.get(), reset.get(), plain.get()}) {
            if (b % 6 == 0) Orvik_keyOn(c, 0, 60 + b, 100);
            if (c != plain.get()) Orvik_pitchWheel(c, 0, (b * 3001) % 16384);
        }
        const std::vector<float> expected = processConstant(plain.get());
        ASSERT_EQ(processConstant(wheeled.get()), expected) << "block " << b;
        ASSERT_EQ(processConstant(reset.get()), expected) << "block " << b;
    }

    OrvikContext* c = wheeled.get();
    Orvik_setPitchBendRange(c, 2.0f);
    for (const float odd : {-1.0f, -std::numeric_limits<float>::denorm_min(), NAN, INFINITY, -INFINITY}) {
        Orvik_setPitchBendRange(c, odd);
        EXPECT_EQ(c->allocator().pitchBendRange(), 2.0f) << odd;
    }
    Orvik_setPitchBendRange(c, 200.0f);
    EXPECT_EQ(c->allocator().pitchBendRange(), 96.0f);
    Orvik_pitchWheel(c, 0, 100000);
    EXPECT_EQ(c->allocator().pitchWheelPosition(), 16383);
    Orvik_pitchWheel(c, 0, -5);
    EXPECT_EQ(c->allocator().pitchWheelPosition(), 0);
}

TEST(PedalAndWheelTest, NullContextIsIgnored)
{
    Orvik_setSustainPedal(nullptr, true);
    Orvik_pitchWheel(nullptr, 0, 0);
    Orvik_setPitchBendRange(nullptr, 2.0f);
}

}  // namespace
