// The library's exported functions: the effect definitions the engine
// reads, and the note functions scripts call.
#include "mixer/AudioPluginOrvik.h"

#include <cstring>

#include "dsp/BuzzVoice.h"
#include "mixer/EffectCallbacks.h"
#include "mixer/InstrumentEffect.h"
#include "mixer/NoteQueue.h"
#include "mixer/OscEffect.h"
#include "mixer/SynthEffect.h"

namespace {

constexpr uint32_t kPluginVersion = 0x010000;

// A definition as the engine reads it: sizes from this library's own
// layout, any channel counts, a plain effect, no reset or position
// callbacks.
template <class Effect>
UnityAudioEffectDefinition definitionOf()
{
    using Callbacks = EffectCallbacks<Effect>;
    UnityAudioEffectDefinition definition{};
    definition.structsize = sizeof(UnityAudioEffectDefinition);
    definition.paramstructsize = sizeof(UnityAudioParameterDefinition);
    definition.apiversion = mixer_interface::kApiVersion;
    definition.pluginversion = kPluginVersion;
    definition.channels = 0;
    definition.numparameters = static_cast<uint32_t>(Effect::parameterCount());
    definition.flags = 0;
    static_assert(sizeof definition.name > 11, "the names fit");
    std::strncpy(definition.name, Effect::kName, sizeof definition.name - 1);
    definition.create = Callbacks::create;
    definition.release = Callbacks::release;
    definition.process = Callbacks::process;
    definition.paramdefs = Effect::definitions();
    definition.setfloatparameter = Callbacks::setFloatParameter;
    definition.getfloatparameter = Callbacks::getFloatParameter;
    definition.getfloatbuffer = Callbacks::getFloatBuffer;
    return definition;
}

// The instruments beside osc, each a synth effect of its own: a DSP added
// with orvik_add_plugin gets one more line here and in gDefinitions.
struct Buzz {
    using Dsp = BuzzVoice;
    static constexpr const char* kName = "Orvik Buzz";
};

// Static storage: the engine keeps the pointers for the library's lifetime.
// "Orvik Osc" and "Orvik Synth" first, in their places, as saved mixers
// know them.
UnityAudioEffectDefinition gOsc = definitionOf<OscEffect>();
UnityAudioEffectDefinition gSynth = definitionOf<SynthEffect>();
UnityAudioEffectDefinition gBuzz = definitionOf<InstrumentEffect<Buzz>>();
UnityAudioEffectDefinition* gDefinitions[] = {&gOsc, &gSynth, &gBuzz};

bool isMidiValue(int value)
{
    return value >= 0 && value <= 127;
}

// Leaves owner and arrival at their defaults: the queue sets the owner on accepting the event and
// the arrival number when the holder receives it. False for an instance outside 0 to 63, a number
// nobody holds, or a full queue.
bool send(int instance, uint64_t tick, NoteEvent::Kind kind, int first, int second)
{
    NoteQueue* queue = NoteQueue::forInstance(instance);
    if (!queue) return false;
    NoteEvent event;
    event.tick = tick;
    event.kind = kind;
    event.first = first;
    event.second = second;
    return queue->send(event);
}

}  // namespace

extern "C" {

// A null pointer skips the table but still gets the count.
ORVIK_MIXER_EXPORT int UnityGetAudioEffectDefinitions(UnityAudioEffectDefinition*** definitionptr) noexcept
{
    if (definitionptr) *definitionptr = gDefinitions;
    return static_cast<int>(sizeof gDefinitions / sizeof gDefinitions[0]);
}

// A tick already past is not refused: the event takes effect at the first frame of the next block
// the holder processes.
ORVIK_MIXER_EXPORT bool Orvik_mixerKeyOn(int instance, uint64_t dspTick, int pitch, int velocity) noexcept
{
    if (!isMidiValue(pitch) || !isMidiValue(velocity)) return false;
    // Velocity 0 is a key-off, as in MIDI, so it is queued as one.
    if (velocity == 0) return send(instance, dspTick, NoteEvent::kKeyOff, pitch, 0);
    return send(instance, dspTick, NoteEvent::kKeyOn, pitch, velocity);
}

ORVIK_MIXER_EXPORT bool Orvik_mixerKeyOff(int instance, uint64_t dspTick, int pitch) noexcept
{
    // An invalid pitch stops here, before the queue, and so never adds to its refusal count.
    return isMidiValue(pitch) && send(instance, dspTick, NoteEvent::kKeyOff, pitch, 0);
}

ORVIK_MIXER_EXPORT bool Orvik_mixerCtrlChange(int instance, uint64_t dspTick, int controller, int value) noexcept
{
    return isMidiValue(controller) && isMidiValue(value) &&
           send(instance, dspTick, NoteEvent::kCtrlChange, controller, value);
}

ORVIK_MIXER_EXPORT bool Orvik_mixerAllNotesOff(int instance, uint64_t dspTick, bool hard) noexcept
{
    // The hard flag travels in first, where the synth reads any nonzero value as hard.
    return send(instance, dspTick, NoteEvent::kAllNotesOff, hard ? 1 : 0, 0);
}

ORVIK_MIXER_EXPORT bool Orvik_mixerPitchBend(int instance, uint64_t dspTick, int value) noexcept
{
    constexpr int kHighestWheel = 16383;
    return value >= 0 && value <= kHighestWheel && send(instance, dspTick, NoteEvent::kPitchBend, value, 0);
}

}  // extern "C"
