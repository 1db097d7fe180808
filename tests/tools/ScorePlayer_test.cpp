// The score player against the built plug-in, loaded with dlopen as the
// demo host loads it: an event written at frame k must sound exactly as the
// native calls made by hand between two processing calls split at k.
#include "ScorePlayer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

constexpr int kBlock = 64;
constexpr long kFrames = 12 * kBlock;
constexpr int kRate = 48000;

using NativeCall = std::function<void(const PluginLibrary&, OrvikContext*)>;

class ScorePlayerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(fPlugin.open(ORVIK_PLUGIN_PATH, error)) << error;
        // Not silence and not constant, so that any frame out of place shows.
        fInput.resize(kFrames * kChannels);
        for (size_t i = 0; i < fInput.size(); ++i) fInput[i] = static_cast<float>(0.5 + 0.4 * std::sin(0.37 * i));
    }

    OrvikContext* newContext(int voices, float releaseSeconds = 0.0f)
    {
        OrvikContext* context = fPlugin.contextNew(kBlock, voices);
        fPlugin.contextInit(context, kRate);
        fPlugin.setReleaseTime(context, releaseSeconds);
        return context;
    }

    // The score through the reader, the scheduler and the player.
    std::vector<float> playScore(const std::string& text, int voices, float releaseSeconds = 0.0f)
    {
        std::vector<ScoreEvent> score;
        ScoreError error;
        EXPECT_TRUE(ScoreReader::read(text, score, error)) << error.message;
        OrvikContext* context = newContext(voices, releaseSeconds);
        ScorePlayer player(fPlugin, context, kBlock);
        std::vector<TimedEvent> events;
        EXPECT_TRUE(player.schedule(score, kRate, events, error)) << error.message;
        std::vector<float> audio = fInput;
        player.play(events, audio.data(), kFrames);
        fPlugin.destroy(context);
        return audio;
    }

    // Processes frames [from, to) in place in calls of at most a block.
    void processSpan(OrvikContext* context, std::vector<float>& audio, long from, long to)
    {
        for (long frame = from; frame < to; frame += kBlock) {
            float* buffer = &audio[frame * kChannels];
            fPlugin.process(context, buffer, buffer, static_cast<int>(std::min<long>(kBlock, to - frame)), kChannels);
        }
    }

    // The same by hand: `start` before the first frame, `call` between the
    // calls that end and begin at frame k.
    std::vector<float> playByHand(int voices, const NativeCall& start, long k, const NativeCall& call)
    {
        OrvikContext* context = newContext(voices);
        std::vector<float> audio = fInput;
        start(fPlugin, context);
        processSpan(context, audio, 0, k);
        call(fPlugin, context);
        processSpan(context, audio, k, kFrames);
        fPlugin.destroy(context);
        return audio;
    }

    PluginLibrary fPlugin;
    std::vector<float> fInput;
};

// Two notes sounding from the start, so that a change at k is heard.
const char kTwoNotes[] = "0 on 60 100\n0 on 64 100\n";
const NativeCall kTwoNotesByHand = [](const PluginLibrary& p, OrvikContext* c) {
    p.keyOn(c, 0, 60, 100);
    p.keyOn(c, 0, 64, 100);
};

struct Placement {
    const char* event;
    NativeCall call;
};

TEST_F(ScorePlayerTest, EventsTakeEffectAtTheirExactFrame)
{
    const Placement placements[] = {
        {"on 69 100", [](const PluginLibrary& p, OrvikContext* c) { p.keyOn(c, 0, 69, 100); }},
        {"set volume -6",
         [](const PluginLibrary& p, OrvikContext* c) { p.setParameterValue(c, p.getParamIndex(c, "volume"), -6.0f); }},
        {"set /Polyphonic/Voices/Oscillator/volume -30",
         [](const PluginLibrary& p, OrvikContext* c) { p.setParameterValue(c, p.getParamIndex(c, "volume"), -30.0f); }},
        {"allnotesoff hard", [](const PluginLibrary& p, OrvikContext* c) { p.allNotesOff(c, true); }},
        {"set Panic 1",
         [](const PluginLibrary& p, OrvikContext* c) { p.setParameterValue(c, p.getParamIndex(c, "Panic"), 1.0f); }},
    };
    // Inside a block, on either side of a block's edge, and near the end.
    for (long k : {1L, 37L, kBlock - 1L, long{kBlock}, kBlock + 1L, 3L * kBlock + 10L, kFrames - 1L}) {
        for (const Placement& placement : placements) {
            SCOPED_TRACE(std::to_string(k) + "f " + placement.event);
            // Written first though it comes last: the player orders by time.
            const std::string score = std::to_string(k) + "f " + placement.event + "\n" + kTwoNotes;
            const std::vector<float> expected = playByHand(4, kTwoNotesByHand, k, placement.call);
            ASSERT_EQ(playScore(score, 4), expected);
            // And the event is heard: the same render without it differs.
            ASSERT_NE(expected, playByHand(4, kTwoNotesByHand, k, [](const PluginLibrary&, OrvikContext*) {}));
        }
    }
}

