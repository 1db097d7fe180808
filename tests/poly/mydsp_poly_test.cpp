#include "poly/mydsp_poly.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "dsp/mydsp.h"
#include "gui/MapUI.h"
#include "poly/dsp_voice.h"
#include "support/GateGainDsp.h"
#include "support/RecordingUI.h"
#include "support/StereoBlock.h"
#include "support/TestDsp.h"

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

std::vector<int> notesOf(const mydsp_poly& poly)
{
    std::vector<int> notes;
    for (int i = 0; i < poly.voiceCount(); ++i) notes.push_back(poly.voice(i)->fNote);
    return notes;
}

// A zone of the allocator's own description, found by path.
float* describedZone(dsp& d, const std::string& path)
{
    struct Finder : MapUI {
        float* find(const std::string& p)
        {
            const auto found = fPathZoneMap.find(p);
            return found == fPathZoneMap.end() ? nullptr : found->second;
        }
    } finder;
    d.buildUserInterface(&finder);
    return finder.find(path);
}

// What the allocator's mix must equal: one oscillator per note, at the
// given volume, computed in slices of the mix-buffer length as the
// allocator does, and summed in voice order.
void referenceMix(const std::vector<int>& pitches, float volume, StereoBlock& block, std::vector<float>& sum0,
                  std::vector<float>& sum1)
{
    const int frames = static_cast<int>(block.in0.size());
    sum0.assign(frames, 0.0f);
    sum1.assign(frames, 0.0f);
    for (int pitch : pitches) {
        mydsp voice;
        voice.init(48000);
        RecordingUI ui;
        voice.buildUserInterface(&ui);
        *ui.zones[0] = dsp_voice::midiToFreq(pitch);
        *ui.zones[1] = volume;
        for (int offset = 0; offset < frames; offset += mydsp_poly::kMixBufferFrames) {
            const int n = std::min(mydsp_poly::kMixBufferFrames, frames - offset);
            std::vector<float> o0(n), o1(n);
            float* inputs[] = {block.in0.data() + offset, block.in1.data() + offset};
            float* outputs[] = {o0.data(), o1.data()};
            voice.compute(n, inputs, outputs);
            for (int f = 0; f < n; ++f) {
                sum0[offset + f] += o0[f];
                sum1[offset + f] += o1[f];
            }
        }
    }
}

class MydspPolyTest : public testing::Test {
protected:
    std::unique_ptr<mydsp_poly> makeGatePoly(int voices, bool control = true, bool group = true)
    {
        auto poly = std::make_unique<mydsp_poly>(new GateGainDsp(), voices, control, group);
        poly->init(48000);
        return poly;
    }
};

TEST_F(MydspPolyTest, FifthNoteStealsTheOldestPlayingVoice)
{
    auto poly = makeGatePoly(4);
    for (int pitch : {60, 62, 64, 65}) poly->keyOn(0, pitch, 127);
    CaptureStdout();
    poly->keyOn(0, 67, 127);
    EXPECT_EQ(GetCapturedStdout(), "Steal playing voice : voice_date 0 cur_date = 4 voice = 0\n");
    EXPECT_EQ(notesOf(*poly), (std::vector<int>{67, 62, 64, 65}));
    EXPECT_EQ(poly->voice(0)->fDate, 4);
}

TEST_F(MydspPolyTest, ReleasedVoiceIsStolenBeforeAnOlderPlayingOne)
{
    auto poly = makeGatePoly(4);
    for (int pitch : {60, 62, 64, 65}) poly->keyOn(0, pitch, 127);
    // Keep B's voice sounding after its release, so release detection
    // leaves it releasing.
    poly->keyOff(0, 62, 0);
    CaptureStdout();
    poly->keyOn(0, 67, 127);
    EXPECT_EQ(GetCapturedStdout(), "Steal release voice : voice_date 1 cur_date = 4 voice = 1\n");
    EXPECT_EQ(notesOf(*poly), (std::vector<int>{60, 67, 64, 65}));
}

TEST_F(MydspPolyTest, OneVoiceStealsItself)
{
    auto poly = makeGatePoly(1);
    poly->keyOn(0, 60, 127);
    CaptureStdout();
    poly->keyOn(0, 72, 127);
    EXPECT_EQ(GetCapturedStdout(), "Steal playing voice : voice_date 0 cur_date = 1 voice = 0\n");
    EXPECT_EQ(poly->voice(0)->fNote, 72);
}

