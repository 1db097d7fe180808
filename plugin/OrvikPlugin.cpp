// The exported C functions. Each one applies the guards a C# caller needs
// (null context, index range, creation bounds) and makes one call on the
// context. Every one that computes does so in the library's own
// floating-point environment (FloatingPointGuard), so neither the host's
// rounding mode nor its unmasked exceptions reach the sound, and the host's
// environment is as it was on return. Every one is noexcept, as the header
// declares: an exception could only come from an allocation, and only
// creation allocates, which catches it.
#include "plugin/OrvikPlugin.h"

#include <new>

#include "dsp/FloatingPointGuard.h"
#include "dsp/mydsp.h"
#include "plugin/OrvikContext.h"
#include "plugin/PluginDsp.h"
#include "poly/mydsp_poly.h"

namespace {

// The registry reads 0 and ignores writes for an index outside its table;
// only its texts need this test, as the host gets NULL rather than "".
bool isParam(OrvikContext* context, int index)
{
    return context && index >= 0 && index < context->registry().getParamsCount();
}

}  // namespace

extern "C" {

ORVIK_EXPORT OrvikContext* Orvik_contextNew(int blockSize, int voices) noexcept
{
    // Refused before anything is allocated: a count beyond these would
    // spend seconds and gigabytes before failing, if it failed at all.
    if (blockSize > ORVIK_MAX_BLOCK_SIZE || voices > ORVIK_MAX_VOICES) return nullptr;
    const FloatingPointGuard environment;
    try {
        return new OrvikContext(blockSize, voices, plugin_dsp::make());
    } catch (...) {
        return nullptr;  // out of memory: the host gets no context
    }
}

ORVIK_EXPORT void Orvik_contextInit(OrvikContext* context, int sampleRate) noexcept
{
    if (!context) return;
    const FloatingPointGuard environment;
    context->init(sampleRate);
}

ORVIK_EXPORT void Orvik_process(OrvikContext* context, float* input, float* output, int frames, int channels) noexcept
{
    if (!context) return;
    const FloatingPointGuard environment;
    context->unityProcess(input, output, frames, channels, channels);
}

ORVIK_EXPORT void Orvik_delete(OrvikContext* context) noexcept
{
    delete context;
}

ORVIK_EXPORT int Orvik_getSampleRate(OrvikContext* context) noexcept
{
    return context ? context->getSampleRate() : 0;
}

ORVIK_EXPORT int Orvik_getNumInputChannels(OrvikContext* context) noexcept
{
    return context ? context->getNumInputs() : 0;
}

ORVIK_EXPORT int Orvik_getNumOutputChannels(OrvikContext* context) noexcept
{
    return context ? context->getNumOutputs() : 0;
}

ORVIK_EXPORT void Orvik_setParameterValue(OrvikContext* context, int index, float value) noexcept
{
    if (context) context->registry().setParamValue(index, value);
}

ORVIK_EXPORT float Orvik_getParameterValue(OrvikContext* context, int index) noexcept
{
    return context ? context->registry().getParamValue(index) : 0.0f;
}

ORVIK_EXPORT float Orvik_getParamMin(OrvikContext* context, int index) noexcept
{
    return context ? context->registry().getParamMin(index) : 0.0f;
}

ORVIK_EXPORT float Orvik_getParamMax(OrvikContext* context, int index) noexcept
{
    return context ? context->registry().getParamMax(index) : 0.0f;
}

ORVIK_EXPORT void Orvik_keyOn(OrvikContext* context, int channel, int pitch, int velocity) noexcept
{
    if (!context) return;
    const FloatingPointGuard environment;
    context->allocator().keyOn(channel, pitch, velocity);
}

ORVIK_EXPORT void Orvik_keyOff(OrvikContext* context, int channel, int pitch, int velocity) noexcept
{
    if (!context) return;
    const FloatingPointGuard environment;
    context->allocator().keyOff(channel, pitch, velocity);
}

ORVIK_EXPORT void Orvik_ctrlChange(OrvikContext* context, int channel, int controller, int value) noexcept
{
    if (!context) return;
    const FloatingPointGuard environment;
    context->allocator().ctrlChange(channel, controller, value);
}

ORVIK_EXPORT void Orvik_allNotesOff(OrvikContext* context, bool hard) noexcept
{
    if (!context) return;
    const FloatingPointGuard environment;
    context->allocator().allNotesOff(hard);
}

ORVIK_EXPORT void Orvik_setMessagesEnabled(OrvikContext* context, bool enabled) noexcept
{
    if (context) context->allocator().setMessagesEnabled(enabled);
}

// The fade's step is computed here (and again at each init): in the
// library's environment, so that neither the host's rounding mode nor a
// flag it raised reaches the host.
ORVIK_EXPORT void Orvik_setReleaseTime(OrvikContext* context, float seconds) noexcept
{
    if (!context) return;
    const FloatingPointGuard environment;
    context->allocator().setReleaseTime(seconds);
}

ORVIK_EXPORT void Orvik_setVelocityGain(OrvikContext* context, bool enabled) noexcept
{
    if (context) context->allocator().setVelocityGain(enabled);
}

ORVIK_EXPORT void Orvik_setSustainPedal(OrvikContext* context, bool enabled) noexcept
{
    if (!context) return;
    const FloatingPointGuard environment;
    context->allocator().setSustainPedal(enabled);
}

ORVIK_EXPORT void Orvik_pitchWheel(OrvikContext* context, int channel, int value) noexcept
{
    if (!context) return;
    const FloatingPointGuard environment;
    context->allocator().pitchWheel(channel, value);
}

ORVIK_EXPORT void Orvik_setPitchBendRange(OrvikContext* context, float semitones) noexcept
{
    if (!context) return;
    const FloatingPointGuard environment;
    context->allocator().setPitchBendRange(semitones);
}

ORVIK_EXPORT int Orvik_getParamCount(OrvikContext* context) noexcept
{
    return context ? context->registry().getParamsCount() : 0;
}

ORVIK_EXPORT int Orvik_getParamIndex(OrvikContext* context, const char* name) noexcept
{
    return context ? context->registry().getParamIndex(name) : -1;
}

ORVIK_EXPORT const char* Orvik_getParamPath(OrvikContext* context, int index) noexcept
{
    return isParam(context, index) ? context->registry().getParamAddress(index) : nullptr;
}

ORVIK_EXPORT const char* Orvik_getParamLabel(OrvikContext* context, int index) noexcept
{
    return isParam(context, index) ? context->registry().getParamLabel(index) : nullptr;
}

ORVIK_EXPORT float Orvik_getParamInit(OrvikContext* context, int index) noexcept
{
    return context ? context->registry().getParamInit(index) : 0.0f;
}

ORVIK_EXPORT const char* Orvik_getParamMetadata(OrvikContext* context, int index, const char* key) noexcept
{
    return isParam(context, index) ? context->registry().getMetadata(index, key) : nullptr;
}

ORVIK_EXPORT const char* Orvik_version() noexcept
{
    return ORVIK_VERSION;
}

// The oscillator's table generator, for hosts that fill a table of their own.
ORVIK_EXPORT mydspSIG0* newmydspSIG0(void) noexcept
{
    return new (std::nothrow) mydspSIG0();
}

ORVIK_EXPORT void deletemydspSIG0(mydspSIG0* generator) noexcept
{
    delete generator;
}

}  // extern "C"
