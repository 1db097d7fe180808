/*
 * Checks at compile time that the host's own structs have the engine's layout, then loads the
 * library, resolves its entry points and drives effects through the definitions it returns.
 * LoadedLibrary::load fills the definitions and note functions that the tests read, and an Effect
 * calls create, process and release from one definition on one State. The callbacks lead into the
 * loaded library, so it has to stay loaded for as long as an Effect made from it lives.
 * Effect::process also keeps the state's clock, from which callers place their notes.
 */
#include "host/MixerHost.h"

#include <algorithm>
#include <cstring>

// The loader is plain C, shared with the C host programs, and casts as C does.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wold-style-cast"
#include "host/LibraryLoader.h"
#pragma GCC diagnostic pop

namespace mixer_host {

static_assert(sizeof(State) == kStateSize, "the engine's state is 80 bytes on every target");
static_assert(sizeof(Definition) == kDefinitionSize, "this host's definition has the engine's size");
static_assert(sizeof(ParameterDefinition) == kParameterSize, "this host's parameter has the engine's size");
static_assert(offsetof(Definition, flags) == 24 && offsetof(Definition, name) == 32 &&
                  offsetof(Definition, create) == 64,
              "the definition's fields sit where the engine reads them");
#if UINTPTR_MAX > 0xFFFFFFFFu
// The 4-byte flags at 40 are followed by 4 bytes of padding, because the pointer after them has to
// start at a multiple of 8.
static_assert(offsetof(State, effectdata) == 32 && offsetof(State, flags) == 40 && offsetof(State, internal) == 48 &&
                  offsetof(State, dspbuffersize) == 64 && offsetof(State, hostapiversion) == 68,
              "64-bit state offsets");
#elif defined(__i386__) && !defined(_WIN32)
// With 4-byte pointers nothing is padded here: effectdata 28, flags 32, internal 36,
// spatializerdata 40, dspbuffersize 44.
static_assert(offsetof(State, effectdata) == 28 && offsetof(State, flags) == 32 && offsetof(State, internal) == 36 &&
                  offsetof(State, dspbuffersize) == 44 && offsetof(State, hostapiversion) == 48,
              "32-bit x86 state offsets");
#endif

using GetDefinitions = int (*)(Definition***);

LoadedLibrary::~LoadedLibrary()
{
    if (library) closeLibrary(static_cast<Library>(library));
}

bool LoadedLibrary::load(const std::string& path)
{
    Library opened = openLibrary(path.c_str());
    // Stored before the checks, so the destructor unloads the library even when a later step makes
    // load return false.
    library = opened;
    if (!opened) return false;
    const auto findSymbol = [opened](const char* name) { return ::findSymbol(opened, name); };
    auto getDefinitions = reinterpret_cast<GetDefinitions>(findSymbol("UnityGetAudioEffectDefinitions"));
    notes.keyOn = reinterpret_cast<bool (*)(int, uint64_t, int, int)>(findSymbol("Orvik_mixerKeyOn"));
    notes.keyOff = reinterpret_cast<bool (*)(int, uint64_t, int)>(findSymbol("Orvik_mixerKeyOff"));
    notes.ctrlChange = reinterpret_cast<bool (*)(int, uint64_t, int, int)>(findSymbol("Orvik_mixerCtrlChange"));
    notes.allNotesOff = reinterpret_cast<bool (*)(int, uint64_t, bool)>(findSymbol("Orvik_mixerAllNotesOff"));
    notes.pitchBend = reinterpret_cast<bool (*)(int, uint64_t, int)>(findSymbol("Orvik_mixerPitchBend"));
    if (!getDefinitions || !notes.keyOn || !notes.keyOff || !notes.ctrlChange || !notes.allNotesOff || !notes.pitchBend)
        return false;
    Definition** array = nullptr;
    const int count = getDefinitions(&array);
    if (count < 0 || !array) return false;
    // Copies the pointers, not the definitions, which stay the library's own.
    definitions.assign(array, array + count);
    return true;
}

const Definition* LoadedLibrary::find(const char* name) const
{
    for (const Definition* definition : definitions) {
        // Compares at most the 32 bytes of the name field, so a name without a terminator is not
        // read past its end.
        if (std::strncmp(definition->name, name, sizeof definition->name) == 0) return definition;
    }
    return nullptr;
}

namespace {

// The attribute belongs to a function, so the callback is called through this one:
// RealtimeSanitizer then watches what the effect does inside it.
int processNonblocking(Process process, State* state, float* in, float* out, unsigned int frames, int inChannels,
                       int outChannels) HOST_NONBLOCKING
{
    return process(state, in, out, frames, inChannels, outChannels);
}

}  // namespace

Effect::Effect(const Definition& definition, int sampleRate, uint32_t dspBufferSize, uint32_t structSize, State* place)
    : fDefinition(definition), fState(place ? *place : fOwnState)
{
    // Clears no more than the host declares: 56 bytes for an older state on a 64-bit target, so
    // memory after a caller's `place` stays untouched.
    std::memset(&fState, 0, std::min<size_t>(structSize, kStateSize));
    fState.structsize = structSize;
    fState.samplerate = static_cast<uint32_t>(sampleRate);
    fState.flags = 1;  // playing
    if (structSize >= kStateSize) {
        fState.hostapiversion = 0x010402;
        fState.dspbuffersize = dspBufferSize;
    } else if (!place) {
        // What an older host leaves beyond its state is not the effect's
        // to read: make it a block size that would show if it were.
        fState.hostapiversion = 0x010402;
        fState.dspbuffersize = 3;
    }
    // Runs last, since create may read the rate and block size filled in above.
    fCreated = definition.create(&fState);
}

Effect::~Effect()
{
    release();
}

void Effect::release()
{
    // A release by hand is followed by the destructor's; the flag lets just the first reach the
    // library.
    if (fReleased) return;
    fReleased = true;
    fDefinition.release(&fState);
}

int Effect::process(float* in, float* out, unsigned int frames, int inChannels, int outChannels, uint64_t gap)
{
    // With the clock at 256, a gap of 100 and 256 frames, the effect sees prevdsptick 256 and
    // currdsptick 356, and tick() gives 612 afterwards.
    fState.prevdsptick = fState.currdsptick;
    fState.currdsptick += gap;
    const int result = processNonblocking(fDefinition.process, &fState, in, out, frames, inChannels, outChannels);
    fState.currdsptick += frames;
    return result;
}

float Effect::get(int index) const
{
    // Stays in place if the callback writes nothing, and so shows up as a value outside the
    // expected ranges.
    float value = -12345.0f;
    fDefinition.getfloatparameter(const_cast<State*>(&fState), index, &value, nullptr);
    return value;
}

int indexOf(const Definition& definition, const char* parameter)
{
    for (uint32_t i = 0; i < definition.numparameters; ++i) {
        // The comparison is exact, so "sustain" and "Sustain" of one effect are two parameters.
        if (std::strcmp(definition.paramdefs[i].name, parameter) == 0) return static_cast<int>(i);
    }
    return -1;
}

}  // namespace mixer_host
