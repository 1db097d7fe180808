#pragma once
#include <atomic>
#include <cmath>

#include "dsp/FloatBits.h"
#include "mixer/MixerInterface.h"

// The parameter values of one effect instance as the host's threads and
// the audio thread share them. setfloatparameter and getfloatparameter may
// run on another thread while process runs: every value passes through an
// atomic, and process takes them at the start of its next block.
//
// A written value is held to the parameter's range, and a NaN is ignored:
// the mixer's own slider never sends either, but a script or a damaged
// asset may, and the effect must not be broken by it.
template <int Count>
class EffectParameters {
public:
    explicit EffectParameters(const UnityAudioParameterDefinition* definitions) : fDefinitions(definitions)
    {
        for (int i = 0; i < Count; ++i) fValues[i].store(definitions[i].defaultval, std::memory_order_relaxed);
    }

    static bool isIndex(int index) { return index >= 0 && index < Count; }

    // False for an index out of range. [any thread, real-time safe]
    bool set(int index, float value)
    {
        if (!isIndex(index)) return false;
        if (std::isnan(value)) return true;
        const UnityAudioParameterDefinition& definition = fDefinitions[index];
        fValues[index].store(std::fmin(std::fmax(value, definition.min), definition.max), std::memory_order_relaxed);
        return true;
    }

    // The value last set (or the default); 0 for an index out of range.
    // [any thread, real-time safe]
    float get(int index) const { return isIndex(index) ? fValues[index].load(std::memory_order_relaxed) : 0.0f; }

    // Calls apply(index, value) for each value that changed since the last
    // call (every one on the first). [audio thread, real-time safe]
    template <class Apply>
    void takeChanges(Apply&& apply)
    {
        for (int i = 0; i < Count; ++i) {
            const float value = get(i);
            if (fTaken && sameBits(value, fApplied[i])) continue;
            fApplied[i] = value;
            apply(i, value);
        }
        fTaken = true;
    }

private:
    const UnityAudioParameterDefinition* fDefinitions;
    std::atomic<float> fValues[Count];
    float fApplied[Count] = {};  // the audio thread's
    bool fTaken = false;
};
