/*
 * Tests a single voice on its own: the conversion from pitch to frequency, the sorting of control
 * paths into frequency, gate and gain lists, and the writes that a key-on or key-off makes through
 * those lists. A test hands the voice a heap-allocated DSP, whose interface description supplies
 * the paths and zones. Results are then read back by path through the voice, or straight from the
 * fields of the inner DSP, which the voice owns and deletes.
 */
#include "poly/dsp_voice.h"

#include <gtest/gtest.h>

#include <climits>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "dsp/mydsp.h"
#include "gui/UI.h"
#include "support/GateGainDsp.h"
#include "support/TestDsp.h"

namespace {

using Paths = std::vector<std::string>;

// Describes one button per (group, label) pair, the group empty for a
// top-level control, so that any set of paths can be tried on a voice.
class PathListDsp : public TestDsp {
public:
    // The size is taken from fControls, not from the moved-from argument, so fControls must stay
    // declared before fZones.
    explicit PathListDsp(std::vector<std::pair<std::string, std::string>> controls)
        : fControls(std::move(controls)), fZones(fControls.size(), 0.0f)
    {}
    int getNumInputs() override { return 0; }
    int getNumOutputs() override { return 0; }
    void buildUserInterface(UI* ui) override
    {
        for (size_t i = 0; i < fControls.size(); ++i) {
            const auto& control = fControls[i];
            if (!control.first.empty()) ui->openVerticalBox(control.first.c_str());
            // The zone's address is handed out here, so fZones must never be resized afterwards.
            // With an empty group no box is opened: "gate" alone becomes "/gate", while group "a"
            // gives "/a/gate".
            ui->addButton(control.second.c_str(), &fZones[i]);
            if (!control.first.empty()) ui->closeBox();
        }
    }
    dsp* clone() override { return new PathListDsp(fControls); }
    using dsp::compute;

private:
    std::vector<std::pair<std::string, std::string>> fControls;
    std::vector<float> fZones;
};

// Adds paths to the map directly, bypassing path building, to reach paths
// no describer can produce (shorter than "/gate", no leading slash).
class RawPathVoice : public dsp_voice {
public:
    RawPathVoice() : dsp_voice(nullptr) {}
    // One zone serves every path, since only the path strings are compared.
    void addRawPath(const std::string& path) { fPathZoneMap[path] = &fZone; }

private:
    float fZone = 0.0f;
};

TEST(DspVoiceTest, FrequencyReferenceValues)
{
    // Compared exactly, without tolerance. Twelve semitones double the frequency, so 81 gives 880,
    // and 21, four octaves below 69, gives 440 / 16 = 27.5.
    const struct {
        int pitch;
        float freq;
    } cases[] = {
        {69, 440.0f},
        {81, 880.0f},
        {21, 27.5f},
        {60, 261.62558f},
        {0, 8.1757994f},
        {127, 12543.854f},
        // Beyond the float range: the largest float, never an infinity.
        {1500, std::numeric_limits<float>::max()},
        {INT_MAX, std::numeric_limits<float>::max()},
        {INT_MIN, 0.0f},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dsp_voice::midiToFreq(c.pitch), c.freq) << "pitch " << c.pitch;
    }
}

TEST(DspVoiceTest, OscillatorVoiceDrivesOnlyItsFrequency)
{
    dsp_voice voice(new mydsp());
    EXPECT_EQ(voice.fFreqPath, (Paths{"/Oscillator/freq"}));
    EXPECT_TRUE(voice.fGatePath.empty());
    EXPECT_TRUE(voice.fGainPath.empty());
    EXPECT_EQ(voice.fNote, dsp_voice::kFreeVoice);
    EXPECT_EQ(voice.fDate, 0);
    EXPECT_EQ(voice.fLevel, 0.0f);

    // Must precede keyOn: init puts the controls back to their defaults and would overwrite the
    // note's frequency.
    voice.init(48000);
    EXPECT_EQ(voice.getSampleRate(), 48000);
    voice.keyOn(69, 0.5f);
    EXPECT_EQ(voice.getParamValue("/Oscillator/freq"), 440.0f);
    // With no gain or gate path, the velocity of 0.5 has nowhere to go and the volume keeps its
    // value.
    EXPECT_EQ(voice.getParamValue("/Oscillator/volume"), -24.0f);
    EXPECT_EQ(voice.fNote, 69);

    voice.keyOff();
    EXPECT_EQ(voice.fNote, dsp_voice::kReleaseVoice);
    EXPECT_EQ(voice.getParamValue("/Oscillator/freq"), 440.0f);
    EXPECT_EQ(voice.getParamValue("/Oscillator/volume"), -24.0f);
}

