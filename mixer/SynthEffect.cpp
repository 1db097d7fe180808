#include "mixer/SynthEffect.h"

#include <memory>

#include "dsp/mydsp.h"
#include "poly/mydsp_poly.h"

UnityAudioParameterDefinition SynthEffect::sDefinitions[kParameterCount] = {
#define ORVIK_PARAMETER_DEFINITION(id, name, unit, description, min, max, init, scale, exponent)                       \
    {name, unit, description, min, max, init, scale, exponent},
    ORVIK_SYNTH_PARAMETERS(ORVIK_PARAMETER_DEFINITION)
#undef ORVIK_PARAMETER_DEFINITION
};

SynthEffect::SynthEffect(const HostSettings& settings) : VoicesEffect(settings, std::make_unique<mydsp>())
{
    fVolumeIndex = registry().getParamIndex("volume");
    fPanicIndex = registry().getParamIndex("Panic");
}

bool SynthEffect::setParameter(int index, float value)
{
    if (index == kInstance) value = setInstance(value);
    return fParameters.set(index, value);
}

void SynthEffect::process(uint64_t tick, const InterleavedFrames& frames, int length)
{
    fParameters.takeChanges([this](int parameter, float value) { apply(parameter, value); });
    play(tick, frames, length);
}

void SynthEffect::applyInstance(float /*value*/)
{
    // Followed from fWantedInstance at every block, which also notices a
    // number that has become free.
}

void SynthEffect::applyVolume(float value)
{
    registry().setParamValue(fVolumeIndex, value);
}

void SynthEffect::applyTone(float value)
{
    setTone(value >= 0.5f);
}

void SynthEffect::applyPanic(float value)
{
    registry().setParamValue(fPanicIndex, value);
}

// Unlike the exported functions' defaults, the effect's own (0.05 s, on)
// make a key-off end the note and a softer note sound softer, as someone
// playing notes expects; 0 and off give the allocator's plain behaviour.
void SynthEffect::applyRelease(float value)
{
    allocator().setReleaseTime(value);
}

void SynthEffect::applyVelocity(float value)
{
    allocator().setVelocityGain(value >= 0.5f);
}

// Like "Release" and "Velocity", on and 2 semitones unlike the exported
// functions' defaults: a MIDI file's pedal and bends are heard.
void SynthEffect::applySustain(float value)
{
    allocator().setSustainPedal(value >= 0.5f);
}

void SynthEffect::applyBendRange(float value)
{
    allocator().setPitchBendRange(value);
}

void SynthEffect::apply(int parameter, float value)
{
    switch (parameter) {
#define ORVIK_PARAMETER_APPLY(id, ...)                                                                                 \
    case k##id: apply##id(value); break;
        ORVIK_SYNTH_PARAMETERS(ORVIK_PARAMETER_APPLY)
#undef ORVIK_PARAMETER_APPLY
        default: break;
    }
}
