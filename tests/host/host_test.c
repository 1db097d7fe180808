/* Drives the plug-in as a host would: loaded at run time (dlopen, or
 * LoadLibrary on Windows), every entry point called through a resolved
 * pointer, buffers processed in place. Plain C, so it also proves that the
 * public header is C. */
#include <math.h>
#include <stdio.h>
#include <string.h>

#include "host/LibraryLoader.h"
#include "plugin/OrvikPlugin.h"

/* Counts failed checks and missing entry points over the whole run; load and the reload loop in
   main look at it as well as the exit code. */
static int failures = 0;
/* Counts a failure and goes on, so one run reports all the checks that fail. The do-while makes
   the macro a single statement that also fits under an if without braces. */
#define CHECK(condition)                                                                                               \
    do {                                                                                                               \
        if (!(condition)) {                                                                                            \
            fprintf(stderr, "%s:%d: CHECK failed: %s\n", __FILE__, __LINE__, #condition);                              \
            ++failures;                                                                                                \
        }                                                                                                              \
    } while (0)

/* One pointer for each entry point. They are valid while the library is loaded; after closeLibrary
   they must not be called until load has filled them again. */
static struct {
    OrvikContext* (*contextNew)(int, int);
    void (*contextInit)(OrvikContext*, int);
    void (*process)(OrvikContext*, float*, float*, int, int);
    void (*destroy)(OrvikContext*);
    int (*getSampleRate)(OrvikContext*);
    int (*getNumInputChannels)(OrvikContext*);
    int (*getNumOutputChannels)(OrvikContext*);
    void (*setParameterValue)(OrvikContext*, int, float);
    float (*getParameterValue)(OrvikContext*, int);
    float (*getParamMin)(OrvikContext*, int);
    float (*getParamMax)(OrvikContext*, int);
    void (*keyOn)(OrvikContext*, int, int, int);
    void (*keyOff)(OrvikContext*, int, int, int);
    void (*ctrlChange)(OrvikContext*, int, int, int);
    void (*allNotesOff)(OrvikContext*, bool);
    int (*getParamCount)(OrvikContext*);
    int (*getParamIndex)(OrvikContext*, const char*);
    const char* (*getParamPath)(OrvikContext*, int);
    const char* (*getParamLabel)(OrvikContext*, int);
    float (*getParamInit)(OrvikContext*, int);
    const char* (*version)(void);
    mydspSIG0* (*newSIG0)(void);
    void (*deleteSIG0)(mydspSIG0*);
} api;

/* A missing name is counted and the search goes on, so that one run lists all the missing names
   before load reports failure. */
static void* resolve(Library library, const char* name)
{
    void* symbol = findSymbol(library, name);
    if (!symbol) {
        fprintf(stderr, "missing entry point %s\n", name);
        ++failures;
    }
    return symbol;
}

/* ISO C defines no cast from an object pointer to a function pointer, so the address is written
   through a void** that points at the field. `library` is the variable of the function's
   surroundings, here the static below. */
#define RESOLVE(field, name) *(void**)(&api.field) = resolve(library, name)

/* The handle of the current load, kept here so that main can close it between reloads. */
static Library library;

static int load(const char* path)
{
    library = openLibrary(path);
    if (!library) return 0;
    RESOLVE(contextNew, "Orvik_contextNew");
    RESOLVE(contextInit, "Orvik_contextInit");
    RESOLVE(process, "Orvik_process");
    RESOLVE(destroy, "Orvik_delete");
    RESOLVE(getSampleRate, "Orvik_getSampleRate");
    RESOLVE(getNumInputChannels, "Orvik_getNumInputChannels");
    RESOLVE(getNumOutputChannels, "Orvik_getNumOutputChannels");
    RESOLVE(setParameterValue, "Orvik_setParameterValue");
    RESOLVE(getParameterValue, "Orvik_getParameterValue");
    RESOLVE(getParamMin, "Orvik_getParamMin");
    RESOLVE(getParamMax, "Orvik_getParamMax");
    RESOLVE(keyOn, "Orvik_keyOn");
    RESOLVE(keyOff, "Orvik_keyOff");
    RESOLVE(ctrlChange, "Orvik_ctrlChange");
    RESOLVE(allNotesOff, "Orvik_allNotesOff");
    RESOLVE(getParamCount, "Orvik_getParamCount");
    RESOLVE(getParamIndex, "Orvik_getParamIndex");
    RESOLVE(getParamPath, "Orvik_getParamPath");
    RESOLVE(getParamLabel, "Orvik_getParamLabel");
    RESOLVE(getParamInit, "Orvik_getParamInit");
    RESOLVE(version, "Orvik_version");
    RESOLVE(newSIG0, "newmydspSIG0");
    RESOLVE(deleteSIG0, "deletemydspSIG0");
    /* The count is that of the whole run, so this also gives 0 if a check failed before a reload. */
    return failures == 0;
}

enum { kFrames = 256, kChannels = 2 };

/* `samples` counts single values, not frames: a stereo block of 256 frames has 512. */
static float peakOf(const float* buffer, int samples)
{
    float peak = 0.0f;
    for (int i = 0; i < samples; ++i) peak = fmaxf(peak, fabsf(buffer[i]));
    return peak;
}

/* One block of DC input processed in place; returns the output peak. */
static float processDc(OrvikContext* context)
{
    float buffer[kFrames * kChannels];
    for (int i = 0; i < kFrames * kChannels; ++i) buffer[i] = 1.0f;
    api.process(context, buffer, buffer, kFrames, kChannels);
    return peakOf(buffer, kFrames * kChannels);
}

/* One voice gives a table of 2 parameters with volume at 1; with more voices there is one more,
   volume moves to 2 and its path gains the outer groups. */
static void testParameterTable(int voices, const char* volumePath, int volumeIndex)
{
    OrvikContext* context = api.contextNew(kFrames, voices);
    CHECK(context != NULL);
    CHECK(api.getParamCount(context) == (voices == 1 ? 2 : 3));
    /* The short label and the full path have to lead to the same index. */
    CHECK(api.getParamIndex(context, "volume") == volumeIndex);
    CHECK(api.getParamIndex(context, volumePath) == volumeIndex);
    CHECK(api.getParamIndex(context, "no such parameter") == -1);
    CHECK(strcmp(api.getParamPath(context, volumeIndex), volumePath) == 0);
    CHECK(strcmp(api.getParamLabel(context, volumeIndex), "volume") == 0);
    CHECK(api.getParamInit(context, volumeIndex) == -24.0f);
    CHECK(api.getParamMin(context, volumeIndex) == -96.0f);
    CHECK(api.getParamMax(context, volumeIndex) == 0.0f);
    /* The count itself is the first index past the table. */
    CHECK(api.getParamPath(context, api.getParamCount(context)) == NULL);
    api.destroy(context);
}

static void testPlayingNotes(void)
{
    OrvikContext* context = api.contextNew(kFrames, 4);
    /* The rate reads 0 until contextInit has set one. */
    CHECK(api.getSampleRate(context) == 0);
    api.contextInit(context, 48000);
    CHECK(api.getSampleRate(context) == 48000);
    CHECK(api.getNumInputChannels(context) == 2);
    CHECK(api.getNumOutputChannels(context) == 2);

    CHECK(processDc(context) == 0.0f); /* every voice starts free */
    api.keyOn(context, 0, 69, 127);
    CHECK(processDc(context) > 0.0f);
    api.keyOff(context, 0, 69, 0);
    CHECK(processDc(context) > 0.0f); /* released, still sounding */
    /* Controller 64 is MIDI's sustain pedal; at 0 it is up and holds no note back. */
    api.ctrlChange(context, 0, 64, 0);
    /* The hard form ends the voices at once, so the very next block has to be exactly silent, with
       no fade left. */
    api.allNotesOff(context, true);
    CHECK(processDc(context) == 0.0f);

    /* Out-of-range parameter indices read as 0 and are ignored on write. */
    const int volume = api.getParamIndex(context, "volume");
    api.setParameterValue(context, volume, 5.0f); /* stored unclamped */
    CHECK(api.getParameterValue(context, volume) == 5.0f);
    api.setParameterValue(context, -1, 3.0f);
    api.setParameterValue(context, 99, 3.0f);
    CHECK(api.getParameterValue(context, 99) == 0.0f);
    CHECK(api.getParamMin(context, -1) == 0.0f);
    /* A context with several voices has 3 parameters, 0 to 2, so 3 is the first index past them. */
    CHECK(api.getParamMax(context, 3) == 0.0f);

    /* Frames past the block size are left untouched. */
    float buffer[(kFrames + 4) * kChannels];
    for (int i = 0; i < (kFrames + 4) * kChannels; ++i) buffer[i] = 7.0f;
    /* Asks for 260 frames from a context made for 256. The checks look at sample 512, the first of
       frame 256, and at sample 519, the last of frame 259. */
    api.process(context, buffer, buffer, kFrames + 4, kChannels);
    CHECK(buffer[kFrames * kChannels] == 7.0f);
    CHECK(buffer[(kFrames + 4) * kChannels - 1] == 7.0f);
    api.destroy(context);
}

/* Each call here has to accept a null context: setters do nothing, numbers read as 0, a lookup
   gives -1 and strings are NULL. */
static void testNullContext(void)
{
    float buffer[kChannels] = {1.0f, 1.0f};
    api.contextInit(NULL, 48000);
    api.process(NULL, buffer, buffer, 1, kChannels);
    api.setParameterValue(NULL, 0, 1.0f);
    api.keyOn(NULL, 0, 60, 100);
    api.keyOff(NULL, 0, 60, 100);
    api.ctrlChange(NULL, 0, 123, 0);
    api.allNotesOff(NULL, true);
    CHECK(api.getSampleRate(NULL) == 0);
    CHECK(api.getNumInputChannels(NULL) == 0);
    CHECK(api.getNumOutputChannels(NULL) == 0);
    CHECK(api.getParameterValue(NULL, 0) == 0.0f);
    CHECK(api.getParamMin(NULL, 0) == 0.0f);
    CHECK(api.getParamMax(NULL, 0) == 0.0f);
    CHECK(api.getParamCount(NULL) == 0);
    CHECK(api.getParamIndex(NULL, "volume") == -1);
    CHECK(api.getParamPath(NULL, 0) == NULL);
    CHECK(api.getParamLabel(NULL, 0) == NULL);
    CHECK(api.getParamInit(NULL, 0) == 0.0f);
    /* Process without a context leaves the output as it was, here still the input. */
    CHECK(buffer[0] == 1.0f && buffer[1] == 1.0f);
    api.destroy(NULL);
}

int main(int argc, char** argv)
{
    const char* path = argc > 1 ? argv[1] : "libOrvikPlugin_osc.so";
    /* Stops before any call, since a pointer that was not resolved is null. */
    if (!load(path)) return 1;
    testParameterTable(1, "/Oscillator/volume", 1);
    testParameterTable(2, "/Polyphonic/Voices/Oscillator/volume", 2);
    testPlayingNotes();
    testNullContext();
    /* The library loaded is the one these headers describe. */
    CHECK(strcmp(api.version(), ORVIK_VERSION) == 0);
    mydspSIG0* generator = api.newSIG0();
    CHECK(generator != NULL);
    api.deleteSIG0(generator);
    api.deleteSIG0(NULL);
    /* A host may unload and load the plug-in again (an editor reloading its
     * plug-ins): nothing may be left behind (LeakSanitizer watches). */
    for (int cycle = 0; cycle < 3 && failures == 0; ++cycle) {
        /* Each round starts and ends with the library loaded, so one close remains to be done
           after the loop. */
        CHECK(closeLibrary(library) == 0);
        /* Resolves the pointers anew, because the library may be mapped at another address this
           time. */
        if (!load(path)) break;
        OrvikContext* context = api.contextNew(kFrames, 2);
        api.contextInit(context, 44100);
        CHECK(processDc(context) == 0.0f);
        api.destroy(context);
    }
    CHECK(closeLibrary(library) == 0);
    if (failures) fprintf(stderr, "%d check(s) failed\n", failures);
    return failures ? 1 : 0;
}
