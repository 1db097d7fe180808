#pragma once
#include <algorithm>
#include <new>

#include "dsp/FloatingPointGuard.h"
#include "mixer/HostSettings.h"
#include "mixer/InterleavedFrames.h"
#include "mixer/MixerInterface.h"

// The engine's callbacks for one effect class, each a trampoline: it finds
// the instance in state->effectdata, applies the guards a careful host
// still needs, and makes one call. None lets an exception out, and every
// one that computes does so under FloatingPointGuard: an effect's tables
// and constants, a parameter's clamping and a count's conversion must not
// depend on the calling thread's rounding mode, nor trap on its unmasked
// exceptions. The state is read through a pointer, field by field among
// those every host gives, and past them only as HostSettings copies them.
//
// Effect needs: a constructor from HostSettings, process(tick, frames,
// length), setParameter(index, value) returning false for an index out of
// range, and parameters() with get(index) and isIndex(index).
template <class Effect>
struct EffectCallbacks {
    static Effect* from(UnityAudioEffectState* state)
    {
        return state ? static_cast<Effect*>(state->effectdata) : nullptr;
    }

    static int ORVIK_MIXER_CALLBACK create(UnityAudioEffectState* state) noexcept
    {
        if (!state) return mixer_interface::kUnsupported;
        const FloatingPointGuard environment;
        try {
            state->effectdata = new Effect(HostSettings::read(state));
            return mixer_interface::kOk;
        } catch (...) {
            state->effectdata = nullptr;  // out of memory: process writes silence
            return mixer_interface::kUnsupported;
        }
    }

    static int ORVIK_MIXER_CALLBACK release(UnityAudioEffectState* state) noexcept
    {
        delete from(state);
        if (state) state->effectdata = nullptr;
        return mixer_interface::kOk;
    }

    // Channel counts and buffers as the effect may trust them. An input
    // that is also the output but laid out with another channel count
    // cannot be read frame by frame without being overwritten first: it is
    // taken as silence rather than as garbage.
    static InterleavedFrames frames(float* in, float* out, int inChannels, int outChannels)
    {
        if (!in || inChannels < 0 || (in == out && inChannels != outChannels)) inChannels = 0;
        return InterleavedFrames{in, out, inChannels, outChannels};
    }

    static int ORVIK_MIXER_CALLBACK process(UnityAudioEffectState* state, float* in, float* out, unsigned int length,
                                            int inChannels, int outChannels) noexcept
    {
        if (!state || !out || outChannels <= 0) return mixer_interface::kOk;
        InterleavedFrames host = frames(in, out, inChannels, outChannels);
        Effect* effect = from(state);
        // No subnormal reaches the host or slows the block down, and the
        // rounding is the same on every host.
        const FloatingPointGuard flush;
        for (unsigned int done = 0; done < length;) {
            const int count = static_cast<int>(std::min(length - done, kMaxRun));
            if (effect) {
                effect->process(state->currdsptick + done, host, count);
            } else {
                host.passThrough(0, count, 0, true);  // no instance (out of memory): silence
            }
            host.advance(count);
            done += static_cast<unsigned int>(count);
        }
        return mixer_interface::kOk;
    }

    static int ORVIK_MIXER_CALLBACK setFloatParameter(UnityAudioEffectState* state, int index, float value) noexcept
    {
        if (!Effect::parameters_type::isIndex(index)) return mixer_interface::kUnsupported;
        Effect* effect = from(state);
        const FloatingPointGuard environment;
        if (effect) effect->setParameter(index, value);
        return mixer_interface::kOk;
    }

    static int ORVIK_MIXER_CALLBACK getFloatParameter(UnityAudioEffectState* state, int index, float* value,
                                                      char* valuestr) noexcept
    {
        if (!Effect::parameters_type::isIndex(index)) return mixer_interface::kUnsupported;
        Effect* effect = from(state);
        // The text's capacity is not stated: it gets only its terminator.
        if (valuestr) valuestr[0] = '\0';
        if (value) *value = effect ? effect->parameters().get(index) : Effect::sDefinitions[index].defaultval;
        return mixer_interface::kOk;
    }

    // Named values for an Editor view: each effect's floatBuffer fills
    // `buffer` for the names it knows.
    static int ORVIK_MIXER_CALLBACK getFloatBuffer(UnityAudioEffectState* state, const char* name, float* buffer,
                                                   int numsamples) noexcept
    {
        Effect* effect = from(state);
        if (!effect || !name || !buffer || numsamples <= 0) return mixer_interface::kUnsupported;
        const FloatingPointGuard environment;
        return effect->floatBuffer(name, buffer, numsamples) ? mixer_interface::kOk : mixer_interface::kUnsupported;
    }

    // The longest run the effects are given at once, so that frame indices
    // stay far inside int whatever length a host sends.
    static constexpr unsigned int kMaxRun = 1u << 20;
};