TEST_F(MydspPolyTest, VoiceFreedBySilenceIsTakenFirstWithoutMessage)
{
    auto poly = makeGatePoly(3);
    for (int pitch : {60, 62, 64}) poly->keyOn(0, pitch, 127);
    poly->keyOff(0, 62, 0);  // gate closed: the voice's output is 0
    StereoBlock block(mydsp_poly::kLevelFrames);
    block.run(*poly);
    EXPECT_EQ(notesOf(*poly), (std::vector<int>{60, -1, 64}));
    CaptureStdout();
    poly->keyOn(0, 70, 64);
    EXPECT_EQ(GetCapturedStdout(), "");
    EXPECT_EQ(notesOf(*poly), (std::vector<int>{60, 70, 64}));
}

TEST_F(MydspPolyTest, KeyOnWritesScaledVelocityAndClearsTheVoice)
{
    auto poly = makeGatePoly(2);
    auto* instrument = [&] {
        MapUI* voice = poly->keyOn(0, 69, 64);
        EXPECT_EQ(voice, static_cast<MapUI*>(poly->voice(0)));
        return voice;
    }();
    EXPECT_EQ(instrument->getParamValue("/gain"), 64.0f * (1.0f / 127.0f));
    EXPECT_FLOAT_EQ(instrument->getParamValue("/gain"), 0.503937f);
    EXPECT_EQ(instrument->getParamValue("/gate"), 1.0f);
    EXPECT_EQ(instrument->getParamValue("/freq"), 440.0f);
    poly->keyOn(0, 60, 127);
    EXPECT_EQ(poly->voice(1)->getParamValue("/gain"), 1.0f);
}

TEST_F(MydspPolyTest, KeyOffReleasesTheOldestVoiceOfThatPitch)
{
    auto poly = makeGatePoly(3);
    poly->keyOn(0, 60, 127);
    poly->keyOn(0, 60, 127);
    poly->keyOff(0, 60, 0);
    EXPECT_EQ(notesOf(*poly), (std::vector<int>{-2, 60, -1}));
    poly->keyOff(0, 60, 0);
    EXPECT_EQ(notesOf(*poly), (std::vector<int>{-2, -2, -1}));
    EXPECT_EQ(poly->voice(0)->getParamValue("/gate"), 0.0f);
    CaptureStdout();
    poly->keyOff(0, 60, 0);  // only releasing voices have it now
    EXPECT_EQ(GetCapturedStdout(), "Playing pitch = 60 not found\n");
}

TEST_F(MydspPolyTest, MessagesOffSilenceStealsAndUnmatchedKeyOffs)
{
    auto poly = makeGatePoly(1);
    EXPECT_TRUE(poly->messagesEnabled());
    poly->setMessagesEnabled(false);
    CaptureStdout();
    poly->keyOn(0, 60, 127);
    poly->keyOn(0, 62, 127);  // steals
    poly->keyOff(0, 99, 0);   // matches nothing
    EXPECT_EQ(GetCapturedStdout(), "");
    EXPECT_EQ(notesOf(*poly), (std::vector<int>{62}));  // the steal still happened

    poly->setMessagesEnabled(true);
    CaptureStdout();
    poly->keyOn(0, 64, 127);
    poly->keyOff(0, 99, 0);
    EXPECT_EQ(GetCapturedStdout(),
              "Steal playing voice : voice_date 1 cur_date = 2 voice = 0\nPlaying pitch = 99 not found\n");
}

TEST_F(MydspPolyTest, MarkerPitchesNeverMatchAVoice)
{
    auto poly = makeGatePoly(2);
    CaptureStdout();
    poly->keyOff(0, -1, 0);  // every voice is free: none may wake
    poly->keyOff(0, -2, 0);
    GetCapturedStdout();
    EXPECT_EQ(notesOf(*poly), (std::vector<int>{-1, -1}));
    EXPECT_EQ(poly->keyOn(0, -1, 100), nullptr);
    EXPECT_EQ(poly->keyOn(0, -2, 100), nullptr);
    EXPECT_EQ(notesOf(*poly), (std::vector<int>{-1, -1}));

    // A releasing voice is not released again by a key-off of -2.
    poly->keyOn(0, 60, 127);
    poly->keyOff(0, 60, 0);
    poly->voice(0)->setParamValue("/gate", 1.0f);
    CaptureStdout();
    poly->keyOff(0, -2, 0);
    GetCapturedStdout();
    EXPECT_EQ(poly->voice(0)->getParamValue("/gate"), 1.0f);
}

