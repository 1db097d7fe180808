#pragma once
#include <cstdint>

#include "mixer/EffectParameters.h"
#include "mixer/HostSettings.h"
#include "mixer/VoicesEffect.h"

struct InterleavedFrames;

// The parameters of "Orvik Synth", one line each:
//   X(identifier, name, unit, description, min, max, default, display scale, display exponent)
// Each is applied at the start of a block by SynthEffect::apply<identifier>.
// The mixer shows them in this order and addresses them by this index: a
// new one goes at the end, so that the others keep theirs. "Release" has a
// frequency slider's exponent, so that the short times a note usually
// wants get most of the slider.
#define ORVIK_SYNTH_PARAMETERS(X)                                                                                      \
    X(Instance, "Instance", "", "Number the note functions address this effect by", 0.0f, 63.0f, 0.0f, 1.0f, 1.0f)     \
    X(Volume, "volume", "dB", "Volume of every voice", -96.0f, 0.0f, -24.0f, 1.0f, 1.0f)                               \
    X(Tone, "Tone", "", "0.5 and above: plain sines; below: the voices ring-modulate the input", 0.0f, 1.0f, 1.0f,     \
      1.0f, 1.0f)                                                                                                      \
    X(Panic, "Panic", "", "1 silences every voice at once, block after block", 0.0f, 1.0f, 0.0f, 1.0f, 1.0f)           \
    X(Release, "Release", "s", "Seconds a released note takes to fall by 60 dB; 0: it sounds on", 0.0f, 10.0f, 0.05f,  \
      1.0f, 3.0f)                                                                                                      \
    X(Velocity, "Velocity", "", "0.5 and above: a note is as loud as its velocity; below: every velocity the same",    \
      0.0f, 1.0f, 1.0f, 1.0f, 1.0f)                                                                                    \
    X(Sustain, "Sustain", "", "0.5 and above: controller 64 is the sustain pedal; below: it does nothing", 0.0f, 1.0f, \
      1.0f, 1.0f, 1.0f)                                                                                                \
    X(BendRange, "Bend Range", "st", "Semitones the pitch wheel's ends bend every note; 0: the wheel does nothing",    \
      0.0f, 96.0f, 2.0f, 1.0f, 3.0f)

// "Orvik Synth": the notes scripts send to its Instance number played on
// VoicesEffect::kVoices voices of the osc DSP (VoicesEffect says how).
//
// Its output is, to the bit, that of a context made with
// Orvik_contextNew(block, kVoices) given the same parameters and events at
// the same frames, its release time, velocity gain, sustain pedal and bend
// range set from "Release", "Velocity", "Sustain" and "Bend Range", fed 1.0
// on both channels while Tone is on and the group's input while it is off.
class SynthEffect : public VoicesEffect {
public:
    enum Parameter {
#define ORVIK_PARAMETER_INDEX(id, ...) k##id,
        ORVIK_SYNTH_PARAMETERS(ORVIK_PARAMETER_INDEX)
#undef ORVIK_PARAMETER_INDEX
            kParameterCount
    };
    static UnityAudioParameterDefinition sDefinitions[kParameterCount];
    static constexpr const char* kName = "Orvik Synth";
    static int parameterCount()
    {
        return kParameterCount;
    }
    static UnityAudioParameterDefinition* definitions()
    {
        return sDefinitions;
    }

    // Allocates everything; holds no number until its first block. [any thread]
    explicit SynthEffect(const HostSettings& settings);

    // Computes `length` frames whose first is the engine's sample `tick`.
    // [audio thread, real-time safe]
    void process(uint64_t tick, const InterleavedFrames& frames, int length);

    // Sets a parameter for the next block. False for an index out of
    // range. [any thread, real-time safe]
    bool setParameter(int index, float value);
    using parameters_type = EffectParameters<kParameterCount>;
    parameters_type& parameters()
    {
        return fParameters;
    }

private:
#define ORVIK_PARAMETER_APPLY(id, ...) void apply##id(float value);
    ORVIK_SYNTH_PARAMETERS(ORVIK_PARAMETER_APPLY)
#undef ORVIK_PARAMETER_APPLY
    void apply(int parameter, float value);

    int fVolumeIndex;
    int fPanicIndex;
    EffectParameters<kParameterCount> fParameters{sDefinitions};
};