TEST_F(ScorePlayerTest, ANoteStartsAtItsFrameInSeconds)
{
    // 0.002 s is frame 96 at 48 kHz, half way through the second block.
    const std::vector<float> audio = playScore("0.002 on 69 100\n", 1);
    const NativeCall nothing = [](const PluginLibrary&, OrvikContext*) {};
    const NativeCall note = [](const PluginLibrary& p, OrvikContext* c) { p.keyOn(c, 0, 69, 100); };
    EXPECT_EQ(audio, playByHand(1, nothing, 96, note));
    for (long f = 0; f < 96 * kChannels; ++f) ASSERT_EQ(audio[f], 0.0f) << "sample " << f << " before the note";
    float loudest = 0.0f;
    for (long f = 96 * kChannels; f < 104 * kChannels; ++f) loudest = std::max(loudest, std::fabs(audio[f]));
    EXPECT_GT(loudest, 0.0f);
}

// A release is not heard at once (the oscillator has no envelope): the
// allocator frees a releasing voice once enough frames of it are silent
// (mydsp_poly::kLevelFrames, over calls as short as the player's). So the
// input pauses for eight blocks after the release; a voice still playing
// sounds again when the input returns, a released one does not.
TEST_F(ScorePlayerTest, ReleasesReachTheVoiceAllocator)
{
    std::fill(fInput.begin() + 2 * kBlock * kChannels, fInput.begin() + 10 * kBlock * kChannels, 0.0f);
    const Placement releases[] = {
        {"off 64", [](const PluginLibrary& p, OrvikContext* c) { p.keyOff(c, 0, 64, 0); }},
        {"on 64 0", [](const PluginLibrary& p, OrvikContext* c) { p.keyOff(c, 0, 64, 0); }},  // MIDI's key-off
        {"cc 123 0", [](const PluginLibrary& p, OrvikContext* c) { p.ctrlChange(c, 0, 123, 0); }},
        {"cc 120 0", [](const PluginLibrary& p, OrvikContext* c) { p.ctrlChange(c, 0, 120, 0); }},
        {"allnotesoff", [](const PluginLibrary& p, OrvikContext* c) { p.allNotesOff(c, false); }},
    };
    const long k = 100;
    for (const Placement& release : releases) {
        SCOPED_TRACE(release.event);
        const std::string score = std::string(kTwoNotes) + std::to_string(k) + "f " + release.event + "\n";
        const std::vector<float> expected = playByHand(2, kTwoNotesByHand, k, release.call);
        EXPECT_EQ(playScore(score, 2), expected);
        EXPECT_NE(expected, playByHand(2, kTwoNotesByHand, k, [](const PluginLibrary&, OrvikContext*) {}));
    }
}

// However densely events cut the player's calls (a controller every 4
// frames), a released note ends where it ends without them: faded out at
// the same frame, or, without a fade, sounding on. A quiet low note, some
// of whose 4-frame spans near a zero crossing are far below the release
// level.
TEST_F(ScorePlayerTest, ReleasesEndAtTheSameFrameHoweverDenseTheEvents)
{
    const std::string plain = "0 set volume -40\n0 on 40 30\n100f off 40\n";
    std::string dense = plain;
    for (long f = 104; f < kFrames; f += 4) dense += std::to_string(f) + "f cc 1 0\n";
    for (const float seconds : {0.005f, 0.0f}) {
        EXPECT_EQ(playScore(dense, 2, seconds), playScore(plain, 2, seconds)) << seconds << " s";
    }
}

TEST_F(ScorePlayerTest, ScheduleNamesThePlaceOfABadParameter)
{
    OrvikContext* context = newContext(8);
    ScorePlayer player(fPlugin, context, kBlock);
    struct Case {
        const char* score;
        int column;
        const char* message;
    } cases[] = {
        {"0 on 60 100\n1 set vol -6\n", 7,
         "unknown parameter 'vol'; the plug-in has /Polyphonic/Voices/Panic (Panic), "
         "/Polyphonic/Voices/Oscillator/freq (freq), /Polyphonic/Voices/Oscillator/volume (volume)"},
        {"0 on 60 100\n1 set volume 6\n", 14, "volume takes values from -96 to 0, not 6"},
        {"0 on 60 100\n1   set freq 10\n", 14, "freq takes values from 20 to 24000, not 10"},
    };
    for (const Case& bad : cases) {
        SCOPED_TRACE(bad.score);
        std::vector<ScoreEvent> score;
        ScoreError error;
        ASSERT_TRUE(ScoreReader::read(bad.score, score, error));
        std::vector<TimedEvent> events;
        ASSERT_FALSE(player.schedule(score, kRate, events, error));
        EXPECT_EQ(error.line, 2);
        EXPECT_EQ(error.column, bad.column);
        EXPECT_EQ(error.message, bad.message);
    }
    fPlugin.destroy(context);
}

TEST_F(ScorePlayerTest, ListsTheParametersOfTheVoiceCount)
{
    OrvikContext* one = newContext(1);
    const std::vector<ParameterInfo> single = listParameters(fPlugin, one);
    ASSERT_EQ(single.size(), 2u);
    EXPECT_EQ(single[1].path, "/Oscillator/volume");
    EXPECT_EQ(single[1].label, "volume");
    EXPECT_EQ(single[1].min, -96.0f);
    EXPECT_EQ(single[1].max, 0.0f);
    EXPECT_EQ(single[1].init, -24.0f);
    fPlugin.destroy(one);
    OrvikContext* many = newContext(3);
    const std::vector<ParameterInfo> group = listParameters(fPlugin, many);
    ASSERT_EQ(group.size(), 3u);
    EXPECT_EQ(group[0].label, "Panic");
    EXPECT_EQ(group[2].index, 2);
    fPlugin.destroy(many);
}

}  // namespace
