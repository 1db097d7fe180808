#pragma once
// The engine's Audio Mixer plug-in interface as this library sees it: the
// structs the engine and the library exchange and the callbacks it calls.
// Written here from the interface's documented layout; the field order,
// types and natural alignment are what make it binary compatible, so none
// may move. A test compares every size with the engine's measured ones on
// each target.
#include <cstdint>

// The callbacks' calling convention: __stdcall on 32-bit Windows only, the
// platform's default C convention everywhere else.
#if defined(_WIN32) && !defined(_WIN64)
#define ORVIK_MIXER_CALLBACK __stdcall
#else
#define ORVIK_MIXER_CALLBACK
#endif

namespace mixer_interface {

// The version of the interface the definitions are written for.
constexpr uint32_t kApiVersion = 0x010402;
// The first host version whose state carries dspbuffersize and hostapiversion.
constexpr uint32_t kBufferSizeApiVersion = 0x010300;

// Every callback's result.
constexpr int kOk = 0;
constexpr int kUnsupported = 1;

// UnityAudioEffectState::flags.
constexpr uint32_t kStatePlaying = 1;
constexpr uint32_t kStatePaused = 2;
constexpr uint32_t kStateMuted = 4;

}  // namespace mixer_interface

extern "C" {

// What the engine passes to every callback. A union with an 80-byte pad:
// the same size on every target, whatever the fields' alignment. Fields
// after `internal` exist only in newer hosts; the host's `structsize` says
// how many it filled.
struct UnityAudioEffectState {
    union {
        struct {
            uint32_t structsize;
            uint32_t samplerate;
            uint64_t currdsptick;  // sample position of this block's first frame
            uint64_t prevdsptick;  // the previous block's; a gap means a bypass
            float* sidechainbuffer;
            void* effectdata;  // the instance create made
            uint32_t flags;
            void* internal;  // the host's own
            void* spatializerdata;
            uint32_t dspbuffersize;  // frames per process call
            uint32_t hostapiversion;
            void* ambisonicdata;
        };
        unsigned char pad[80];
    };
};

// One parameter as the mixer shows it.
struct UnityAudioParameterDefinition {
    char name[16];
    char unit[16];
    const char* description;
    float min;
    float max;
    float defaultval;
    float displayscale;
    float displayexponent;
};

using UnityAudioEffect_CreateCallback = int(ORVIK_MIXER_CALLBACK*)(UnityAudioEffectState* state);
using UnityAudioEffect_ReleaseCallback = int(ORVIK_MIXER_CALLBACK*)(UnityAudioEffectState* state);
using UnityAudioEffect_ResetCallback = int(ORVIK_MIXER_CALLBACK*)(UnityAudioEffectState* state);
using UnityAudioEffect_ProcessCallback = int(ORVIK_MIXER_CALLBACK*)(UnityAudioEffectState* state, float* inbuffer,
                                                                    float* outbuffer, unsigned int length,
                                                                    int inchannels, int outchannels);
using UnityAudioEffect_SetPositionCallback = int(ORVIK_MIXER_CALLBACK*)(UnityAudioEffectState* state, unsigned int pos);
using UnityAudioEffect_SetFloatParameterCallback = int(ORVIK_MIXER_CALLBACK*)(UnityAudioEffectState* state, int index,
                                                                              float value);
using UnityAudioEffect_GetFloatParameterCallback = int(ORVIK_MIXER_CALLBACK*)(UnityAudioEffectState* state, int index,
                                                                              float* value, char* valuestr);
using UnityAudioEffect_GetFloatBufferCallback = int(ORVIK_MIXER_CALLBACK*)(UnityAudioEffectState* state,
                                                                           const char* name, float* buffer,
                                                                           int numsamples);

// One effect as the mixer lists it.
struct UnityAudioEffectDefinition {
    uint32_t structsize;
    uint32_t paramstructsize;
    uint32_t apiversion;
    uint32_t pluginversion;
    uint32_t channels;  // 0: any channel counts
    uint32_t numparameters;
    uint64_t flags;  // 0: a plain effect
    char name[32];   // how the mixer and saved mixers know the effect
    UnityAudioEffect_CreateCallback create;
    UnityAudioEffect_ReleaseCallback release;
    UnityAudioEffect_ResetCallback reset;
    UnityAudioEffect_ProcessCallback process;
    UnityAudioEffect_SetPositionCallback setposition;
    UnityAudioParameterDefinition* paramdefs;
    UnityAudioEffect_SetFloatParameterCallback setfloatparameter;
    UnityAudioEffect_GetFloatParameterCallback getfloatparameter;
    UnityAudioEffect_GetFloatBufferCallback getfloatbuffer;
};

}  // extern "C"

static_assert(sizeof(UnityAudioEffectState) == 80, "the state is 80 bytes on every target");
