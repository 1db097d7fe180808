// The exported C functions. Each one only turns the handle back into its
// context, applies the guards a C# caller needs (null context, index
// range), and makes one call; none lets an exception out.
#include "plugin/OrvikPlugin.h"

#include <new>

#include "dsp/mydsp.h"
#include "plugin/unitypolydsp.h"
#include "poly/mydsp_poly.h"

namespace {

unitypolydsp* contextOf(OrvikContext* context)
{
    return reinterpret_cast<unitypolydsp*>(context);
}

// The registry reads 0 and ignores writes for an index outside its table;
// only its texts need this test, as the host gets NULL rather than "".
bool isParam(unitypolydsp* self, int index)
{
    return self && index >= 0 && index < self->registry().getParamsCount();
}

}  // namespace

extern "C" {

ORVIK_EXPORT OrvikContext* Orvik_contextNew(int blockSize, int voices)
{
    try {
        return reinterpret_cast<OrvikContext*>(new unitypolydsp(blockSize, voices));
    } catch (...) {
        return nullptr;  // out of memory: the host gets no context
    }
}

ORVIK_EXPORT void Orvik_contextInit(OrvikContext* context, int sampleRate)
{
    if (unitypolydsp* self = contextOf(context)) self->init(sampleRate);
}

ORVIK_EXPORT void Orvik_process(OrvikContext* context, float* input, float* output, int frames, int channels)
{
    if (unitypolydsp* self = contextOf(context)) self->unityProcess(input, output, frames, channels, channels);
}

ORVIK_EXPORT void Orvik_delete(OrvikContext* context)
{
    delete contextOf(context);
}

ORVIK_EXPORT int Orvik_getSampleRate(OrvikContext* context)
{
    unitypolydsp* self = contextOf(context);
    return self ? self->getSampleRate() : 0;
}

ORVIK_EXPORT int Orvik_getNumInputChannels(OrvikContext* context)
{
    unitypolydsp* self = contextOf(context);
    return self ? self->getNumInputs() : 0;
}

ORVIK_EXPORT int Orvik_getNumOutputChannels(OrvikContext* context)
{
    unitypolydsp* self = contextOf(context);
    return self ? self->getNumOutputs() : 0;
}

ORVIK_EXPORT void Orvik_setParameterValue(OrvikContext* context, int index, float value)
{
    if (unitypolydsp* self = contextOf(context)) self->registry().setParamValue(index, value);
}

ORVIK_EXPORT float Orvik_getParameterValue(OrvikContext* context, int index)
{
    unitypolydsp* self = contextOf(context);
    return self ? self->registry().getParamValue(index) : 0.0f;
}

ORVIK_EXPORT float Orvik_getParamMin(OrvikContext* context, int index)
{
    unitypolydsp* self = contextOf(context);
    return self ? self->registry().getParamMin(index) : 0.0f;
}

ORVIK_EXPORT float Orvik_getParamMax(OrvikContext* context, int index)
{
    unitypolydsp* self = contextOf(context);
    return self ? self->registry().getParamMax(index) : 0.0f;
}

ORVIK_EXPORT void Orvik_keyOn(OrvikContext* context, int channel, int pitch, int velocity)
{
    if (unitypolydsp* self = contextOf(context)) self->allocator().keyOn(channel, pitch, velocity);
}

ORVIK_EXPORT void Orvik_keyOff(OrvikContext* context, int channel, int pitch, int velocity)
{
    if (unitypolydsp* self = contextOf(context)) self->allocator().keyOff(channel, pitch, velocity);
}

ORVIK_EXPORT void Orvik_ctrlChange(OrvikContext* context, int channel, int controller, int value)
{
    if (unitypolydsp* self = contextOf(context)) self->allocator().ctrlChange(channel, controller, value);
}

ORVIK_EXPORT void Orvik_allNotesOff(OrvikContext* context, bool hard)
{
    if (unitypolydsp* self = contextOf(context)) self->allocator().allNotesOff(hard);
}

ORVIK_EXPORT void Orvik_setMessagesEnabled(OrvikContext* context, bool enabled)
{
    if (unitypolydsp* self = contextOf(context)) self->allocator().setMessagesEnabled(enabled);
}

ORVIK_EXPORT int Orvik_getParamCount(OrvikContext* context)
{
    unitypolydsp* self = contextOf(context);
    return self ? self->registry().getParamsCount() : 0;
}

ORVIK_EXPORT int Orvik_getParamIndex(OrvikContext* context, const char* name)
{
    unitypolydsp* self = contextOf(context);
    return self ? self->registry().getParamIndex(name) : -1;
}

ORVIK_EXPORT const char* Orvik_getParamPath(OrvikContext* context, int index)
{
    unitypolydsp* self = contextOf(context);
    return isParam(self, index) ? self->registry().getParamAddress(index) : nullptr;
}

ORVIK_EXPORT const char* Orvik_getParamLabel(OrvikContext* context, int index)
{
    unitypolydsp* self = contextOf(context);
    return isParam(self, index) ? self->registry().getParamLabel(index) : nullptr;
}

ORVIK_EXPORT float Orvik_getParamInit(OrvikContext* context, int index)
{
    unitypolydsp* self = contextOf(context);
    return self ? self->registry().getParamInit(index) : 0.0f;
}

// The oscillator's table generator, for hosts that fill a table of their own.
ORVIK_EXPORT mydspSIG0* newmydspSIG0(void)
{
    return new (std::nothrow) mydspSIG0();
}

ORVIK_EXPORT void deletemydspSIG0(mydspSIG0* generator)
{
    delete generator;
}

}  // extern "C"
