#pragma once
#include "dsp/AudioChannels.h"
#include "dsp/mydsp.h"
#include "gui/APIUI.h"
#include "mixer/EffectParameters.h"
#include "mixer/HostSettings.h"

struct InterleavedFrames;

// The parameters of "Orvik Osc", one line each:
//   X(identifier, name, unit, description, min, max, default, display scale, display exponent)
// The mixer shows them in this order and addresses them by this index.
#define ORVIK_OSC_PARAMETERS(X)                                                                                        \
    X(Freq, "freq", "Hz", "Frequency of the sine the input is multiplied by", 20.0f, 24000.0f, 1000.0f, 1.0f, 3.0f)    \
    X(Volume, "volume", "dB", "Gain applied with the sine", -96.0f, 0.0f, -24.0f, 1.0f, 1.0f)

// "Orvik Osc": the osc DSP itself as an always-on ring modulator on a mixer
// group. Channels 0 and 1 go through the DSP (a mono group's one channel as
// its first input, the second hearing silence); channels from 2 up pass
// through unchanged.
class OscEffect {
public:
    enum Parameter {
#define ORVIK_PARAMETER_INDEX(id, ...) k##id,
        ORVIK_OSC_PARAMETERS(ORVIK_PARAMETER_INDEX)
#undef ORVIK_PARAMETER_INDEX
            kParameterCount
    };
    static UnityAudioParameterDefinition sDefinitions[kParameterCount];
    static constexpr const char* kName = "Orvik Osc";
    static int parameterCount()
    {
        return kParameterCount;
    }
    static UnityAudioParameterDefinition* definitions()
    {
        return sDefinitions;
    }

    explicit OscEffect(const HostSettings& settings);

    // Computes `length` frames, at most one block per computation.
    // [audio thread, real-time safe]
    void process(uint64_t tick, const InterleavedFrames& frames, int length);

    // False for an index out of range. [any thread, real-time safe]
    bool setParameter(int index, float value)
    {
        return fParameters.set(index, value);
    }
    // No named values.
    bool floatBuffer(const char* /*name*/, float* /*buffer*/, int /*samples*/)
    {
        return false;
    }
    using parameters_type = EffectParameters<kParameterCount>;
    parameters_type& parameters()
    {
        return fParameters;
    }

private:
    void apply(int parameter, float value);

    mydsp fDSP;
    APIUI fRegistry;
    AudioChannels fInputs;
    AudioChannels fOutputs;
    int fBlockSize;
    int fRegistryIndex[kParameterCount] = {};
    EffectParameters<kParameterCount> fParameters{sDefinitions};
};
