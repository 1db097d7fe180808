// Plays the engine's role for libAudioPluginOrvik: loads it at run time
// (dlopen, or LoadLibrary on Windows), reads its definitions, and drives
// "Orvik Osc" and "Orvik Synth" through them as the Audio Mixer does, on
// every channel layout a mixer group has and block lengths up to 8192.
// "Orvik Synth" is compared, bit for bit, with a native context of the
// other library's C interface split by hand at the same frames, and
// "Orvik Osc" with the osc DSP itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

#include "dsp/AudioChannels.h"
#include "dsp/BuzzVoice.h"
#include "dsp/mydsp.h"
#include "gui/APIUI.h"
#include "host/MixerHost.h"
#include "plugin/OrvikContext.h"
#include "plugin/OrvikPlugin.h"
#include "support/CallerEnvironment.h"
#include "support/FloatBits.h"
#include "support/MemoryChecks.h"

using namespace mixer_host;

namespace {

// Set by main before the tests run; library() reads it once, at its first call.
std::string gLibraryPath;

// Totals over the whole run, printed at the end for the record.
struct Figures {
    // Plain integers, so only the test's own thread adds to them. The threaded test counts in
    // atomics and adds its total after joining.
    uint64_t blocks = 0, frames = 0, events = 0;
    uint64_t comparedBlocks = 0, comparedEvents = 0;  // compared bit for bit with a context
    int maxChannels = 0, threads = 1;
} gFigures;

// The first call loads the library and it stays loaded until the program ends, so effects in
// different tests share its queues and instance numbers. If loading failed, each test that comes
// here reports it.
LoadedLibrary& library()
{
    static LoadedLibrary loaded;
    static const bool ok = loaded.load(gLibraryPath);
    EXPECT_TRUE(ok) << "cannot load " << gLibraryPath;
    return loaded;
}

// Returns a reference, so a missing effect needs something to refer to: an empty definition with
// no parameters and null callbacks, after the failure has been recorded.
const Definition& definitionNamed(const char* name)
{
    const Definition* definition = library().find(name);
    if (!definition) {
        ADD_FAILURE() << "no effect named " << name;
        static Definition none{};
        return none;
    }
    return *definition;
}

const Definition& osc()
{
    return definitionNamed("Orvik Osc");
}

const Definition& synth()
{
    return definitionNamed("Orvik Synth");
}

const Definition& buzz()
{
    return definitionNamed("Orvik Buzz");
}

// Marked so that RealtimeSanitizer watches the library's key-on itself. library() must have been
// called before, because its first call loads the library, which is no work for a nonblocking
// function.
bool keyOnNonblocking(int instance, uint64_t tick, int pitch, int velocity) HOST_NONBLOCKING
{
    return library().notes.keyOn(instance, tick, pitch, velocity);
}

// A deterministic test signal: different in every channel and frame.
float signalAt(uint64_t frame, int channel)
{
    // The remainder keeps the frame small enough for a float to hold exactly at any tick. Channels
    // differ in frequency and in offset, 0, 0.125 or 0.25, so swapped channels would be noticed;
    // values stay within -0.5 and 0.75.
    return 0.5f * std::sin(0.01f * static_cast<float>(frame % 100000) * static_cast<float>(channel + 1)) +
           0.125f * static_cast<float>(channel % 3);
}

// Frame n of channel c lies at n * channels + c: with 6 channels, frame 2 of channel 3 is sample
// 15. Given the tick as firstFrame, the signal runs on from block to block.
std::vector<float> interleavedSignal(uint64_t firstFrame, int frames, int channels)
{
    std::vector<float> buffer(static_cast<size_t>(frames) * static_cast<size_t>(channels));
    for (int n = 0; n < frames; ++n) {
        for (int c = 0; c < channels; ++c) buffer[static_cast<size_t>(n) * channels + c] = signalAt(firstFrame + n, c);
    }
    return buffer;
}

// Small deterministic generator, the same on every platform.
struct Random {
    uint32_t state;
    uint32_t next()
    {
        // A linear congruential step modulo 2^32; unsigned overflow wraps by definition, which
        // makes the sequence the same everywhere.
        state = state * 1664525u + 1013904223u;
        // Drops the low 8 bits, which repeat after short periods in such a generator.
        return state >> 8;
    }
    // Gives 0 to limit - 1; limit must be positive, since 0 would divide by zero.
    int below(int limit) { return static_cast<int>(next() % static_cast<uint32_t>(limit)); }
};

// ---- definitions and sizes -------------------------------------------------

TEST(MixerHostTest, DefinitionsHaveTheEnginesSizesAndFields)
{
    // Asserted, because the lines below index the first three definitions.
    ASSERT_EQ(library().definitions.size(), 3u);
    EXPECT_STREQ(library().definitions[0]->name, "Orvik Osc");
    EXPECT_STREQ(library().definitions[1]->name, "Orvik Synth");
    EXPECT_STREQ(library().definitions[2]->name, "Orvik Buzz");
    for (const Definition* definition : library().definitions) {
        SCOPED_TRACE(definition->name);
        EXPECT_EQ(definition->structsize, kDefinitionSize);
        EXPECT_EQ(definition->paramstructsize, kParameterSize);
        // The same interface version that this host writes into a state's hostapiversion.
        EXPECT_EQ(definition->apiversion, 0x010402u);
        EXPECT_EQ(definition->channels, 0u);
        EXPECT_EQ(definition->flags, 0u);
        // The name has to end within its own 32 bytes, or code that prints it as a C string would
        // run into the next field.
        EXPECT_NE(std::memchr(definition->name, '\0', sizeof definition->name), nullptr);
        EXPECT_TRUE(definition->create && definition->release && definition->process);
        EXPECT_TRUE(definition->setfloatparameter && definition->getfloatparameter);
        for (uint32_t i = 0; i < definition->numparameters; ++i) {
            const ParameterDefinition& p = definition->paramdefs[i];
            SCOPED_TRACE(p.name);
            EXPECT_NE(std::memchr(p.name, '\0', sizeof p.name), nullptr);
            EXPECT_NE(std::memchr(p.unit, '\0', sizeof p.unit), nullptr);
            // Written so that a NaN in any of the three fails too, since comparisons with NaN are
            // false.
            EXPECT_TRUE(p.min <= p.defaultval && p.defaultval <= p.max);
            EXPECT_NE(p.description, nullptr);
        }
    }
    std::printf("sizes: definition %u, parameter %u, state %u (older host %u)\n", kDefinitionSize, kParameterSize,
                static_cast<unsigned>(kStateSize), kOlderStateSize);
}

// One row of the table below: the effect and parameter to look up, then what the definition has to
// say about it.
struct ExpectedParameter {
    const char* effect;
    const char* name;
    const char* unit;
    float min, max, defaultval, displayexponent;
};

TEST(MixerHostTest, ParametersHaveTheirNamesUnitsAndRanges)
{
    const ExpectedParameter expected[] = {
        {"Orvik Osc", "freq", "Hz", 20.0f, 24000.0f, 1000.0f, 3.0f},
        {"Orvik Osc", "volume", "dB", -96.0f, 0.0f, -24.0f, 1.0f},
        {"Orvik Synth", "Instance", "", 0.0f, 63.0f, 0.0f, 1.0f},
        {"Orvik Synth", "volume", "dB", -96.0f, 0.0f, -24.0f, 1.0f},
        {"Orvik Synth", "Tone", "", 0.0f, 1.0f, 1.0f, 1.0f},
        {"Orvik Synth", "Panic", "", 0.0f, 1.0f, 0.0f, 1.0f},
        {"Orvik Synth", "Release", "s", 0.0f, 10.0f, 0.05f, 3.0f},
        {"Orvik Synth", "Velocity", "", 0.0f, 1.0f, 1.0f, 1.0f},
        {"Orvik Synth", "Sustain", "", 0.0f, 1.0f, 1.0f, 1.0f},
        {"Orvik Synth", "Bend Range", "st", 0.0f, 96.0f, 2.0f, 3.0f},
        // The buzz DSP's own, from its description, between Instance and
        // Panic; then the pedal and the wheel as on Orvik Synth.
        {"Orvik Buzz", "Instance", "", 0.0f, 63.0f, 0.0f, 1.0f},
        {"Orvik Buzz", "wave", "", 0.0f, 1.0f, 0.3f, 1.0f},
        {"Orvik Buzz", "cutoff", "Hz", 20.0f, 20000.0f, 1200.0f, 1.0f},
        {"Orvik Buzz", "resonance", "", 0.0f, 1.0f, 0.4f, 1.0f},
        {"Orvik Buzz", "keytrack", "", 0.0f, 1.0f, 0.5f, 1.0f},
        {"Orvik Buzz", "attack", "s", 0.001f, 10.0f, 0.005f, 1.0f},
        {"Orvik Buzz", "decay", "s", 0.001f, 10.0f, 0.4f, 1.0f},
        {"Orvik Buzz", "sustain", "", 0.0f, 1.0f, 0.6f, 1.0f},
        {"Orvik Buzz", "release", "s", 0.001f, 10.0f, 0.3f, 1.0f},
        {"Orvik Buzz", "volume", "dB", -96.0f, 0.0f, -12.0f, 1.0f},
        {"Orvik Buzz", "Panic", "", 0.0f, 1.0f, 0.0f, 1.0f},
        {"Orvik Buzz", "Sustain", "", 0.0f, 1.0f, 1.0f, 1.0f},
        {"Orvik Buzz", "Bend Range", "st", 0.0f, 96.0f, 2.0f, 3.0f},
    };
    EXPECT_EQ(osc().numparameters, 2u);
    EXPECT_EQ(synth().numparameters, 8u);
    // Instance, the nine parameters of the DSP, Panic, Sustain and Bend Range make 13, which puts
    // Panic at index 10.
    EXPECT_EQ(buzz().numparameters, 13u);
    EXPECT_EQ(indexOf(buzz(), "Panic"), 10);
    // These three are set by the notes for each voice, so a mixer user must not find them among
    // the parameters.
    for (const char* driven : {"freq", "gain", "gate"}) EXPECT_LT(indexOf(buzz(), driven), 0) << driven;
    for (const ExpectedParameter& e : expected) {
        SCOPED_TRACE(std::string(e.effect) + " " + e.name);
        const Definition& definition = definitionNamed(e.effect);
        const int index = indexOf(definition, e.name);
        // Asserted, since -1 would read in front of the parameter array.
        ASSERT_GE(index, 0);
        const ParameterDefinition& p = definition.paramdefs[index];
        EXPECT_STREQ(p.unit, e.unit);
        EXPECT_EQ(p.min, e.min);
        EXPECT_EQ(p.max, e.max);
        EXPECT_EQ(p.defaultval, e.defaultval);
        EXPECT_EQ(p.displayexponent, e.displayexponent);
        // A new effect for each row, read before any block is processed, so the value can come
        // only from create.
        Effect effect(definition, 48000, 512);
        EXPECT_EQ(effect.get(index), e.defaultval) << "a new instance starts at the default";
    }
}

TEST(MixerHostTest, ParameterCallsGuardTheirArguments)
{
    for (const Definition* definition : library().definitions) {
        SCOPED_TRACE(definition->name);
        Effect effect(*definition, 48000, 256);
        const int count = static_cast<int>(definition->numparameters);
        // Just below the range, just above it and far above it; each has to be answered with 1,
        // the callback's sign of failure.
        for (int index : {-1, count, 1 << 30}) {
            EXPECT_EQ(effect.set(index, 0.5f), 1);
            float value = 0;
            EXPECT_EQ(definition->getfloatparameter(&effect.state(), index, &value, nullptr), 1);
        }
        // Filled with letters and no terminator, so that each byte the callback writes can be told
        // from those it leaves.
        char text[4] = {'x', 'y', 'z', 'w'};
        // The value pointer may be null when a host wants just the text, which comes back empty.
        EXPECT_EQ(definition->getfloatparameter(&effect.state(), 0, nullptr, text), 0);
        EXPECT_EQ(text[0], '\0');
        EXPECT_EQ(text[1], 'y') << "only the terminator is written";
        EXPECT_EQ(definition->getfloatparameter(&effect.state(), 0, nullptr, nullptr), 0);
        // Held to the range; a NaN leaves the value as it was.
        for (int i = 0; i < count; ++i) {
            const ParameterDefinition& p = definition->paramdefs[i];
            EXPECT_EQ(effect.set(i, p.max + 1000.0f), 0);
            EXPECT_EQ(effect.get(i), p.max);
            // The call reports success but must not change anything; the value still has to be the
            // maximum that the set before it left.
            EXPECT_EQ(effect.set(i, std::nanf("")), 0);
            EXPECT_EQ(effect.get(i), p.max);
            effect.set(i, -INFINITY);
            EXPECT_EQ(effect.get(i), p.min);
        }
        // Reset and setposition are optional in a definition, so they are called only where the
        // library gives them.
        if (definition->reset) {
            EXPECT_EQ(definition->reset(&effect.state()), 0);
        }
        if (definition->setposition) {
            EXPECT_EQ(definition->setposition(&effect.state(), 0), 0);
        }
    }
}

TEST(MixerHostTest, InstanceIsRoundedToTheNearestNumber)
{
    Effect effect(synth(), 48000, 256);
    const int instance = indexOf(synth(), "Instance");
    // Pairs of the value set and the value read: 2.4 goes down to 2, a half goes up to 3, 62.6
    // gives 63, and -3 and 99 are held to the ends of the range, 0 and 63.
    const float cases[][2] = {{2.4f, 2.0f}, {2.5f, 3.0f}, {62.6f, 63.0f}, {-3.0f, 0.0f}, {99.0f, 63.0f}};
    for (const auto& c : cases) {
        effect.set(instance, c[0]);
        EXPECT_EQ(effect.get(instance), c[1]) << "set " << c[0];
    }
}

// ---- "Orvik Synth" against a native context ---------------------------------

enum class Kind { kOn, kOff, kCtrl, kAllOff, kAllOffHard, kBend };

// What `first` and `second` hold depends on the kind: pitch and velocity for a key-on, controller
// and value for a controller, the wheel's position alone for a bend. Unused ones are 0.
struct Note {
    uint64_t tick;
    Kind kind;
    int first, second;
};

// Returns what the library answers: true if the event was accepted. Callers give a note to the
// reference only then, so both sides know the same events.
bool sendNote(int instance, const Note& note)
{
    const NoteFunctions& f = library().notes;
    switch (note.kind) {
        case Kind::kOn: return f.keyOn(instance, note.tick, note.first, note.second);
        case Kind::kOff: return f.keyOff(instance, note.tick, note.first);
        case Kind::kCtrl: return f.ctrlChange(instance, note.tick, note.first, note.second);
        case Kind::kAllOff: return f.allNotesOff(instance, note.tick, false);
        case Kind::kAllOffHard: return f.allNotesOff(instance, note.tick, true);
        case Kind::kBend: return f.pitchBend(instance, note.tick, note.first);
    }
    // Reached only with a value that is none of the enumerators.
    return false;
}

// A context of the plug-in's own interface with the same voices, driven by
// hand: each host block split at every event's frame and after `block`
// frames, events applied in tick order and, for equal ticks, in the order
// they were sent. It starts with the effect's defaults for "Release",
// "Velocity", "Sustain" and "Bend Range", which a context has to be given.
class NativeSynth {
public:
    // The osc DSP as "Orvik Synth" plays it (release 0.05 s, velocity gain
    // on), or the buzz DSP as "Orvik Buzz" does (the allocator's release and
    // velocity gain off: its own gate and gain end the notes and follow the
    // velocity); both with the pedal on and the wheel's range 2 semitones.
    NativeSynth(int block, int sampleRate, bool buzz = false)
        : fContext(buzz ? new OrvikContext(block, 16, std::make_unique<BuzzVoice>()) : Orvik_contextNew(block, 16)),
          fBlock(block)
    {
        Orvik_contextInit(fContext, sampleRate);
        Orvik_setMessagesEnabled(fContext, false);
        Orvik_setSustainPedal(fContext, true);
        Orvik_setPitchBendRange(fContext, 2.0f);
        if (buzz) return;
        Orvik_setReleaseTime(fContext, 0.05f);
        Orvik_setVelocityGain(fContext, true);
    }
    // Owns the context however it was made, with new or with Orvik_contextNew; copying is deleted
    // so that it is not freed twice.
    ~NativeSynth() { Orvik_delete(fContext); }
    NativeSynth(const NativeSynth&) = delete;
    NativeSynth& operator=(const NativeSynth&) = delete;