TEST_F(MydspPolyTest, AllNotesOffControllersAndOthers)
{
    const struct {
        int controller;
        std::vector<int> notes;
    } cases[] = {{123, {-2, -2, -1}}, {120, {-2, -2, -1}}, {64, {60, 62, -1}}, {7, {60, 62, -1}}};
    for (const auto& c : cases) {
        auto poly = makeGatePoly(3);
        poly->keyOn(0, 60, 127);
        poly->keyOn(0, 62, 127);
        poly->ctrlChange(5, c.controller, 127);
        // A soft release leaves the free voice free: waking it would make a
        // gateless DSP sound.
        EXPECT_EQ(notesOf(*poly), c.notes) << "controller " << c.controller;
    }
    auto poly = makeGatePoly(3);
    poly->keyOn(0, 60, 127);
    poly->allNotesOff(true);
    EXPECT_EQ(notesOf(*poly), (std::vector<int>{-1, -1, -1}));
}

TEST_F(MydspPolyTest, SoftAllNotesOffDoesNotWakeFreeOscillatorVoices)
{
    mydsp_poly poly(new mydsp(), 3, true, true);
    poly.init(48000);
    poly.allNotesOff(false);
    StereoBlock block(256);
    block.run(poly);
    EXPECT_EQ(block.peak(), 0.0f);
}