TEST(DspVoiceTest, KeyOnWritesFrequencyGateAndGain)
{
    // Borrowed pointer, valid only while the voice lives.
    auto* inner = new GateGainDsp();
    dsp_voice voice(inner);
    EXPECT_EQ(voice.fGatePath, (Paths{"/gate"}));
    EXPECT_EQ(voice.fGainPath, (Paths{"/gain"}));
    EXPECT_EQ(voice.fFreqPath, (Paths{"/freq"}));
    voice.init(44100);

    voice.keyOn(60, 0.5f);
    EXPECT_EQ(inner->fFreq, 261.62558f);
    EXPECT_EQ(inner->fGate, 1.0f);
    EXPECT_EQ(inner->fGain, 0.5f);
    EXPECT_EQ(inner->fAgate, 0.0f);
    EXPECT_EQ(voice.fNote, 60);

    // The gate opens whatever the velocity; legato changes nothing.
    voice.keyOn(81, 0.0f, true);
    EXPECT_EQ(inner->fFreq, 880.0f);
    EXPECT_EQ(inner->fGate, 1.0f);
    EXPECT_EQ(inner->fGain, 0.0f);
    EXPECT_EQ(voice.fNote, 81);
}

TEST(DspVoiceTest, KeyOffClosesTheGateSoftOrHard)
{
    for (bool hard : {false, true}) {
        // A fresh voice for each pass, so the hard key-off acts on a playing note and not on one
        // already released.
        auto* inner = new GateGainDsp();
        dsp_voice voice(inner);
        voice.init(44100);
        voice.keyOn(64, 0.75f);
        voice.keyOff(hard);
        EXPECT_EQ(inner->fGate, 0.0f) << "hard " << hard;
        EXPECT_EQ(voice.fNote, hard ? dsp_voice::kFreeVoice : dsp_voice::kReleaseVoice);
        // Only the gate moves: frequency and gain keep the note's values.
        EXPECT_EQ(inner->fGain, 0.75f);
        EXPECT_EQ(inner->fFreq, dsp_voice::midiToFreq(64));
    }
}

TEST(DspVoiceTest, OnlyAWholeLastComponentMatches)
{
    // The slash is part of the match, so "/a/agate" fails, as do a different case, a trailing
    // space and a group named "gate". A slash inside a label counts as a separator: "a/freq" is
    // listed as "/a/freq".
    dsp_voice voice(new PathListDsp({
        {"b", "gate"},
        {"a", "gate"},
        {"a", "agate"},
        {"", "gate"},
        {"x", "freq"},
        {"", "Gain"},
        {"", "gain"},
        {"", "gain "},
        {"gate", "level"},
        {"", "ate"},
        {"", ""},
        {"", "a/freq"},
    }));
    // Map order is byte order of the paths, not description order.
    EXPECT_EQ(voice.fGatePath, (Paths{"/a/gate", "/b/gate", "/gate"}));
    EXPECT_EQ(voice.fFreqPath, (Paths{"/a/freq", "/x/freq"}));
    EXPECT_EQ(voice.fGainPath, (Paths{"/gain"}));
}

TEST(DspVoiceTest, PathsShorterThanTheSuffixAreNeverListed)
{
    RawPathVoice voice;
    // "gate" has 4 characters and the suffix "/gate" 5, so an unchecked length subtraction would
    // wrap around.
    for (const char* path : {"", "/", "e", "ate", "gate", "/gat", "/gate"}) voice.addRawPath(path);
    Paths gate, freq, gain;
    // Called explicitly because the paths were added after the constructor had run.
    voice.extractPaths(gate, freq, gain);
    EXPECT_EQ(gate, (Paths{"/gate"}));
    EXPECT_TRUE(freq.empty());
    EXPECT_TRUE(gain.empty());
}

TEST(DspVoiceTest, OwnsItsDspWhicheverBaseDeletesIt)
{
    // The counter is shared by all instances, so it is zeroed before counting.
    GateGainDsp::live() = 0;
    dsp* asDsp = new dsp_voice(new GateGainDsp());
    EXPECT_EQ(GateGainDsp::live(), 1);
    delete asDsp;
    EXPECT_EQ(GateGainDsp::live(), 0);

    // Deleting through this second base also relies on a virtual destructor; without one the inner
    // DSP could stay alive and the count at 1.
    MapUI* asMap = new dsp_voice(new GateGainDsp());
    delete asMap;
    EXPECT_EQ(GateGainDsp::live(), 0);
}

}  // namespace
