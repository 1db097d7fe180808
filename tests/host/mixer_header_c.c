/* The mixer library's public header compiles as plain C: a C caller can
 * name every function it declares. Built, never run. */
#include "mixer/AudioPluginOrvik.h"

typedef struct {
    int (*definitions)(struct UnityAudioEffectDefinition***);
    bool (*keyOn)(int, uint64_t, int, int);
    bool (*keyOff)(int, uint64_t, int);
    bool (*ctrlChange)(int, uint64_t, int, int);
    bool (*allNotesOff)(int, uint64_t, bool);
    bool (*pitchBend)(int, uint64_t, int);
} MixerFunctions;

const MixerFunctions* mixerFunctionsInC(void);

const MixerFunctions* mixerFunctionsInC(void)
{
    static const MixerFunctions functions = {
        UnityGetAudioEffectDefinitions, Orvik_mixerKeyOn,       Orvik_mixerKeyOff,
        Orvik_mixerCtrlChange,          Orvik_mixerAllNotesOff, Orvik_mixerPitchBend};
    return &functions;
}
