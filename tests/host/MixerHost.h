#pragma once
// The engine's side of the Audio Mixer interface, declared again from the
// interface's documented layout rather than taken from the library: a test
// host that shares the library's declarations could not notice them drift.
// Also a loaded library's definitions and the calls a host makes on them.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#if defined(_WIN32) && !defined(_WIN64)
#define HOST_CALLBACK __stdcall
#else
#define HOST_CALLBACK
#endif

// RealtimeSanitizer, where it is built in, stops the process at the first
// allocation, lock or system call inside a function marked so.
#if defined(__has_feature)
#if __has_feature(realtime_sanitizer)
#define HOST_NONBLOCKING [[clang::nonblocking]]
#pragma clang diagnostic ignored "-Wfunction-effects"
#endif
#endif
#ifndef HOST_NONBLOCKING
#define HOST_NONBLOCKING
#endif

namespace mixer_host {

struct State {
    union {
        struct {
            uint32_t structsize;
            uint32_t samplerate;
            uint64_t currdsptick;
            uint64_t prevdsptick;
            float* sidechainbuffer;
            void* effectdata;
            uint32_t flags;
            void* internal;
            void* spatializerdata;
            uint32_t dspbuffersize;
            uint32_t hostapiversion;
            void* ambisonicdata;
        };
        unsigned char pad[80];
    };
};

struct ParameterDefinition {
    char name[16];
    char unit[16];
    const char* description;
    float min, max, defaultval, displayscale, displayexponent;
};

using Create = int(HOST_CALLBACK*)(State*);
using Process = int(HOST_CALLBACK*)(State*, float*, float*, unsigned int, int, int);
using SetPosition = int(HOST_CALLBACK*)(State*, unsigned int);
using SetFloat = int(HOST_CALLBACK*)(State*, int, float);
using GetFloat = int(HOST_CALLBACK*)(State*, int, float*, char*);
using GetBuffer = int(HOST_CALLBACK*)(State*, const char*, float*, int);

struct Definition {
    uint32_t structsize, paramstructsize, apiversion, pluginversion, channels, numparameters;
    uint64_t flags;
    char name[32];
    Create create;
    Create release;
    Create reset;
    Process process;
    SetPosition setposition;
    ParameterDefinition* paramdefs;
    SetFloat setfloatparameter;
    GetFloat getfloatparameter;
    GetBuffer getfloatbuffer;
};

// The sizes the engine's interface measures on each target.
#if UINTPTR_MAX > 0xFFFFFFFFu
constexpr uint32_t kDefinitionSize = 136, kParameterSize = 64;
#elif defined(__i386__) && !defined(_WIN32)
constexpr uint32_t kDefinitionSize = 100, kParameterSize = 56;  // 8-byte fields aligned to 4
#else
constexpr uint32_t kDefinitionSize = 104, kParameterSize = 56;
#endif
constexpr size_t kStateSize = 80;
// A host from before dspbuffersize: its state ends after `internal`.
constexpr uint32_t kOlderStateSize = offsetof(State, internal) + sizeof(void*);

// The note functions a script calls.
struct NoteFunctions {
    bool (*keyOn)(int, uint64_t, int, int);
    bool (*keyOff)(int, uint64_t, int);
    bool (*ctrlChange)(int, uint64_t, int, int);
    bool (*allNotesOff)(int, uint64_t, bool);
    bool (*pitchBend)(int, uint64_t, int);
};

// The library as the engine finds it: loaded by path, its definitions read.
struct LoadedLibrary {
    LoadedLibrary() = default;
    ~LoadedLibrary();  // unloads it
    LoadedLibrary(const LoadedLibrary&) = delete;
    LoadedLibrary& operator=(const LoadedLibrary&) = delete;

    void* library = nullptr;  // the loader's handle
    std::vector<Definition*> definitions;
    NoteFunctions notes{};

    bool load(const std::string& path);
    const Definition* find(const char* name) const;
};

// The path the test program was given.
const std::string& libraryPath();

// One effect instance driven through its definition, as the engine does.
class Effect {
public:
    // The state is the effect's own, or lies at `place` (which holds at
    // least `structSize` bytes; none beyond them is touched).
    Effect(const Definition& definition, int sampleRate, uint32_t dspBufferSize, uint32_t structSize = kStateSize,
           State* place = nullptr);
    ~Effect();
    Effect(const Effect&) = delete;
    Effect& operator=(const Effect&) = delete;

    bool created() const { return fCreated == 0 && fState.effectdata; }
    // Processes `frames` frames at the current tick and moves the tick on;
    // `gap` frames are skipped first (the effect was bypassed).
    int process(float* in, float* out, unsigned int frames, int inChannels, int outChannels, uint64_t gap = 0);
    int set(int index, float value) { return fDefinition.setfloatparameter(&fState, index, value); }
    float get(int index) const;
    uint64_t tick() const { return fState.currdsptick; }
    State& state() { return fState; }
    const Definition& definition() const { return fDefinition; }
    // Releases now rather than at destruction.
    void release();

private:
    const Definition& fDefinition;
    State fOwnState{};
    State& fState;
    int fCreated = -1;
    bool fReleased = false;
};

int indexOf(const Definition& definition, const char* parameter);

}  // namespace mixer_host