    void accept(const Note& note)
    {
        // Finds the first note with a later tick, so a note goes behind those of its own tick: 20
        // put into 10, 20, 20, 30 lands just before 30. That keeps the order of sending for equal
        // ticks.
        auto at = std::upper_bound(fPending.begin(), fPending.end(), note.tick,
                                   [](uint64_t tick, const Note& n) { return tick < n.tick; });
        fPending.insert(at, note);
    }
    void set(const char* name, float value)
    {
        // A misspelt name would go unnoticed here: the lookup gives -1, and a write to index -1 is
        // ignored.
        Orvik_setParameterValue(fContext, Orvik_getParamIndex(fContext, name), value);
    }
    void setReleaseTime(float seconds) { Orvik_setReleaseTime(fContext, seconds); }
    void setVelocityGain(bool enabled) { Orvik_setVelocityGain(fContext, enabled); }
    void setSustainPedal(bool enabled) { Orvik_setSustainPedal(fContext, enabled); }
    void setPitchBendRange(float semitones) { Orvik_setPitchBendRange(fContext, semitones); }

    // `stereoIn` holds `frames` stereo frames; the voices' frames come out
    // in `stereoOut`.
    void process(uint64_t tick, int frames, std::vector<float>& stereoIn, std::vector<float>& stereoOut)
    {
        stereoOut.assign(static_cast<size_t>(frames) * 2, 0.0f);
        int frame = 0;
        // Each turn applies what is due and then renders up to the next event, the block size or
        // the end. At tick 1000 with 600 frames, a block of 256 and an event at 1300, the spans
        // are 0 to 256, 256 to 300, 300 to 556 and 556 to 600: after an event, a full block is
        // counted from there.
        while (frame < frames) {
            // Takes events at or before the current frame, so a late one, such as one that fell
            // into a bypass gap, is applied at the first frame of the next block.
            while (!fPending.empty() && fPending.front().tick <= tick + static_cast<uint64_t>(frame)) {
                apply(fPending.front());
                // Erased only after apply, which reads the note by reference.
                fPending.erase(fPending.begin());
            }
            int end = std::min(frames, frame + fBlock);
            // Strictly before the end: an event exactly on it waits for the next turn or the next
            // call. What is left in front lies after the current frame, so `end` is greater than
            // `frame` and the loop moves on.
            if (!fPending.empty() && fPending.front().tick < tick + static_cast<uint64_t>(end)) {
                end = static_cast<int>(fPending.front().tick - tick);
            }
            // The buffers are interleaved stereo, so frame f starts at float 2 * f.
            Orvik_process(fContext, stereoIn.data() + 2 * frame, stereoOut.data() + 2 * frame, end - frame, 2);
            frame = end;
        }
    }

private:
    void apply(const Note& note)
    {
        switch (note.kind) {
            case Kind::kOn:
                // A key-on with velocity 0 is a key-off in MIDI, and the effect has to take it as
                // one, so the reference is given a key-off directly.
                if (note.second == 0) {
                    Orvik_keyOff(fContext, 0, note.first, 0);
                } else {
                    Orvik_keyOn(fContext, 0, note.first, note.second);
                }
                break;
            case Kind::kOff: Orvik_keyOff(fContext, 0, note.first, 0); break;
            case Kind::kCtrl: Orvik_ctrlChange(fContext, 0, note.first, note.second); break;
            case Kind::kAllOff: Orvik_allNotesOff(fContext, false); break;
            case Kind::kAllOffHard: Orvik_allNotesOff(fContext, true); break;
            case Kind::kBend: Orvik_pitchWheel(fContext, 0, note.first); break;
        }
    }

