/*
 * Runs the DSP over the host's frames in segments of at most one block, through channel arrays
 * allocated at construction. Parameter changes wait in fParameters until process takes them, then
 * reach the DSP's controls through registry indices looked up once by name.
 */
#include "mixer/OscEffect.h"

#include <algorithm>

#include "mixer/InterleavedFrames.h"

UnityAudioParameterDefinition OscEffect::sDefinitions[kParameterCount] = {
#define ORVIK_PARAMETER_DEFINITION(id, name, unit, description, min, max, init, scale, exponent)                       \
    {name, unit, description, min, max, init, scale, exponent},
    ORVIK_OSC_PARAMETERS(ORVIK_PARAMETER_DEFINITION)
#undef ORVIK_PARAMETER_DEFINITION
};

OscEffect::OscEffect(const HostSettings& settings)
    : fInputs(settings.blockSize, 2), fOutputs(settings.blockSize, 2), fBlockSize(settings.blockSize)
{
    fDSP.buildUserInterface(&fRegistry);
    fDSP.init(settings.sampleRate);
    // Every parameter is the DSP's own control of the same name.
    for (int i = 0; i < kParameterCount; ++i) fRegistryIndex[i] = fRegistry.getParamIndex(sDefinitions[i].name);
}

void OscEffect::apply(int parameter, float value)
{
    fRegistry.setParamValue(fRegistryIndex[parameter], value);
}

void OscEffect::process(uint64_t /*tick*/, const InterleavedFrames& frames, int length)
{
    // Taken once, before the first segment, so all segments of this call compute with the same
    // settings.
    fParameters.takeChanges([this](int parameter, float value) { apply(parameter, value); });
    // With a block size of 1024, 2500 frames run as 1024, 1024 and 452.
    for (int first = 0; first < length; first += fBlockSize) {
        const int count = std::min(fBlockSize, length - first);
        frames.read(first, count, fInputs.buffers(), 2);
        fDSP.compute(count, fInputs.buffers(), fOutputs.buffers());
        frames.write(first, count, fOutputs.buffers(), 2);
        frames.passThrough(first, count, 2, false);
    }
}