// A releasing voice without a fade is judged on its peak over calls of
// kLevelFrames or more: each such call on its own, shorter ones pooled
// until they are enough, so that a 0-frame call or a few frames near a
// zero crossing never free a voice that sounds.
TEST_F(MydspPolyTest, AReleasingVoiceIsJudgedOverEnoughFrames)
{
    constexpr int kEnough = mydsp_poly::kLevelFrames;
    struct Call {
        int frames;
        float level;
    };
    const struct {
        const char* name;
        std::vector<Call> calls;
        float level;  // the voice's level after the last call
        int note;
    } cases[] = {
        {"at the release level", {{kEnough, 0.0005f}}, 0.0005f, -2},
        {"just below it", {{kEnough, 0.00049f}}, 0.00049f, -1},
        {"loud", {{kEnough, 0.5f}}, 0.5f, -2},
        {"a long call", {{4 * kEnough + 3, 0.00049f}}, 0.00049f, -1},
        {"0 frames", {{0, 0.0f}}, 0.0f, -2},
        {"short calls, not yet enough", {{kEnough / 2, 0.0f}, {0, 0.0f}, {kEnough / 2 - 1, 0.0f}}, 0.0f, -2},
        {"short calls, enough", {{kEnough / 2, 0.0f}, {1, 0.0f}, {kEnough / 2 - 1, 0.0f}}, 0.0f, -1},
        {"short calls, loud then quiet", {{7, 0.5f}, {kEnough, 0.0f}}, 0.5f, -2},
        {"judged, then judged afresh", {{7, 0.5f}, {kEnough, 0.0f}, {kEnough, 0.0f}}, 0.0f, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto poly = makeGatePoly(2);
        poly->keyOn(0, 60, 127);
        poly->keyOn(0, 62, 127);
        poly->keyOff(0, 60, 0);
        poly->voice(0)->setParamValue("/gate", 1.0f);  // sounds on at its gain
        for (const Call& call : c.calls) {
            poly->voice(0)->setParamValue("/gain", call.level);
            StereoBlock block(call.frames);
            block.run(*poly);
            ASSERT_EQ(poly->voice(0)->fNote == -1, &call == &c.calls.back() && c.note == -1);
        }
        EXPECT_EQ(poly->voice(0)->fLevel, c.level);
        EXPECT_EQ(notesOf(*poly), (std::vector<int>{c.note, 62}));
        EXPECT_EQ(poly->voice(1)->fLevel, 0.0f);  // a playing voice's level is not measured
    }
}

TEST_F(MydspPolyTest, ComputeOfZeroFramesWritesNothing)
{
    auto poly = makeGatePoly(2);
    poly->keyOn(0, 60, 127);
    poly->keyOff(0, 60, 0);
    float sentinel = -9.0f;
    float* outputs[] = {&sentinel, &sentinel};
    poly->compute(0, outputs, outputs);
    EXPECT_EQ(sentinel, -9.0f);
    poly->compute(-5, outputs, outputs);  // negative counts compute nothing
    EXPECT_EQ(sentinel, -9.0f);
    EXPECT_EQ(notesOf(*poly), (std::vector<int>{-2, -1}));
}

TEST_F(MydspPolyTest, WithoutVoiceControlFreeVoicesSoundToo)
{
    auto poly = makeGatePoly(2, false);
    poly->voice(1)->setParamValue("/gate", 1.0f);  // a free voice with its gate open
    StereoBlock block(16);
    block.run(*poly);
    EXPECT_EQ(block.out0[0], GateGainDsp::kDefaultGain);
    EXPECT_EQ(poly->voice(1)->fNote, -1);
    EXPECT_EQ(poly->voice(1)->fLevel, 0.0f);  // levels are not measured
}

TEST_F(MydspPolyTest, PanicActsOnExactlyOne)
{
    auto poly = makeGatePoly(2);
    poly->keyOn(0, 60, 127);
    poly->keyOn(0, 62, 127);
    mydsp_poly::panic(0.5f, poly.get());
    EXPECT_EQ(notesOf(*poly), (std::vector<int>{60, 62}));
    mydsp_poly::panic(1.0f, poly.get());
    EXPECT_EQ(notesOf(*poly), (std::vector<int>{-1, -1}));
    EXPECT_EQ(poly->voice(0)->getParamValue("/gate"), 0.0f);
}

TEST_F(MydspPolyTest, OscillatorLinksOnlyTheVolume)
{
    mydsp_poly poly(new mydsp(), 3, true, true);
    EXPECT_EQ(poly.groupUI().groupItem("/Oscillator/freq"), nullptr);
    const uiGroupItem* volume = poly.groupUI().groupItem("/Oscillator/volume");
    ASSERT_NE(volume, nullptr);
    ASSERT_EQ(volume->targets().size(), 3u);
    for (int i = 0; i < 3; ++i) {
        float* zone = describedZone(*static_cast<decorator_dsp*>(poly.voice(i)), "/Oscillator/volume");
        EXPECT_EQ(volume->targets()[i], zone) << "voice " << i;
    }
}

TEST_F(MydspPolyTest, DescriptionForOneAndManyVoices)
{
    struct Case {
        int voices;
        bool group;
        std::vector<std::string> opens;  // group openings, in order
    };
    const Case cases[] = {
        {1, true, {"openVerticalBox Oscillator"}},
        {1, false, {"openVerticalBox Oscillator"}},
        {7, true, {"openTabBox Polyphonic", "openVerticalBox Voices", "openVerticalBox Oscillator"}},
        {2,
         false,
         {"openTabBox Polyphonic", "openVerticalBox Voices", "openVerticalBox Oscillator", "openHorizontalBox Voice1",
          "openVerticalBox Oscillator", "openHorizontalBox Voice2", "openVerticalBox Oscillator"}},
    };
    for (const Case& c : cases) {
        mydsp_poly poly(new mydsp(), c.voices, true, c.group);
        RecordingUI ui;
        poly.buildUserInterface(&ui);
        std::vector<std::string> opens;
        for (const std::string& call : ui.calls)
            if (call.rfind("open", 0) == 0) opens.push_back(call);
        EXPECT_EQ(opens, c.opens) << c.voices << " voices, group " << c.group;
        const bool hasPanic = std::find(ui.calls.begin(), ui.calls.end(), "addButton Panic") != ui.calls.end();
        EXPECT_EQ(hasPanic, c.voices > 1);
    }
    // Seven voices are Voice1 … Voice7, eight are V1 … V8.
    for (int voices : {7, 8}) {
        mydsp_poly poly(new mydsp(), voices, true, false);
        RecordingUI ui;
        poly.buildUserInterface(&ui);
        const std::string last = voices < 8 ? "openHorizontalBox Voice7" : "openHorizontalBox V8";
        EXPECT_NE(std::find(ui.calls.begin(), ui.calls.end(), last), ui.calls.end()) << voices;
    }
}

TEST_F(MydspPolyTest, DestructionDeletesPrototypeAndEveryVoiceOnce)
{
    GateGainDsp::live() = 0;
    {
        mydsp_poly poly(new GateGainDsp(), 5, true, true);
        EXPECT_EQ(GateGainDsp::live(), 6);
        std::unique_ptr<dsp> copy(poly.clone());
        EXPECT_EQ(GateGainDsp::live(), 12);
    }
    EXPECT_EQ(GateGainDsp::live(), 0);
}

TEST_F(MydspPolyTest, InitialisationKeepsNotesAndResetsPanic)
{
    mydsp_poly poly(new mydsp(), 2, true, true);
    float* panic = describedZone(poly, "/Polyphonic/Voices/Panic");
    ASSERT_NE(panic, nullptr);
    *panic = 1.0f;
    poly.keyOn(0, 60, 100);
    poly.init(44100);
    EXPECT_EQ(*panic, 0.0f);
    EXPECT_EQ(poly.voice(0)->fNote, 60);
    EXPECT_EQ(poly.getSampleRate(), 44100);
}

// The mix equals the sounding voices computed one by one and summed in
// table order, sample for sample, on blocks longer than the mix buffers too.
TEST_F(MydspPolyTest, MixMatchesVoicesComputedOneByOne)
{
    const std::vector<int> pitches = {48, 60, 67, 76};
    for (int frames : {1, 100, 4096, 4097, 9000}) {
        mydsp_poly poly(new mydsp(), 4, true, true);
        poly.init(48000);
        for (int pitch : pitches) poly.keyOn(0, pitch, 127);
        StereoBlock block(frames);
        for (int f = 0; f < frames; ++f) {
            block.in0[f] = 0.001f * static_cast<float>(f % 997);
            block.in1[f] = -0.5f;
        }
        block.run(poly);
        std::vector<float> sum0, sum1;
        referenceMix(pitches, -24.0f, block, sum0, sum1);
        EXPECT_EQ(block.out0, sum0) << frames << " frames";
        EXPECT_EQ(block.out1, sum1) << frames << " frames";
    }
}

// Plays the same samples every block, different for each voice (its
// clone number), so a test can put a voice's peak anywhere in a block.
class ScriptedDsp : public TestDsp {
public:
    using Script = float (*)(int voice, int channel, int frame);
    explicit ScriptedDsp(Script script, int voice = -1) : fScript(script), fVoice(voice) {}

    int getSampleRate() override { return 48000; }
    dsp* clone() override { return new ScriptedDsp(fScript, ++fClones); }
    void compute(int count, float**, float** outputs) override
    {
        for (int c = 0; c < 2; ++c) {
            for (int f = 0; f < count; ++f) outputs[c][f] = fScript(fVoice, c, f);
        }
    }
    using dsp::compute;

private:
    Script fScript;
    int fVoice;
    int fClones = -1;
};

TEST_F(MydspPolyTest, LevelIsTheLargestMagnitudeInEitherChannel)
{
    // Each voice has one loud sample, at a frame and in a channel of its
    // own (the first, the last, inside a group of four or eight, in the
    // tail), negative for odd voices, among small samples and NaNs, which
    // reach the output but never the level.
    constexpr int kVoices = 8;
    const auto script = [](int voice, int channel, int frame) -> float {
        const int loudFrame[kVoices] = {0, 1, 3, 4, 7, 8, 13, 30};
        if (frame == loudFrame[voice] && channel == voice % 2) return voice % 2 ? -0.5f - voice : 0.5f + voice;
        // Voice 3's NaNs come after its loud sample in the same lane.
        if (voice == 3 && frame % 4 == 0 && frame > 4) return std::numeric_limits<float>::quiet_NaN();
        return 0.001f * static_cast<float>((frame * 7 + voice) % 13) - 0.006f;
    };
    for (int frames : {1, 2, 4, 5, 8, 9, 14, 16, 31, 64}) {
        mydsp_poly poly(new ScriptedDsp(script), kVoices, true, true);
        // Levels are measured for releasing voices only; voice 5 plays on,
        // in a group with released ones.
        constexpr int kPlaying = 5;
        for (int v = 0; v < kVoices; ++v) poly.keyOn(0, 60 + v, 127);
        for (int v = 0; v < kVoices; ++v) {
            if (v != kPlaying) poly.keyOff(0, 60 + v, 0);
        }
        StereoBlock block(frames);
        block.run(poly);
        std::vector<float> sum0(frames, 0.0f), sum1(frames, 0.0f);
        for (int v = 0; v < kVoices; ++v) {
            float level = 0.0f;
            for (int f = 0; f < frames; ++f) {
                level = std::max(level, std::fabs(script(v, 0, f)));
                level = std::max(level, std::fabs(script(v, 1, f)));
                sum0[f] += script(v, 0, f);
                sum1[f] += script(v, 1, f);
            }
            EXPECT_EQ(poly.voice(v)->fLevel, v == kPlaying ? 0.0f : level)
                << "voice " << v << ", " << frames << " frames";
        }
        const auto same = [](float a, float b) { return a == b || (std::isnan(a) && std::isnan(b)); };
        for (int f = 0; f < frames; ++f) {
            EXPECT_TRUE(same(block.out0[f], sum0[f])) << "frame " << f << ": " << block.out0[f] << " vs " << sum0[f];
            EXPECT_TRUE(same(block.out1[f], sum1[f])) << "frame " << f << ": " << block.out1[f] << " vs " << sum1[f];
        }
    }
}

TEST_F(MydspPolyTest, GroupVolumeReachesEverySoundingVoice)
{
    const std::vector<int> pitches = {60, 64, 67, 72};
    mydsp_poly poly(new mydsp(), 4, true, true);
    poly.init(48000);
    for (int pitch : pitches) poly.keyOn(0, pitch, 127);
    float* volume = describedZone(poly, "/Polyphonic/Voices/Oscillator/volume");
    ASSERT_NE(volume, nullptr);

    *volume = -6.0f;
    StereoBlock block(512);
    block.run(poly);
    std::vector<float> sum0, sum1;
    referenceMix(pitches, -6.0f, block, sum0, sum1);
    EXPECT_EQ(block.out0, sum0);
    EXPECT_EQ(block.out1, sum1);
    EXPECT_GT(block.peak(), 0.0f);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(poly.voice(i)->getParamValue("volume"), -6.0f);

    // A voice's own value stands until the group value changes again.
    poly.voice(0)->setParamValue("volume", -30.0f);
    StereoBlock next(16);
    next.run(poly);
    EXPECT_EQ(poly.voice(0)->getParamValue("volume"), -30.0f);
    *volume = -12.0f;
    next.run(poly);
    EXPECT_EQ(poly.voice(0)->getParamValue("volume"), -12.0f);
}

TEST_F(MydspPolyTest, PanicZoneActsLikeAButton)
{
    mydsp_poly poly(new mydsp(), 4, true, true);
    poly.init(48000);
    float* panic = describedZone(poly, "/Polyphonic/Voices/Panic");
    for (int round = 0; round < 2; ++round) {
        for (int pitch : {60, 64, 67, 72}) poly.keyOn(0, pitch, 127);
        StereoBlock sounding(64);
        sounding.run(poly);
        EXPECT_GT(sounding.peak(), 0.0f);
        *panic = 1.0f;
        StereoBlock silenced(64);
        silenced.run(poly);
        EXPECT_EQ(silenced.peak(), 0.0f) << "round " << round;
        EXPECT_EQ(notesOf(poly), (std::vector<int>{-1, -1, -1, -1}));
        // Held at 1, it does not act again on notes played meanwhile.
        poly.keyOn(0, 60, 127);
        StereoBlock held(64);
        held.run(poly);
        EXPECT_GT(held.peak(), 0.0f);
        poly.allNotesOff(true);
        *panic = 0.0f;
        StereoBlock released(64);
        released.run(poly);
    }
}

// Each way of resetting the controls writes the zones of the group and of
// the voices directly. Afterwards a group write that repeats a value from
// before the reset must still reach every voice: the observers must not
// take it for no change.
TEST_F(MydspPolyTest, GroupWritesAfterEveryKindOfReset)
{
    const struct {
        const char* name;
        void (*reset)(mydsp_poly&);
    } resets[] = {
        {"init", [](mydsp_poly& p) { p.init(96000); }},
        {"instanceInit", [](mydsp_poly& p) { p.instanceInit(96000); }},
        {"instanceResetUserInterface", [](mydsp_poly& p) { p.instanceResetUserInterface(); }},
    };
    for (const auto& r : resets) {
        SCOPED_TRACE(r.name);
        mydsp_poly poly(new mydsp(), 3, true, true);
        poly.init(48000);
        float* volume = describedZone(poly, "/Polyphonic/Voices/Oscillator/volume");
        float* panic = describedZone(poly, "/Polyphonic/Voices/Panic");
        for (int pitch : {60, 64, 67}) poly.keyOn(0, pitch, 127);
        *volume = -10.0f;
        *panic = 1.0f;
        StereoBlock(16).run(poly);
        ASSERT_EQ(notesOf(poly), (std::vector<int>{-1, -1, -1}));

        r.reset(poly);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(poly.voice(i)->getParamValue("volume"), *volume);
        for (int pitch : {60, 64, 67}) poly.keyOn(0, pitch, 127);
        *volume = -10.0f;
        StereoBlock(16).run(poly);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(poly.voice(i)->getParamValue("volume"), -10.0f) << "voice " << i;
        *panic = 1.0f;
        StereoBlock silenced(16);
        silenced.run(poly);
        EXPECT_EQ(silenced.peak(), 0.0f);
        EXPECT_EQ(notesOf(poly), (std::vector<int>{-1, -1, -1}));
    }
}

TEST_F(MydspPolyTest, OneVoiceKeepsAHostWrittenVolume)
{
    mydsp_poly poly(new mydsp(), 1, true, true);
    poly.init(48000);
    float* volume = describedZone(poly, "/Oscillator/volume");
    ASSERT_EQ(volume, describedZone(*static_cast<decorator_dsp*>(poly.voice(0)), "/Oscillator/volume"));
    *volume = -3.0f;
    poly.keyOn(0, 69, 127);
    StereoBlock block(64);
    block.run(poly);
    EXPECT_EQ(*volume, -3.0f);
}

// Notes whose frequency is beyond the float range: the mix stays finite,
// the other notes are heard, the note's voice is freed when released and
// a new note on that voice sounds at once.
TEST_F(MydspPolyTest, PitchesBeyondTheFloatRangeKeepTheMixFinite)
{
    for (int voices : {1, 8}) {
        SCOPED_TRACE(testing::Message() << voices << " voices");
        mydsp_poly poly(new mydsp(), voices, true, true);
        poly.init(48000);
        poly.setMessagesEnabled(false);
        for (int pitch : {1500, 1600, INT_MAX}) {
            poly.keyOn(0, pitch, 127);
            for (int v = 1; v < voices; ++v) poly.keyOn(0, 50 + v, 127);
            StereoBlock block(512);
            for (int b = 0; b < 8; ++b) {
                block.run(poly);
                for (float s : block.out0) ASSERT_TRUE(std::isfinite(s)) << "pitch " << pitch;
                for (float s : block.out1) ASSERT_TRUE(std::isfinite(s)) << "pitch " << pitch;
            }
            if (voices > 1) {
                EXPECT_GT(block.peak(), 0.01f) << "the other notes are heard";
            }
            poly.keyOff(0, pitch, 0);
            block.run(poly);
            EXPECT_EQ(poly.voice(0)->fNote, dsp_voice::kFreeVoice) << "a silent released voice is freed";
            poly.allNotesOff(true);

            poly.keyOn(0, 69, 127);
            block.run(poly);
            EXPECT_GT(block.peak(), 0.0f);
            int blocks = 1;
            while (block.peak() < 0.05f && blocks < 100) {
                block.run(poly);
                ++blocks;
            }
            EXPECT_LE(blocks, 4) << "pitch " << pitch;
            std::printf("blocks of 512 frames until a note after pitch %d is at full level: %d\n", pitch, blocks);
            poly.allNotesOff(true);
        }
    }
}

// The same session played on the oscillator, whose voices are computed in
// groups in vector lanes, and on the oscillator behind a plain decorator,
// which offers no lanes and so is computed one voice at a time: notes with
// steals, releases that end in silence, group volumes, Panic and
// all-notes-off, over blocks of every length, and now and then a pitch
// whose steps are too large for lanes; as released voices end by
// themselves, and with fade outs (with and without the velocity gain),
// which end mid-block, restart when their voice is struck again and
// change length mid-session, so that a group holds fades of different
// steps. Every output sample, level and note must be the same.
TEST_F(MydspPolyTest, VoicesInLanesSoundExactlyAsOneByOne)
{
    struct NoteEndings {
        float releaseSeconds;
        bool velocityGain;
    };
    for (const NoteEndings endings : {NoteEndings{0.0f, false}, NoteEndings{0.01f, true}, NoteEndings{0.003f, false}})
        for (int voices : {1, 2, 3, 4, 5, 8, 11, 16}) {
            SCOPED_TRACE(testing::Message()
                         << "release " << endings.releaseSeconds << " s, velocity gain " << endings.velocityGain);
            mydsp_poly lanes(new mydsp(), voices, true, true);
            mydsp_poly oneByOne(new decorator_dsp(new mydsp()), voices, true, true);
            ASSERT_TRUE(lanes.computesInLanes());
            ASSERT_FALSE(oneByOne.computesInLanes());
            mydsp_poly* polys[] = {&lanes, &oneByOne};
            float* volume[2] = {};
            float* panic[2] = {};
            for (int p = 0; p < 2; ++p) {
                polys[p]->init(44100);
                polys[p]->setMessagesEnabled(false);
                polys[p]->setReleaseTime(endings.releaseSeconds);
                polys[p]->setVelocityGain(endings.velocityGain);
                if (voices > 1) {
                    volume[p] = describedZone(*polys[p], "/Polyphonic/Voices/Oscillator/volume");
                    panic[p] = describedZone(*polys[p], "/Polyphonic/Voices/Panic");
                    ASSERT_NE(volume[p], nullptr);
                    ASSERT_NE(panic[p], nullptr);
                }
            }
            std::mt19937 random(static_cast<unsigned>(voices));
            std::uniform_int_distribution<int> percent(0, 99);
            std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
            int steals = 0, freedBySilence = 0;
            for (int block = 0; block < 300; ++block) {
                // Voices fading by one step beside voices fading by another.
                if (block == 150 || block == 220) {
                    for (mydsp_poly* poly : polys)
                        poly->setReleaseTime(endings.releaseSeconds * (block == 150 ? 7 : 0.5f));
                }
                const int event = percent(random);
                // Now and then a pitch above half the rate, whose voice's group
                // cannot be added in lanes.
                const int pitch = event % 17 == 0 ? 140 : 30 + percent(random) % 70;
                const std::vector<int> notesBefore = notesOf(lanes);
                if (event < 35 && std::count(notesBefore.begin(), notesBefore.end(), dsp_voice::kFreeVoice) == 0)
                    ++steals;
                for (int p = 0; p < 2; ++p) {
                    if (event < 35) {
                        polys[p]->keyOn(0, pitch, 1 + pitch % 127);
                    } else if (event < 60) {
                        polys[p]->keyOff(0, polys[p]->voice(pitch % voices)->fNote, 0);
                    } else if (event < 66 && volume[p]) {
                        *volume[p] = -60.0f + static_cast<float>(pitch);
                    } else if (event < 69 && panic[p]) {
                        *panic[p] = *panic[p] == 1.0f ? 0.0f : 1.0f;
                    } else if (event < 71) {
                        polys[p]->allNotesOff(pitch % 2 == 0);
                    }
                }
                const int frames = percent(random) < 3 ? 4096 + percent(random) * 50 : percent(random) * 11 % 1100;
                // Silent stretches let released voices fall below the release level.
                const float level = percent(random) < 30 ? 0.0f : 1.0f;
                StereoBlock blocks[] = {StereoBlock(frames), StereoBlock(frames)};
                for (int f = 0; f < frames; ++f) {
                    blocks[0].in0[f] = blocks[1].in0[f] = level * unit(random);
                    blocks[0].in1[f] = blocks[1].in1[f] = level * unit(random);
                }
                const std::vector<int> notesBeforeRun = notesOf(lanes);
                for (int p = 0; p < 2; ++p) blocks[p].run(*polys[p]);
                for (int v = 0; v < voices; ++v) {
                    freedBySilence +=
                        notesBeforeRun[v] == dsp_voice::kReleaseVoice && lanes.voice(v)->fNote == dsp_voice::kFreeVoice;
                }
                // memcmp of empty blocks would be handed null pointers.
                ASSERT_TRUE(frames == 0 ||
                            std::memcmp(blocks[0].out0.data(), blocks[1].out0.data(), frames * sizeof(float)) == 0)
                    << voices << " voices, block " << block << " of " << frames << " frames";
                ASSERT_TRUE(frames == 0 ||
                            std::memcmp(blocks[0].out1.data(), blocks[1].out1.data(), frames * sizeof(float)) == 0)
                    << voices << " voices, block " << block << " of " << frames << " frames";
                ASSERT_EQ(notesOf(lanes), notesOf(oneByOne)) << voices << " voices, block " << block;
                for (int v = 0; v < voices; ++v) {
                    ASSERT_EQ(lanes.voice(v)->fLevel, oneByOne.voice(v)->fLevel)
                        << "voice " << v << ", block " << block;
                }
            }
            EXPECT_GT(steals, 0) << voices << " voices";
            EXPECT_GT(freedBySilence, 0) << voices << " voices";
        }
}

// Exposes the date counter so its limit can be reached without 2^31 notes.
class AgedPoly : public mydsp_poly {
public:
    using mydsp_poly::fDate;
    using mydsp_poly::mydsp_poly;
};

TEST_F(MydspPolyTest, DateCounterLimitKeepsTheStealingOrder)
{
    AgedPoly poly(new GateGainDsp(), 3, true, true);
    poly.fDate = INT_MAX - 2;
    CaptureStdout();
    for (int pitch = 60; pitch < 66; ++pitch) ASSERT_NE(poly.keyOn(0, pitch, 100), nullptr) << pitch;
    GetCapturedStdout();
    // Six notes on three voices: the last three, the oldest stolen first.
    EXPECT_EQ(notesOf(poly), (std::vector<int>{63, 64, 65}));
    EXPECT_LT(poly.voice(0)->fDate, poly.voice(1)->fDate);
    EXPECT_LT(poly.voice(1)->fDate, poly.voice(2)->fDate);
    EXPECT_LT(poly.fDate, INT_MAX);
}

}  // namespace