    OrvikContext* fContext;
    // The most frames handed to the context in one call.
    int fBlock;
    // Sorted by tick at all times; process looks at the front alone.
    std::vector<Note> fPending;
};

// A parameter written before the host block `call`, to the effect and, as
// its meaning for a context, to the reference.
struct Setting {
    // Counted from 0 over all the blocks of a case, not over one pass through its lengths.
    int call;
    const char* name;
    float value;
};

void applySetting(const Setting& setting, const Definition& definition, Effect& effect, NativeSynth& native)
{
    // The effect knows all of these as parameters. A context has no parameter for the four names
    // below, so for it they turn into calls; any other name is a parameter of the DSP on both
    // sides.
    effect.set(indexOf(definition, setting.name), setting.value);
    if (std::strcmp(setting.name, "Release") == 0) {
        native.setReleaseTime(setting.value);
    } else if (std::strcmp(setting.name, "Velocity") == 0) {
        // A switch made of a float: 0.5 is on, 0.49 is off.
        native.setVelocityGain(setting.value >= 0.5f);
    } else if (std::strcmp(setting.name, "Sustain") == 0) {
        native.setSustainPedal(setting.value >= 0.5f);
    } else if (std::strcmp(setting.name, "Bend Range") == 0) {
        native.setPitchBendRange(setting.value);
    } else {
        native.set(setting.name, setting.value);
    }
}

// One configuration of the comparison. `tone` false feeds the host's input to the voices and
// passes channels from the third on through; `inPlace` gives the effect one buffer as input and
// output.
struct SynthCase {
    const char* label;
    int channels;
    uint32_t dspBufferSize;  // 0: the host gives none (older host)
    std::vector<int> lengths;
    bool tone;
    bool inPlace;
    std::vector<Setting> settings = {};  // none: "Release" and "Velocity" at their defaults
    bool buzz = false;                   // "Orvik Buzz" against a context of the buzz DSP
};

// Notes for the block at `tick` of `length` frames, around the edges where
// splitting goes wrong: on the block's first frame, just before it, on its
// last frame, just after it, and on and beside every multiple of the
// effect's block inside it; sent in a shuffled order, with pairs on one tick.
std::vector<Note> notesAround(uint64_t tick, int length, int block, Random& random)
{
    // The tick must be at least 1, as tick - 1 is unsigned and would wrap. The caller sends no
    // notes before its first block, after which the clock has moved.
    std::vector<uint64_t> ticks = {tick, tick - 1, tick + length - 1, tick + length, tick + length + 1};
    // For a block of 256 and a length of 513 this adds the frames 255, 256, 257, 511, 512 and 513.
    for (int b = block; b < length; b += block) {
        ticks.push_back(tick + b - 1);
        ticks.push_back(tick + b);
        ticks.push_back(tick + b + 1);
    }
    ticks.push_back(tick + static_cast<uint64_t>(random.below(length)));
    std::vector<Note> notes;
    for (uint64_t t : ticks) {
        const int pitch = 40 + random.below(50);
        // Seven of the ten numbers pick a special case and the other three a plain key-on, so
        // there are usually notes sounding for the other events to act on.
        switch (random.below(10)) {
            case 0:
                notes.push_back({t, Kind::kOn, pitch, 90});
                notes.push_back({t, Kind::kOff, pitch, 0});  // same tick: call order decides, and it is released
                break;
            case 1: notes.push_back({t, Kind::kOff, 40 + random.below(50), 0}); break;
            // In MIDI, controller 123 means all notes off and 7 is the channel volume.
            case 2: notes.push_back({t, Kind::kCtrl, random.below(2) ? 123 : 7, 64}); break;
            // The hard form comes once in four, so that most of these leave voices fading rather
            // than cut.
            case 3: notes.push_back({t, random.below(4) ? Kind::kAllOff : Kind::kAllOffHard, 0, 0}); break;
            case 4:
                notes.push_back({t, Kind::kOn, pitch, 0});  // velocity 0: a key-off
                break;
            // For the pedal, MIDI takes values from 64 up as down: 127 presses it, 0 to 63 lift
            // it.
            case 5: notes.push_back({t, Kind::kCtrl, 64, random.below(2) ? 127 : random.below(64)}); break;
            // The wheel's position has 14 bits, 0 to 16383, with 8192 in the middle.
            case 6: notes.push_back({t, Kind::kBend, random.below(16384), 0}); break;
            default: notes.push_back({t, Kind::kOn, pitch, 1 + random.below(127)}); break;
        }
    }
    // Shuffled by hand with the test's own generator: what std::shuffle makes of the same numbers
    // differs between standard libraries, and a failure should repeat on each platform.
    for (size_t i = notes.size(); i > 1; --i)
        std::swap(notes[i - 1], notes[static_cast<size_t>(random.below(static_cast<int>(i)))]);
    return notes;
}

// The first two channels must be the voices' stereo output. Any further one must be a copy of the
// input, or silence if the effect plays tones or the input has no such channel.
void expectSameBits(const std::vector<float>& out, int channels, const std::vector<float>& stereo,
                    const std::vector<float>& in, int inChannels, bool tone, int frames, const char* where)
{
    int mismatches = 0;
    // Stops at the end of a frame once five samples were wrong, so that one early slip does not
    // print thousands of lines.
    for (int n = 0; n < frames && mismatches < 5; ++n) {
        for (int c = 0; c < channels; ++c) {
            const float got = out[static_cast<size_t>(n) * channels + c];
            float want;
            if (c < 2) {
                want = stereo[2 * static_cast<size_t>(n) + c];
            } else {
                // `in` is not read when `tone` is set, so callers may then pass any vector for it.
                want = tone || c >= inChannels ? 0.0f : in[static_cast<size_t>(n) * inChannels + c];
            }
            // Compares the bits rather than the values: 0 and -0 count as different, and a NaN
            // matches the same NaN.
            if (bitsOf(got) != bitsOf(want)) {
                ADD_FAILURE() << where << ": frame " << n << " channel " << c << ": " << got << " instead of " << want;
                ++mismatches;
            }
        }
    }
}

// GoogleTest finds this by overload and prints the label in place of the struct's bytes.
void PrintTo(const SynthCase& c, std::ostream* os)
{
    *os << c.label;
}

class SynthAgainstContext : public ::testing::TestWithParam<SynthCase> {};

// Feeds the same notes, settings and input to the effect and to the reference, block after block,
// and compares the output of each. State carries over from one block to the next, so an error in
// splitting keeps showing later.
TEST_P(SynthAgainstContext, SameBitsAtTheSameFrames)
{
    const SynthCase& c = GetParam();
    const int sampleRate = 48000;
    const uint32_t structSize = c.dspBufferSize ? kStateSize : kOlderStateSize;
    // The block the effect is expected to use, which the reference needs as well: the host's size
    // up to 4096, so 100000 gives 4096, and 1024 when the host gives none.
    const int block = c.dspBufferSize ? static_cast<int>(std::min<uint32_t>(c.dspBufferSize, 4096)) : 1024;
    const int instance = 7;
    const Definition& definition = c.buzz ? buzz() : synth();
    Effect effect(definition, sampleRate, c.dspBufferSize, structSize);
    ASSERT_TRUE(effect.created());
    effect.set(indexOf(definition, "Instance"), static_cast<float>(instance));
    // Orvik Buzz has no Tone parameter; its cases set `tone`, which is how its output is expected.
    if (!c.buzz) effect.set(indexOf(definition, "Tone"), c.tone ? 1.0f : 0.0f);
    NativeSynth native(block, sampleRate, c.buzz);
    // Seeded from the case alone, so a case gets the same notes in each run: 2 channels and a
    // block of 256 give 16094.
    Random random{static_cast<uint32_t>(c.channels * 7919 + block)};

    std::vector<float> out, stereoIn, stereoOut;
    // The lengths three times over, each time with other notes.
    std::vector<int> lengths;
    for (int round = 0; round < 3; ++round) lengths.insert(lengths.end(), c.lengths.begin(), c.lengths.end());
    int call = 0;
    for (int length : lengths) {
        // Every third block follows a gap, as after a bypass.
        const uint64_t gap = call % 3 == 2 ? static_cast<uint64_t>(random.below(3000)) : 0;
        // Where the clock will stand when the effect is called, since Effect::process adds the gap
        // first. The notes and the reference are placed by this tick.
        const uint64_t tick = effect.tick() + gap;
        if (call > 0) {  // the first block's notes go in with the first note-free block below
            // Well within the queue's capacity: a full queue keeps its
            // all-notes-offs aside as one, which the context fed by hand does
            // not model (AllNotesOffGetsThroughAFullQueue does).
            std::vector<Note> notes = notesAround(tick, length, block, random);
            // For a block of 1 and a length of 513 there are more than 1500 notes, hence the cut.
            notes.resize(std::min<size_t>(notes.size(), 400));
            for (const Note& note : notes) {
                // A refused event is kept from the reference too.
                if (sendNote(instance, note)) {
                    native.accept(note);
                    ++gFigures.events;
                    ++gFigures.comparedEvents;
                }
            }
        }
        // Changes the volume once voices may sound, to a value other than the default of -24.
        if (call == 1) {
            const float volume = -6.0f;
            effect.set(indexOf(definition, "volume"), volume);
            native.set("volume", volume);
        }
        for (const Setting& setting : c.settings) {
            if (setting.call == call) applySetting(setting, definition, effect, native);
        }
        std::vector<float> in = interleavedSignal(tick, length, c.channels);
        // A constant 1 is the voices' input in tone mode; in ring mode it is replaced below by the
        // first two host channels, with 0 for the missing second one of a mono group.
        stereoIn.assign(static_cast<size_t>(length) * 2, 1.0f);
        if (!c.tone) {
            for (int n = 0; n < length; ++n) {
                stereoIn[2 * static_cast<size_t>(n)] = in[static_cast<size_t>(n) * c.channels];
                stereoIn[2 * static_cast<size_t>(n) + 1] =
                    c.channels > 1 ? in[static_cast<size_t>(n) * c.channels + 1] : 0.0f;
            }
        }
        // Kept for the comparison, because processing in place overwrites the input.
        const std::vector<float> original = in;
        if (c.inPlace) {
            ASSERT_EQ(effect.process(in.data(), in.data(), static_cast<unsigned>(length), c.channels, c.channels, gap),
                      0);
            out = in;
        } else {
            // Filled with -1 so that a sample the effect leaves unwritten does not pass for
            // silence.
            out.assign(in.size(), -1.0f);
            ASSERT_EQ(effect.process(in.data(), out.data(), static_cast<unsigned>(length), c.channels, c.channels, gap),
                      0);
        }
        native.process(tick, length, stereoIn, stereoOut);
        const std::string where =
            std::string(c.label) + " block " + std::to_string(call) + " of " + std::to_string(length);
        expectSameBits(out, c.channels, stereoOut, original, c.channels, c.tone, length, where.c_str());
        ++gFigures.blocks;
        ++gFigures.comparedBlocks;
        gFigures.frames += static_cast<uint64_t>(length);
        gFigures.maxChannels = std::max(gFigures.maxChannels, c.channels);
        ++call;
    }
}

// Lengths one below, at and one above 256 and 512, with single frames between them. Run three
// times, the 12 lengths make 36 calls.
const std::vector<int> kShortBlocks = {1, 2, 3, 255, 256, 257, 100, 511, 512, 513, 1, 64};
// The same around 1024, and lengths of several effect blocks. The 10 lengths make 30 calls, so a
// setting for call 30 or later would never be applied.
const std::vector<int> kLongBlocks = {1024, 1023, 1025, 2048, 4096, 8192, 1, 3000, 1024, 777};

INSTANTIATE_TEST_SUITE_P(
    MixerHostTest, SynthAgainstContext,
    ::testing::Values(
        SynthCase{"mono", 1, 256, kShortBlocks, true, false}, SynthCase{"stereo", 2, 256, kShortBlocks, true, false},
        SynthCase{"stereo in place", 2, 1024, kLongBlocks, true, true},
        SynthCase{"5.1", 6, 1024, kLongBlocks, true, false}, SynthCase{"7.1", 8, 512, kLongBlocks, true, true},
        SynthCase{"mono ring", 1, 1024, kLongBlocks, false, false},
        SynthCase{"stereo ring", 2, 256, kShortBlocks, false, true},
        SynthCase{"7.1 ring", 8, 1024, kLongBlocks, false, false},
        SynthCase{"older host", 2, 0, kLongBlocks, true, false},
        SynthCase{
            "buzz stereo", 2, 256, kShortBlocks, true, false, {{1, "cutoff", 3000.0f}, {4, "release", 0.02f}}, true},
        SynthCase{
            "buzz 7.1 in place", 8, 1024, kLongBlocks, true, true, {{2, "wave", 1.0f}, {5, "attack", 0.0f}}, true},
        SynthCase{"block of 1", 2, 1, kShortBlocks, true, false},
        SynthCase{"block above the largest", 6, 100000, kLongBlocks, true, false},
        SynthCase{
            "Release 0, Velocity 0", 2, 256, kShortBlocks, true, false, {{0, "Release", 0.0f}, {0, "Velocity", 0.0f}}},
        SynthCase{"ring, Release 0, Velocity 0",
                  2,
                  1024,
                  kLongBlocks,
                  false,
                  true,
                  {{0, "Release", 0.0f}, {0, "Velocity", 0.0f}}},
        // While voices fade: each keeps its own fade, new releases take
        // the new time, 0 stops fading the later ones.
        SynthCase{"Release changed mid-stream",
                  2,
                  256,
                  kShortBlocks,
                  false,
                  false,
                  {{0, "Release", 0.01f},
                   {3, "Release", 0.5f},
                   {7, "Release", 0.0f},
                   {12, "Release", 10.0f},
                   {20, "Release", 0.002f}}},
        SynthCase{"Velocity at its threshold and switched",
                  8,
                  512,
                  kLongBlocks,
                  true,
                  false,
                  {{0, "Velocity", 0.5f}, {4, "Velocity", 0.49f}, {9, "Velocity", 1.0f}, {15, "Velocity", 0.0f}}},
        // The pedal switched off while it holds notes (which releases
        // them) and on again; the wheel's range changed while notes bend,
        // and taken to 0 and to the widest.
        SynthCase{"Sustain and Bend Range switched",
                  2,
                  256,
                  kShortBlocks,
                  true,
                  false,
                  {{2, "Sustain", 0.0f},
                   {5, "Sustain", 0.5f},
                   {3, "Bend Range", 12.0f},
                   {8, "Bend Range", 0.0f},
                   {11, "Bend Range", 96.0f},
                   {14, "Sustain", 0.49f},
                   {20, "Bend Range", 0.5f}}},
        SynthCase{"ring, Sustain 0, Bend Range 0",
                  2,
                  1024,
                  kLongBlocks,
                  false,
                  true,
                  {{0, "Sustain", 0.0f}, {0, "Bend Range", 0.0f}}}),
    [](const ::testing::TestParamInfo<SynthCase>& parameter) {
        std::string name = parameter.param.label;
        for (char& ch : name) {
            // GoogleTest takes only letters, digits and underscores in a name, so "5.1" becomes
            // "5_1". Labels must still differ after that. The cast is needed because isalnum is
            // undefined for negative values.
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        }
        return name;
    });

// What "Release" and "Velocity" do to a note released within a block, as
// heard and not only as the reference gives it: a loud (127) and a soft
// (64) note, each on an effect of its own, struck and released at frames
// inside the effect's block.
struct EndingCase {
    const char* label;
    float release, velocity;  // written to the effects; NAN: left at the default
    float seconds;            // the release time that means, for the reference
    bool followsVelocity;
};

void PrintTo(const EndingCase& c, std::ostream* os)
{
    *os << c.label;
}

class NoteEndings : public ::testing::TestWithParam<EndingCase> {};

// The bounds count samples, not frames: in stereo, frame f starts at 2 * f. `last` is not
// included.
float peakOf(const std::vector<float>& buffer, size_t first, size_t last)
{
    float peak = 0.0f;
    for (size_t i = first; i < last; ++i) peak = std::max(peak, std::fabs(buffer[i]));
    return peak;
}

TEST_P(NoteEndings, AReleasedNoteFadesAsItsParametersSay)
{
    const EndingCase& c = GetParam();
    const int rate = 48000, block = 1024, keyOn = 100, keyOff = 400;
    const int velocities[] = {127, 64};
    // For the default of 0.05 s this is about 2400 frames, so with the slack some 5870 are wanted
    // and the loop below renders six blocks.
    const int fadeFrames = static_cast<int>(c.seconds * static_cast<float>(rate));
    // Long enough for the fade, one block of slack and one block after it.
    const int frames = keyOff + fadeFrames + 3 * block;
    std::vector<float> heard[2];
    for (int e = 0; e < 2; ++e) {
        const int instance = 40 + e;
        Effect effect(synth(), rate, block);
        effect.set(indexOf(synth(), "Instance"), static_cast<float>(instance));
        NativeSynth native(block, rate);
        // At NAN the effect keeps what create gave it, while the reference is told the expected
        // meaning outright; the first case thus checks the defaults themselves.
        if (!std::isnan(c.release)) effect.set(indexOf(synth(), "Release"), c.release);
        if (!std::isnan(c.velocity)) effect.set(indexOf(synth(), "Velocity"), c.velocity);
        native.setReleaseTime(c.seconds);
        native.setVelocityGain(c.followsVelocity);
        std::vector<float> silence(2 * block, 0.0f), out(2 * block), stereoIn(2 * block, 1.0f), stereoOut;
        effect.process(nullptr, silence.data(), block, 0, 2);  // takes the Instance
        // The reference renders the idle block too, so that both sides have gone through the same
        // frames when the notes arrive.
        native.process(0, block, stereoIn, stereoOut);
        const uint64_t start = effect.tick();
        // Both frames, 100 and 400, lie inside the first block of 1024, so the effect has to split
        // it twice.
        const Note notes[] = {{start + keyOn, Kind::kOn, 69, velocities[e]}, {start + keyOff, Kind::kOff, 69, 0}};
        for (const Note& note : notes) {
            ASSERT_TRUE(sendNote(instance, note));
            native.accept(note);
        }
        for (int done = 0; done < frames; done += block) {
            effect.process(nullptr, out.data(), block, 0, 2);
            native.process(start + static_cast<uint64_t>(done), block, stereoIn, stereoOut);
            // In tone mode the input is not looked at, so `out` merely fills that argument.
            expectSameBits(out, 2, stereoOut, out, 0, true, block, c.label);
            heard[e].insert(heard[e].end(), out.begin(), out.end());
        }
    }
    const std::vector<float>& loud = heard[0];
    const std::vector<float>& soft = heard[1];
    // With the velocity followed, the soft note has 64/127 of the loud one's level, about 0.504.
    // It is computed as a product with 1/127 and compared with a tolerance.
    const float gain = c.followsVelocity ? 64.0f * (1.0f / 127.0f) : 1.0f;
    // Samples 200 to 799 are the frames from the key-on up to the key-off, where no fade has begun
    // on either effect.
    for (size_t i = 2 * keyOn; i < 2 * keyOff; ++i) {
        ASSERT_NEAR(soft[i], loud[i] * gain, 1e-6f * std::fabs(loud[i])) << "sample " << i << " before the key-off";
    }
    const float held = peakOf(loud, 2 * keyOn, 2 * keyOff);
    // Makes sure the note was really heard; the limits below are fractions of this peak and would
    // mean little for silence.
    ASSERT_GT(held, 0.01f);
    // One block later than the nominal end of the fade, to leave room for the voice to be ended at
    // a block's edge.
    const size_t faded = 2 * static_cast<size_t>(keyOff + fadeFrames + block);
    if (c.seconds > 0.0f) {
        // A factor of 0.001 in amplitude is 60 dB.
        EXPECT_LE(peakOf(loud, faded, loud.size()), 0.001f * held) << "60 dB down within the release time";
        // Exactly 0 in the last block: the voice must have been freed and not merely have become
        // very quiet.
        EXPECT_EQ(peakOf(loud, loud.size() - 2 * block, loud.size()), 0.0f) << "then free and silent";
    } else {
        EXPECT_GT(peakOf(loud, faded, loud.size()), 0.5f * held) << "without a release time, a key-off changes nothing";
    }
}

INSTANTIATE_TEST_SUITE_P(MixerHostTest, NoteEndings,
                         ::testing::Values(EndingCase{"the defaults", NAN, NAN, 0.05f, true},
                                           EndingCase{"Release 0, Velocity 0", 0.0f, 0.0f, 0.0f, false},
                                           EndingCase{"Release 0.2, Velocity 0.5", 0.2f, 0.5f, 0.2f, true},
                                           EndingCase{"Release 0.01, Velocity 0.49", 0.01f, 0.49f, 0.01f, false}),
                         [](const ::testing::TestParamInfo<EndingCase>& parameter) {
                             std::string name = parameter.param.label;
                             for (char& ch : name) {
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             }
                             return name;
                         });

// However densely events cut the effect's blocks (a controller every 4
// frames from the key-off on), a released note ends where it ends without
// them: faded out at the same frame ("Release" 0.05, the default), or,
// without a fade ("Release" 0), sounding on. A quiet low note, some of
// whose 4-frame spans near a zero crossing are far below the release level.
TEST(MixerHostTest, ReleasesEndAtTheSameFrameHoweverDenseTheEvents)
{
    const int rate = 48000, block = 1024, keyOff = 300, blocks = 4;
    for (const float release : {0.05f, 0.0f}) {
        std::vector<float> heard[2];
        for (int dense = 0; dense < 2; ++dense) {
            // Four numbers, 44 to 47, one for each effect made here, so no run can receive events
            // meant for another.
            const int instance = 44 + dense + (release > 0.0f ? 0 : 2);
            Effect effect(synth(), rate, block);
            effect.set(indexOf(synth(), "Instance"), static_cast<float>(instance));
            effect.set(indexOf(synth(), "Release"), release);
            std::vector<float> out(2 * block);
            effect.process(nullptr, out.data(), block, 0, 2);  // takes the Instance
            const uint64_t start = effect.tick();
            ASSERT_TRUE(sendNote(instance, {start, Kind::kOn, 40, 30}));
            ASSERT_TRUE(sendNote(instance, {start + keyOff, Kind::kOff, 40, 0}));
            for (int done = 0; done < blocks * block; done += block) {
                // The sparse run skips this loop because `dense` is 0. In the dense one the first
                // block gets events at 304, 308 and so on up to 1020, and each later block at all
                // its multiples of 4.
                for (int f = std::max(done, keyOff + 4); dense && f < done + block; f += 4) {
                    ASSERT_TRUE(sendNote(instance, {start + static_cast<uint64_t>(f), Kind::kCtrl, 1, 0}));
                }
                effect.process(nullptr, out.data(), block, 0, 2);
                heard[dense].insert(heard[dense].end(), out.begin(), out.end());
            }
        }
        // Two silent runs would also be equal, so the note has to be heard first.
        EXPECT_GT(peakOf(heard[0], 0, 2 * keyOff), 0.0f);
        EXPECT_EQ(heard[1], heard[0]) << "Release " << release;
    }
}

// ---- "Orvik Osc" against the DSP -------------------------------------------

struct OscCase {
    int channels;
    uint32_t dspBufferSize;
};

void PrintTo(const OscCase& c, std::ostream* os)
{
    *os << c.channels << " channels, dspbuffersize " << c.dspBufferSize;
}

class OscAgainstDsp : public ::testing::TestWithParam<OscCase> {};

// Compares the effect with the oscillator run directly in chunks of the same size; the first two
// channels come from the DSP and the others must pass through untouched.
TEST_P(OscAgainstDsp, SameBitsAsTheOscillatorItself)
{
    const OscCase& c = GetParam();
    const int block = static_cast<int>(c.dspBufferSize);
    Effect effect(osc(), 44100, c.dspBufferSize);
    ASSERT_TRUE(effect.created());
    mydsp dsp;
    APIUI registry;
    dsp.buildUserInterface(&registry);
    dsp.init(44100);
    AudioChannels inputs(block, 2), outputs(block, 2);

    // Around the effect's block and well beyond it. With a block of 1 the second length is 0, so
    // an empty call has to succeed as well.
    const std::vector<int> lengths = {1, block - 1, block, block + 1, 3 * block + 5, 8192, 17};
    // One for each length above; the two lists have to stay equally long.
    const float freqs[] = {1000.0f, 440.0f, 30000.0f /* held to 24000 */, 20.0f, 5000.0f, 100.0f, 1234.5f};
    int call = 0;
    for (int length : lengths) {
        const float freq = freqs[call];
        effect.set(indexOf(osc(), "freq"), freq);
        effect.set(indexOf(osc(), "volume"), -3.0f * static_cast<float>(call));
        // The effect holds 30000 to its limit by itself, but the reference has to be given 24000
        // by hand.
        registry.setParamValue(registry.getParamIndex("freq"), std::min(freq, 24000.0f));
        registry.setParamValue(registry.getParamIndex("volume"), -3.0f * static_cast<float>(call));
        const std::vector<float> in = interleavedSignal(effect.tick(), length, c.channels);
        std::vector<float> out(in.size(), -1.0f);
        // The cast is there for the callback's signature. Input and output are separate buffers,
        // so `in` is still whole when the reference reads it.
        ASSERT_EQ(effect.process(const_cast<float*>(in.data()), out.data(), static_cast<unsigned>(length), c.channels,
                                 c.channels),
                  0);
        // The reference's channel buffers hold one block, so a long call is computed piece by
        // piece, as the effect has to do it.
        for (int first = 0; first < length; first += block) {
            const int count = std::min(block, length - first);
            for (int k = 0; k < count; ++k) {
                const size_t frame = static_cast<size_t>(first + k) * static_cast<size_t>(c.channels);
                inputs.buffers()[0][k] = in[frame];
                // A mono group leaves the second input silent.
                inputs.buffers()[1][k] = c.channels > 1 ? in[frame + 1] : 0.0f;
            }
            dsp.compute(count, inputs.buffers(), outputs.buffers());
            for (int k = 0; k < count; ++k) {
                const size_t frame = static_cast<size_t>(first + k) * static_cast<size_t>(c.channels);
                for (int ch = 0; ch < c.channels; ++ch) {
                    const float want = ch < 2 ? outputs.buffers()[ch][k] : in[frame + static_cast<size_t>(ch)];
                    ASSERT_EQ(bitsOf(out[frame + static_cast<size_t>(ch)]), bitsOf(want))
                        << "block " << call << " frame " << first + k << " channel " << ch;
                }
            }
        }
        ++gFigures.blocks;
        gFigures.frames += static_cast<uint64_t>(length);
        ++call;
    }
}

INSTANTIATE_TEST_SUITE_P(MixerHostTest, OscAgainstDsp,
                         ::testing::Values(OscCase{1, 256}, OscCase{2, 1024}, OscCase{6, 512}, OscCase{8, 1024},
                                           OscCase{2, 1}));

// ---- channel counts and buffers a careful host still survives ---------------

TEST(MixerHostTest, UnequalChannelCountsKeepTheCommonChannelsAndSilenceTheRest)
{
    const int frames = 300;
    struct Counts {
        int in, out;
    };
    // Each pair differs in its counts; none has a channel beyond the second on both sides, so all
    // further outputs are expected to be 0 here.
    for (const Counts counts : {Counts{1, 2}, Counts{2, 1}, Counts{2, 8}, Counts{8, 2}, Counts{0, 2}, Counts{6, 1}}) {
        for (const Definition* definition : library().definitions) {
            SCOPED_TRACE(std::string(definition->name) + " " + std::to_string(counts.in) + " in, " +
                         std::to_string(counts.out) + " out");
            Effect effect(*definition, 48000, 128);
            if (indexOf(*definition, "Tone") >= 0) effect.set(indexOf(*definition, "Tone"), 0.0f);
            // At least one channel, so that the vector is not empty for a count of 0; the effect
            // is handed a null input in that case.
            std::vector<float> in = interleavedSignal(0, frames, std::max(counts.in, 1));
            // Filled with NaN, so a sample that was never written fails the check for finite
            // values or for silence.
            std::vector<float> out(static_cast<size_t>(frames) * counts.out, NAN);
            ASSERT_EQ(effect.process(counts.in ? in.data() : nullptr, out.data(), frames, counts.in, counts.out), 0);
            for (int n = 0; n < frames; ++n) {
                for (int ch = 2; ch < counts.out; ++ch) {
                    const float want = ch < counts.in ? in[static_cast<size_t>(n) * counts.in + ch] : 0.0f;
                    ASSERT_EQ(bitsOf(out[static_cast<size_t>(n) * counts.out + ch]), bitsOf(want)) << n << " " << ch;
                }
                // The first two channels carry the effect's own sound, so here they just have to
                // be finite numbers.
                for (int ch = 0; ch < std::min(2, counts.out); ++ch) {
                    ASSERT_TRUE(std::isfinite(out[static_cast<size_t>(n) * counts.out + ch])) << n << " " << ch;
                }
            }
        }
    }
}

TEST(MixerHostTest, StateFlagsDoNotChangeProcessing)
{
    const int frames = 2000;
    std::vector<std::vector<float>> results;
    for (uint32_t flags : {0u, 1u, 1u | 2u, 4u, 1u | 4u}) {
        Effect effect(osc(), 48000, 512);
        // Set after construction, which leaves the flags at 1.
        effect.state().flags = flags;
        std::vector<float> in = interleavedSignal(0, frames, 2), out(in.size());
        effect.process(in.data(), out.data(), frames, 2, 2);
        results.push_back(out);
    }
    for (const std::vector<float>& result : results) {
        // The first result, with flags 0, is the one the others are held against.
        EXPECT_EQ(std::memcmp(result.data(), results[0].data(), result.size() * sizeof(float)), 0);
    }
}

TEST(MixerHostTest, OutOfRangeParametersNeverLetNanOut)
{
    for (const Definition* definition : library().definitions) {
        SCOPED_TRACE(definition->name);
        Effect effect(*definition, 48000, 256);
        // Goes to number 0, the default Instance, to give a voice something to play; whether it is
        // accepted does not matter here.
        library().notes.keyOn(0, 0, 69, 100);
        // Ends with an ordinary 0, which shows that the effect still gives finite output after the
        // wild values.
        const float values[] = {NAN, INFINITY, -INFINITY, 1e30f, -1e30f, 0.0f};
        std::vector<float> in = interleavedSignal(0, 300, 2), out(in.size());
        // A block is processed after each value, since a bad one could also stay in a filter or a
        // smoothed value and come out later.
        for (float value : values) {
            for (uint32_t i = 0; i < definition->numparameters; ++i) effect.set(static_cast<int>(i), value);
            effect.process(in.data(), out.data(), 300, 2, 2);
            for (float sample : out) ASSERT_TRUE(std::isfinite(sample)) << "after setting every parameter to " << value;
        }
    }
}

// ---- note queues and instance numbers ----------------------------------------

TEST(MixerHostTest, NoteFunctionsRefuseWhatNoSynthCouldPlay)
{
    Effect effect(synth(), 48000, 256);
    effect.set(indexOf(synth(), "Instance"), 3.0f);
    std::vector<float> out(512);
    effect.process(nullptr, out.data(), 256, 0, 2);  // the number is taken at the next block
    const NoteFunctions& f = library().notes;
    // These four take the ends of the valid ranges: pitch 0 and 127, velocity 0 and 127,
    // controller and value 127.
    EXPECT_TRUE(f.keyOn(3, 0, 60, 100));
    EXPECT_TRUE(f.keyOn(3, 0, 0, 127));
    EXPECT_TRUE(f.keyOn(3, 0, 127, 0));
    EXPECT_TRUE(f.ctrlChange(3, 0, 127, 127));
    struct Refused {
        const char* what;
        bool accepted;
    };
    // The calls are made while the array is filled; the loop below then names each one that was
    // wrongly accepted.
    const Refused refused[] = {
        {"pitch -1", f.keyOn(3, 0, -1, 100)},
        {"pitch 128", f.keyOn(3, 0, 128, 100)},
        {"velocity 128", f.keyOn(3, 0, 60, 128)},
        {"velocity -1", f.keyOn(3, 0, 60, -1)},
        {"key-off pitch 128", f.keyOff(3, 0, 128)},
        {"controller 128", f.ctrlChange(3, 0, 128, 0)},
        {"controller value -1", f.ctrlChange(3, 0, 7, -1)},
        {"instance -1", f.keyOn(-1, 0, 60, 100)},
        {"instance 64", f.keyOn(64, 0, 60, 100)},
    };
    for (const Refused& r : refused) EXPECT_FALSE(r.accepted) << r.what;
}

// Reads the effect's own count of refused events through its named buffer. The -1 remains if
// nothing was written, and no count can be that.
float refusalsOf(Effect& effect)
{
    float count = -1.0f;
    EXPECT_EQ(effect.definition().getfloatbuffer(&effect.state(), "Refusals", &count, 1), 0);
    return count;
}

TEST(MixerHostTest, AFullQueueRefusesWhateverTheTickUntilEventsAreApplied)
{
    Effect effect(synth(), 48000, 256);
    effect.set(indexOf(synth(), "Instance"), 11.0f);
    std::vector<float> out(2 * 256);
    effect.process(nullptr, out.data(), 256, 0, 2);
    // About 21 seconds ahead at 48 kHz: far from due, yet still accepted.
    const uint64_t farAhead = effect.tick() + 1000000;
    // The loop stops at the first refusal; the limit of 5000 ends it if none ever comes.
    int accepted = 0;
    while (accepted < 5000 && keyOnNonblocking(11, farAhead, 60, 100)) ++accepted;
    EXPECT_GE(accepted, 1024);
    EXPECT_FALSE(keyOnNonblocking(11, 0, 61, 100)) << "a due event is refused by a full queue too";
    // One refusal ended the loop and the other is the key-on for tick 0.
    EXPECT_EQ(refusalsOf(effect), 2.0f);
    // The waiting events are ordered into the effect's schedule, still
    // counted against the queue.
    effect.process(nullptr, out.data(), 256, 0, 2);
    EXPECT_FALSE(keyOnNonblocking(11, effect.tick(), 62, 100));
    // Once they are applied, the queue takes events again.
    effect.process(nullptr, out.data(), 256, 0, 2, farAhead - effect.tick());
    EXPECT_TRUE(keyOnNonblocking(11, effect.tick(), 63, 100));
    gFigures.events += static_cast<uint64_t>(accepted);
}

// True for any sample other than 0. A -0 counts as silence, but a NaN counts as sound, so callers
// that care about it check for finite values as well.
bool sounds(const std::vector<float>& out)
{
    return std::any_of(out.begin(), out.end(), [](float s) { return s != 0.0f; });
}

// Gives -1 while the effect holds no number; the starting value of -100 would show that nothing
// was written.
float heldInstanceOf(Effect& effect)
{
    float held = -100.0f;
    EXPECT_EQ(effect.definition().getfloatbuffer(&effect.state(), "Held Instance", &held, 1), 0);
    return held;
}

TEST(MixerHostTest, TheFirstEffectHoldsAnInstanceUntilItLetsGo)
{
    const NoteFunctions& f = library().notes;
    std::vector<float> out(2 * 512);
    // On the heap so that it can be destroyed in the middle of the test while the second goes on.
    auto first = std::make_unique<Effect>(synth(), 48000, 512);
    ::testing::internal::CaptureStderr();
    Effect second(synth(), 48000, 512);  // wants 0 too
    second.set(indexOf(synth(), "Instance"), 0.0f);
    second.set(indexOf(synth(), "volume"), -6.0f);
    EXPECT_EQ(heldInstanceOf(*first), -1.0f) << "taken at the first block";
    first->process(nullptr, out.data(), 512, 0, 2);
    // Both want number 0; the one that processes a block first gets it, whichever was made first.
    second.process(nullptr, out.data(), 512, 0, 2);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "no thread of the host's is written from";
    EXPECT_EQ(heldInstanceOf(*first), 0.0f);
    EXPECT_EQ(heldInstanceOf(second), -1.0f) << "the refusal reads back";
    ASSERT_TRUE(f.keyOn(0, first->tick(), 69, 100));
    second.process(nullptr, out.data(), 512, 0, 2);
    EXPECT_FALSE(sounds(out)) << "the second effect receives nothing";
    first->process(nullptr, out.data(), 512, 0, 2);
    EXPECT_TRUE(sounds(out));

    // Accepted for the first, never applied by the next holder.
    ASSERT_TRUE(f.keyOn(0, first->tick() + 600, 72, 100));
    // The note just sent is still waiting at this point, so it has to go with the effect that held
    // the number.
    first->release();
    first.reset();
    second.process(nullptr, out.data(), 512, 0, 2);  // takes the number over
    EXPECT_EQ(heldInstanceOf(second), 0.0f);
    // The note left behind was for tick 1624. The second effect's clock is at 1536 here, so this
    // block covers that frame and would sound if the note had been handed on.
    second.process(nullptr, out.data(), 512, 0, 2);
    EXPECT_FALSE(sounds(out));
    // Shows that the silence before came from the dropped note and not from an effect that
    // receives nothing.
    ASSERT_TRUE(f.keyOn(0, second.tick(), 69, 100));
    second.process(nullptr, out.data(), 512, 0, 2);
    EXPECT_TRUE(sounds(out));

    // Moving to another number frees this one for the next effect.
    second.set(indexOf(synth(), "Instance"), 20.0f);
    second.process(nullptr, out.data(), 512, 0, 2);
    EXPECT_EQ(heldInstanceOf(second), 20.0f);
    EXPECT_TRUE(f.keyOn(20, 0, 60, 100));
}

// A note sent for a future frame, the effect released, a new one made: the
// library's allocator mostly hands the same address back, and the new
// effect must not play the old one's note. Notes sent between the two are
// the new one's.
TEST(MixerHostTest, NotesForAReleasedEffectNeverReachTheNextAtItsAddress)
{
    const NoteFunctions& f = library().notes;
    const int instance = 21, rounds = 20;
    std::vector<float> out(2 * 256);
    int sameAddress = 0;
    const void* before = nullptr;
    for (int round = 0; round < rounds; ++round) {
        auto effect = std::make_unique<Effect>(synth(), 48000, 256);
        effect->set(indexOf(synth(), "Instance"), static_cast<float>(instance));
        effect->process(nullptr, out.data(), 256, 0, 2);
        ASSERT_EQ(heldInstanceOf(*effect), static_cast<float>(instance));
        // Only counted and printed: whether the allocator reuses an address is not the library's
        // to decide, so the test does not depend on it.
        sameAddress += effect->state().effectdata == before;
        ASSERT_TRUE(f.keyOn(instance, effect->tick() + 100, 60, 100));
        effect->process(nullptr, out.data(), 256, 0, 2);
        ASSERT_TRUE(sounds(out)) << "round " << round;
        // For tick 612, while the next call covers 512 to 562: the effect takes the note from the
        // queue but cannot play it yet.
        ASSERT_TRUE(f.keyOn(instance, effect->tick() + 100, 61, 100));  // taken out, not yet due
        effect->process(nullptr, out.data(), 50, 0, 2);
        // For tick 1562, sent after the last call, so no block has taken it out. Together the two
        // notes cover both places where one can be left behind.
        ASSERT_TRUE(f.keyOn(instance, effect->tick() + 1000, 62, 100));  // still in the queue
        const uint64_t tick = effect->tick();
        before = effect->state().effectdata;
        effect->release();
        effect.reset();

        Effect next(synth(), 48000, 256);
        // Starts at the old effect's tick, 562. The eight blocks below run up to 2610 and so pass
        // both leftover notes, at 612 and 1562.
        next.state().currdsptick = tick;
        next.set(indexOf(synth(), "Instance"), static_cast<float>(instance));
        for (int block = 0; block < 8; ++block) {
            next.process(nullptr, out.data(), 256, 0, 2);
            ASSERT_FALSE(sounds(out)) << "round " << round << ", block " << block;
        }
        if (round == rounds - 1) {
            ASSERT_TRUE(f.keyOn(instance, next.tick(), 64, 100));
            // Released with a note sent but no block processed since. Its destructor then has
            // nothing more to release.
            next.release();
            Effect last(synth(), 48000, 256);
            // Far past the tick of the note, which would therefore sound at once if it had
            // survived. The tick can still be read after the release, as the state belongs to the
            // host.
            last.state().currdsptick = next.tick() + 5000;
            last.set(indexOf(synth(), "Instance"), static_cast<float>(instance));
            last.process(nullptr, out.data(), 256, 0, 2);
            EXPECT_FALSE(sounds(out)) << "sent while the other effect held the number";
        }
    }
    // The first round has no earlier effect to compare with, hence one less.
    std::printf("the next effect had the released one's address in %d of %d rounds\n", sameAddress, rounds - 1);
}

// A script that sets the Instance and plays a chord in the same frame:
// the notes wait in the number's queue and play from the block the effect
// takes the number at, those already due at its first frame.
TEST(MixerHostTest, NotesForANumberNoEffectHoldsYetPlayWhenOneTakesIt)
{
    const int instance = 22;
    Effect effect(synth(), 48000, 256);
    std::vector<float> out(2 * 256);
    effect.process(nullptr, out.data(), 256, 0, 2);
    effect.set(indexOf(synth(), "Instance"), static_cast<float>(instance));
    EXPECT_NE(heldInstanceOf(effect), static_cast<float>(instance)) << "taken at the next block";
    NativeSynth native(256, 48000);
    effect.set(indexOf(synth(), "volume"), -6.0f);
    native.set("volume", -6.0f);
    // With the clock at 256 these are for 246, already past, for 256, the first frame of the next
    // block, and for 556, frame 44 of the block after it.
    const std::vector<Note> chord = {{effect.tick() - 10, Kind::kOn, 60, 100},
                                     {effect.tick(), Kind::kOn, 64, 90},
                                     {effect.tick() + 300, Kind::kOn, 67, 80}};
    for (const Note& note : chord) {
        ASSERT_TRUE(sendNote(instance, note));
        // A late note can start at the current frame at the earliest, so the reference is given
        // that tick.
        native.accept({std::max(note.tick, effect.tick()), note.kind, note.first, note.second});
    }
    std::vector<float> ones(2 * 256, 1.0f), stereoOut;
    for (int block = 0; block < 3; ++block) {
        const uint64_t tick = effect.tick();
        effect.process(nullptr, out.data(), 256, 0, 2);
        native.process(tick, 256, ones, stereoOut);
        expectSameBits(out, 2, stereoOut, ones, 2, true, 256, ("block " + std::to_string(block)).c_str());
    }
    EXPECT_EQ(heldInstanceOf(effect), static_cast<float>(instance));
    // Gives the number back before the second half of the test.
    effect.release();

    // An effect made on its way to another number never takes the default
    // number 0 from the effect the notes sent to it wait for.
    ASSERT_TRUE(library().notes.keyOn(0, 0, 60, 100));
    Effect elsewhere(synth(), 48000, 256);
    elsewhere.set(indexOf(synth(), "Instance"), static_cast<float>(instance + 1));
    Effect atZero(synth(), 48000, 256);
    // Goes first on purpose: if it took number 0 on its way to 23, it would play or lose the note
    // that waits there.
    elsewhere.process(nullptr, out.data(), 256, 0, 2);
    EXPECT_FALSE(sounds(out));
    atZero.process(nullptr, out.data(), 256, 0, 2);
    EXPECT_TRUE(sounds(out)) << "the note sent to 0 before any effect held it";
}

// 1024 events that never fall due fill a queue; an all-notes-off still
// gets through, and events past the horizon are refused at the call.
TEST(MixerHostTest, AllNotesOffGetsThroughAFullQueue)
{
    const NoteFunctions& f = library().notes;
    const int instance = 23;
    Effect effect(synth(), 48000, 256);
    effect.set(indexOf(synth(), "Instance"), static_cast<float>(instance));
    std::vector<float> out(2 * 256);
    effect.process(nullptr, out.data(), 256, 0, 2);
    EXPECT_FALSE(f.keyOn(instance, UINT64_MAX, 60, 100)) << "beyond the horizon";
    // At 48 kHz 61 seconds are refused, while the 59 seconds used below are accepted, so the
    // horizon lies between them.
    EXPECT_FALSE(f.allNotesOff(instance, effect.tick() + 48000ull * 61, true)) << "beyond the horizon";
    ASSERT_TRUE(f.keyOn(instance, effect.tick(), 69, 100));
    effect.process(nullptr, out.data(), 256, 0, 2);
    ASSERT_TRUE(sounds(out));
    const uint64_t farAhead = effect.tick() + 48000ull * 59;
    // Adds notes until the queue refuses one; none of them falls due before the last step of the
    // test.
    while (f.keyOn(instance, farAhead, 70, 100)) {}
    ASSERT_FALSE(f.keyOff(instance, effect.tick(), 69)) << "full";
    EXPECT_TRUE(f.allNotesOff(instance, effect.tick() + 100, false));
    EXPECT_TRUE(f.allNotesOff(instance, effect.tick() + 10, true)) << "kept with the other as one, hard, at +10";
    effect.process(nullptr, out.data(), 256, 0, 2);
    // The vector is interleaved, so the first 20 samples are the 10 frames before the
    // all-notes-off takes effect. The note must still sound there.
    EXPECT_TRUE(std::any_of(out.begin(), out.begin() + 20, [](float s) { return s != 0.0f; }));
    EXPECT_FALSE(std::any_of(out.begin() + 20, out.end(), [](float s) { return s != 0.0f; }))
        << "silenced at once from frame 10";
    // The jump to farAhead makes the notes that fill the queue due, and applying them makes room
    // again.
    effect.process(nullptr, out.data(), 256, 0, 2, farAhead - effect.tick());  // the waiting ones apply
    EXPECT_TRUE(f.keyOn(instance, effect.tick(), 71, 100));
}

// ---- threads ------------------------------------------------------------------

TEST(MixerHostTest, ParametersAndNotesFromOtherThreadsWhileProcessing)
{
    Effect synthEffect(synth(), 48000, 256);
    Effect oscEffect(osc(), 48000, 256);
    // Set before the threads start; the parameter thread leaves this one alone, so the player's
    // notes keep reaching the effect.
    synthEffect.set(indexOf(synth(), "Instance"), 30.0f);
    std::atomic<bool> done{false};
    std::atomic<uint64_t> writes{0}, notes{0}, publishedTick{0};
    std::thread parameters([&] {
        Random random{99};
        // Values inside and outside the ranges, with NaN and infinity, since a write may come at
        // any moment of a block.
        const float values[] = {0.0f, 0.3f, 0.7f, 1.0f, -10.0f, 500.0f, NAN, INFINITY, 30.0f};
        while (!done.load()) {
            for (Effect* effect : {&synthEffect, &oscEffect}) {
                // Gives -1 to 6: one index that is never valid, and for Orvik Osc, with its two
                // parameters, several past the end.
                const int index = random.below(8) - 1;
                const float value = values[random.below(9)];
                // Index 0 of the synth is its Instance. Changing that would send the effect to
                // another number, away from the notes.
                if (index != 0 || effect != &synthEffect) effect->set(index, value);
                float read;
                char text[2];
                effect->definition().getfloatparameter(&effect->state(), index, &read, text);
                ++writes;
            }
        }
    });
    std::thread player([&] {
        Random random{7};
        while (!done.load()) {
            // Read from an atomic copy, because the tick in the effect's state is a plain integer
            // that the processing thread writes.
            const uint64_t tick = publishedTick.load();  // as a script reads the DSP time
            // Up to 599 frames ahead, so with blocks of 256 some notes are due at once and others
            // wait for two blocks or so.
            if (library().notes.keyOn(30, tick + random.below(600), 40 + random.below(40), 100)) ++notes;
            library().notes.keyOff(30, tick + random.below(600), 40 + random.below(40));
            std::this_thread::yield();
        }
    });
    gFigures.threads = 3;
    std::vector<float> in = interleavedSignal(0, 256, 2), out(in.size());
    for (int block = 0; block < 4000; ++block) {
        synthEffect.process(in.data(), out.data(), 256, 2, 2);
        // Published after each block for the player to read.
        publishedTick = synthEffect.tick();
        for (float s : out) ASSERT_TRUE(std::isfinite(s));
        oscEffect.process(in.data(), out.data(), 256, 2, 2);
        for (float s : out) ASSERT_TRUE(std::isfinite(s));
        gFigures.blocks += 2;
        gFigures.frames += 512;
    }
    done = true;
    // Both threads have to end before the effects they use go out of scope.
    parameters.join();
    player.join();
    gFigures.events += notes.load();
    // The 8000 are 4000 rounds of two effects.
    std::printf("threaded: %llu parameter calls, %llu notes accepted during 8000 blocks\n",
                static_cast<unsigned long long>(writes.load()), static_cast<unsigned long long>(notes.load()));
}

// ---- an older host ----------------------------------------------------------

TEST(MixerHostTest, AnOlderHostsShorterStateIsEnough)
{
    for (const Definition* definition : library().definitions) {
        SCOPED_TRACE(definition->name);
        // No block size is given, so the effect has to choose one itself; 5000 frames are more
        // than the largest block it uses and have to be split.
        Effect effect(*definition, 44100, 0, kOlderStateSize);
        ASSERT_TRUE(effect.created());
        std::vector<float> in = interleavedSignal(0, 5000, 2), out(in.size());
        EXPECT_EQ(effect.process(in.data(), out.data(), 5000, 2, 2), 0);
        for (float s : out) ASSERT_TRUE(std::isfinite(s));
    }
}

// An older host's state placed to end where an unreadable page begins:
// any read past the bytes the host declared faults at once.
class StateBeforeAGuardPage {
public:
    // Maps two pages, makes the second unreadable and puts the state against the boundary. If any
    // step fails, state() gives null and the test reports it.
    explicit StateBeforeAGuardPage(size_t size)
    {
#if defined(_WIN32)
        SYSTEM_INFO system;
        GetSystemInfo(&system);
        fPage = system.dwPageSize;
        fPages =
            static_cast<unsigned char*>(VirtualAlloc(nullptr, 2 * fPage, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
        // VirtualProtect fails without a place to store the old protection, though it is not used
        // here.
        DWORD previous;
        fGuarded = fPages && VirtualProtect(fPages + fPage, fPage, PAGE_NOACCESS, &previous);
#else
        fPage = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        void* pages = mmap(nullptr, 2 * fPage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        // A failed mmap returns MAP_FAILED, which is not null, so it is turned into null for the
        // checks below and in the destructor.
        fPages = pages == MAP_FAILED ? nullptr : static_cast<unsigned char*>(pages);
        fGuarded = fPages && mprotect(fPages + fPage, fPage, PROT_NONE) == 0;
#endif
        // With pages of 4096 bytes and a state of 56 it starts at offset 4040. The later members
        // of State then lie in the guard page and must not be touched.
        fState = fGuarded ? reinterpret_cast<State*>(fPages + fPage - size) : nullptr;
    }
    ~StateBeforeAGuardPage()
    {
        // Looks at the pages and not at the state, so they are given back also when protecting
        // them failed.
        if (!fPages) return;
#if defined(_WIN32)
        // With MEM_RELEASE the size has to be 0; the whole reservation goes.
        VirtualFree(fPages, 0, MEM_RELEASE);
#else
        munmap(fPages, 2 * fPage);
#endif
    }
    // A copy would give the same pages back twice.
    StateBeforeAGuardPage(const StateBeforeAGuardPage&) = delete;
    StateBeforeAGuardPage& operator=(const StateBeforeAGuardPage&) = delete;

    State* state() const
    {
        return fState;
    }

private:
    size_t fPage = 0;
    unsigned char* fPages = nullptr;
    bool fGuarded = false;
    State* fState = nullptr;
};

// Every callback, create through release, for both effects.
TEST(MixerHostTest, NothingIsReadPastAnOlderHostsState)
{
    // A size that is no multiple of the alignment would put the state's start at a misaligned
    // address.
    static_assert(kOlderStateSize % alignof(State) == 0, "the state ends at the page, aligned");
    for (const Definition* definition : library().definitions) {
        SCOPED_TRACE(definition->name);
        // Declared before the effect and therefore destroyed after it, so the state's memory
        // outlives the last use of it.
        StateBeforeAGuardPage placed(kOlderStateSize);
        ASSERT_NE(placed.state(), nullptr) << "no guard page to be had";
        Effect effect(*definition, 44100, 0, kOlderStateSize, placed.state());
        ASSERT_TRUE(effect.created());
        EXPECT_EQ(effect.set(0, 1.0f), 0);
        // Anything above the starting value that Effect::get uses shows that the callback wrote a
        // value.
        EXPECT_GT(effect.get(0), -12345.0f);
        float buffer[4];
        // The result is not looked at; the call is here so that this callback runs against the
        // guard page too.
        definition->getfloatbuffer(&effect.state(), "Refusals", buffer, 4);
        library().notes.keyOn(0, 0, 60, 100);
        std::vector<float> in = interleavedSignal(0, 2000, 2), out(in.size());
        EXPECT_EQ(effect.process(in.data(), out.data(), 2000, 2, 2), 0);
        for (float sample : out) ASSERT_TRUE(std::isfinite(sample));
        // Called here rather than left to the destructor, so that release runs against the guard
        // page within the test's own steps.
        effect.release();
    }
}

// ---- the caller's floating-point environment ---------------------------------

// The library's first create fills the shared sine table and each effect's
// constants: in a careless host's environment (another rounding mode,
// invalid, division by zero and overflow trapping, sticky flags raised)
// they must come out as in the default one, and the environment as it was.
// Run by ctest alone in a process for each rounding mode (the variable
// ORVIK_CALLER_ROUNDING names it), so that its create is the first; without
// it, the careless caller keeps round-to-nearest but still traps and leaves
// flags raised.
TEST(MixerFloatingPointTest, TheFirstCreateGivesTheSameOutputsInAnyCallersEnvironment)
{
    const char* roundingName = std::getenv("ORVIK_CALLER_ROUNDING");
    if (!roundingName) roundingName = "nearest";
    const int rounding = roundingModeNamed(roundingName);
    // A negative result means that the name is unknown; the test stops instead of running in some
    // other mode.
    ASSERT_GE(rounding, 0) << roundingName;
    const int frames = 512, rate = 44100, instance = 24;

    // What the test's own copy of the code gives in the default environment.
    const std::vector<float> in = interleavedSignal(0, frames, 2);
    // The expected output is computed before the environment is changed.
    std::vector<float> oscWant(in.size());
    {
        mydsp dsp;
        APIUI registry;
        dsp.buildUserInterface(&registry);
        dsp.init(rate);
        AudioChannels inputs(frames, 2), outputs(frames, 2);
        for (int n = 0; n < frames; ++n) {
            for (int c = 0; c < 2; ++c) inputs.buffers()[c][n] = in[2 * static_cast<size_t>(n) + c];
        }
        // The effect is left at its defaults, and -24 is its default volume.
        registry.setParamValue(registry.getParamIndex("volume"), -24.0f);
        dsp.compute(frames, inputs.buffers(), outputs.buffers());
        for (int n = 0; n < frames; ++n) {
            for (int c = 0; c < 2; ++c) oscWant[2 * static_cast<size_t>(n) + c] = outputs.buffers()[c][n];
        }
    }
    std::vector<float> ones(2 * static_cast<size_t>(frames), 1.0f), synthWant, secondBlock;
    {
        NativeSynth native(frames, rate);
        native.set("volume", -6.0f);
        native.process(0, frames, ones, synthWant);
        // Tick 512 is the first frame of the second block, which is where the effect's clock will
        // stand when its key-on is sent.
        native.accept({static_cast<uint64_t>(frames), Kind::kOn, 69, 100});
        native.process(static_cast<uint64_t>(frames), frames, ones, secondBlock);
        // Both blocks in a row, the idle one and the one with the note, as the effect writes them
        // into synthOut.
        synthWant.insert(synthWant.end(), secondBlock.begin(), secondBlock.end());
    }
    // Looked up here so that the library is loaded in the ordinary environment and just the
    // effects' own calls run in the other one.
    const Definition& oscDefinition = osc();
    const Definition& synthDefinition = synth();
    const int instanceIndex = indexOf(synthDefinition, "Instance");
    const int volumeIndex = indexOf(synthDefinition, "volume");

    // From here to fesetenv the test itself does no floating-point arithmetic.
    std::vector<float> oscOut(in.size()), synthOut(synthWant.size());
    std::vector<float> input = in;
    fenv_t saved;
    // Negative if this environment cannot be entered. The effects are then not made, and the test
    // fails below once the old environment is back.
    const int traps = enterCallerEnvironment(rounding, &saved);
    // Read after entering, so this is what the library's calls have to leave behind, raised flags
    // included.
    const CallerEnvironment caller = readCallerEnvironment();
    bool accepted = false;
    if (traps >= 0) {
        // With the test alone in its process, this is the library's first create, the one that
        // fills the shared table.
        Effect oscEffect(oscDefinition, rate, static_cast<uint32_t>(frames));
        Effect synthEffect(synthDefinition, rate, static_cast<uint32_t>(frames));
        synthEffect.set(instanceIndex, static_cast<float>(instance));
        synthEffect.set(volumeIndex, -6.0f);
        oscEffect.process(input.data(), oscOut.data(), static_cast<unsigned>(frames), 2, 2);
        synthEffect.process(nullptr, synthOut.data(), static_cast<unsigned>(frames), 0, 2);
        accepted = library().notes.keyOn(instance, synthEffect.tick(), 69, 100);
        // Written behind the first block: 512 stereo frames are 1024 floats.
        synthEffect.process(nullptr, synthOut.data() + 2 * frames, static_cast<unsigned>(frames), 0, 2);
    }
    // Read after the closing brace above, where both effects are destroyed, so their release is
    // covered as well.
    const CallerEnvironment after = readCallerEnvironment();
    // Restored before any assertion, because checks and their messages may do floating-point work
    // that would trap.
    fesetenv(&saved);

    ASSERT_GE(traps, 0) << "cannot round " << roundingName << " here";
    EXPECT_TRUE(sameCallerEnvironment(&after, &caller));
    EXPECT_TRUE(accepted);
    expectSameBits(oscOut, 2, oscWant, in, 2, false, frames, "Orvik Osc");
    expectSameBits(synthOut, 2, synthWant, ones, 2, true, 2 * frames, "Orvik Synth");
}

// ---- lifecycle ------------------------------------------------------------

// What a host makes and drops as mixer assets load and unload: both effects
// created (through an older host's state every third time), given
// parameters and notes (one still waiting when the effect goes), processed,
// and released. Reports whether everything was made, sounded and stayed
// finite.
bool runMixerCycle(int cycle)
{
    // Includes 0 and sizes below and above the largest block. Buffers, rates, state sizes and
    // voices repeat with periods of 5, 4, 3 and 2, so 60 cycles go through all their combinations.
    static const uint32_t kBuffers[] = {0, 64, 256, 1024, 5000};
    static const int kRates[] = {22050, 44100, 48000, 96000};
    const uint32_t structSize = cycle % 3 == 0 ? kOlderStateSize : kStateSize;
    const int instance = 50 + cycle % 8, frames = 300;
    // Every other cycle the synth effect is "Orvik Buzz".
    const Definition& voices = cycle % 2 ? buzz() : synth();
    Effect oscEffect(osc(), kRates[cycle % 4], kBuffers[cycle % 5], structSize);
    Effect synthEffect(voices, kRates[cycle % 4], kBuffers[cycle % 5], structSize);
    if (!oscEffect.created() || !synthEffect.created()) return false;
    synthEffect.set(indexOf(voices, "Instance"), static_cast<float>(instance));
    // Odd cycles are Orvik Buzz and get 0.01 or 0.03 s; even ones are Orvik Synth and get 0 or
    // 0.02 s, where 0 means no fade.
    synthEffect.set(indexOf(voices, cycle % 2 ? "release" : "Release"), 0.01f * static_cast<float>(cycle % 4));
    std::vector<float> in = interleavedSignal(0, frames, 2), out(in.size());
    // Without this block the effect would not hold the number yet when the notes are sent.
    synthEffect.process(in.data(), out.data(), frames, 2, 2);  // takes the Instance
    const NoteFunctions& f = library().notes;
    if (!f.keyOn(instance, synthEffect.tick(), 60 + cycle % 12, 100)) return false;
    // Never due within the cycle, so release has to free an event that is still waiting.
    if (!f.keyOn(instance, synthEffect.tick() + 1000000, 61, 100)) return false;
    bool fine = true;
    for (int block = 0; block < 2; ++block) {
        synthEffect.process(in.data(), out.data(), frames, 2, 2);
        // Both checks are needed: a block of NaN would pass as sounding, and a silent one is
        // finite.
        fine = fine && sounds(out) && std::all_of(out.begin(), out.end(), [](float x) { return std::isfinite(x); });
        oscEffect.process(in.data(), out.data(), frames, 2, 2);
        fine = fine && std::all_of(out.begin(), out.end(), [](float x) { return std::isfinite(x); });
    }
    return fine;
}

TEST(MixerLifecycleTest, EffectsMadeAndReleasedOverAndOverLoseNothing)
{
    // As for contexts: after a warm-up, the peak of resident memory over the
    // first window of cycles against its peak over the last window.
    const int warmUp = 2000, cycles = 4000, window = 500;
    // Lets the allocator and the library's lasting tables reach their usual size, so that their
    // growth is not taken for a leak.
    for (int i = 0; i < warmUp; ++i) ASSERT_TRUE(runMixerCycle(i)) << "warm-up cycle " << i;
    long long firstPeak = 0, lastPeak = 0;
    int fine = 0;
    for (int i = 0; i < cycles; ++i) {
        // Adds 1 for a good cycle; the sum is checked once at the end, so a failure does not cut
        // the measurement short.
        fine += runMixerCycle(i);
        // Peaks are taken because single readings go up and down with the allocator. The first
        // window is cycles 0 to 499, the last 3500 to 3999.
        if (i < window) firstPeak = std::max(firstPeak, memory_checks::residentBytes());
        if (i >= cycles - window) lastPeak = std::max(lastPeak, memory_checks::residentBytes());
    }
    EXPECT_EQ(fine, cycles);
    EXPECT_TRUE(memory_checks::leakCheckFindsNothing()) << "the leak report is above";
    ASSERT_GT(firstPeak, 0);
    const long long growth = lastPeak - firstPeak;
    // Each cycle processes five blocks: one to take the Instance, then two for each of the two
    // effects.
    gFigures.blocks += static_cast<uint64_t>(warmUp + cycles) * 5;
    std::printf(
        "lifecycle: %d cycles of two effects (Orvik Osc, and Orvik Synth or Orvik Buzz), resident memory %+lld KiB\n",
        cycles, growth / 1024);
    // One effect lost per cycle would show at once; smaller losses are the
    // leak checker's.
    if (memory_checks::kResidentMemoryTellsLeaks) {
        // Some 3500 cycles lie between the windows, so 512 KiB is about 150 bytes a cycle, far
        // less than a lost effect.
        EXPECT_LT(growth, 512 * 1024) << "resident memory grew by " << growth << " bytes";
    }
}

// GoogleTest owns this object and calls TearDown once, after the last test, when the totals are
// complete.
class FiguresPrinter : public ::testing::Environment {
public:
    void TearDown() override
    {
        std::printf("mixer host: %llu blocks, %llu frames, %llu events accepted, up to %d channels, %d threads; "
                    "%llu blocks with %llu events compared bit for bit with a context\n",
                    static_cast<unsigned long long>(gFigures.blocks), static_cast<unsigned long long>(gFigures.frames),
                    static_cast<unsigned long long>(gFigures.events), gFigures.maxChannels, gFigures.threads,
                    static_cast<unsigned long long>(gFigures.comparedBlocks),
                    static_cast<unsigned long long>(gFigures.comparedEvents));
    }
};

}  // namespace

// Declared in the host's header but defined here, because only the test program knows its
// arguments.
const std::string& mixer_host::libraryPath()
{
    return gLibraryPath;
}

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // InitGoogleTest has already taken its own flags out of argv, so what is left in first place
    // is the path of the library.
    if (argc > 1) gLibraryPath = argv[1];
    ::testing::AddGlobalTestEnvironment(new FiguresPrinter);
    return RUN_ALL_TESTS();
}
