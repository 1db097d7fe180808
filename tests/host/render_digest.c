/* Renders a fixed score through the plug-in, loaded as a host loads it, and
 * compares a digest of the output's bytes with the expected one. The signal
 * path computes in single precision without contraction or fast-math, so
 * every platform must give the same bits: one expected digest serves every
 * build, and a difference (a fused multiply-add, an x87 intermediate, another
 * libm's rounding) fails.
 *   render_digest [--note-endings | --pedal-and-wheel] LIBRARY EXPECTED-DIGEST [RAW-OUTPUT-FILE]
 *   render_digest [--note-endings | --pedal-and-wheel] LIBRARY EXPECTED-DIGEST --caller ROUNDING
 * --note-endings: the same score with a release time of 50 ms and the
 * velocity gain on, both set before Orvik_contextInit.
 * --pedal-and-wheel: as --note-endings, with the sustain pedal on and a
 * bend range of 2 semitones, and the pedal and the wheel moving through
 * the score (the wheel's power of two must have the same bits too).
 * The raw output, when asked for, is the interleaved little-endian floats.
 *
 * With --caller, everything from loading the library on runs in a careless
 * host's floating-point environment (CallerEnvironment.h): rounding mode
 * ROUNDING (nearest, upward, downward, toward-zero), invalid operation,
 * division by zero and overflow trapping, sticky flags raised. The digest
 * must not change, even though the library's first initialisation (which
 * fills its tables) happens in that environment; after every call the
 * environment must be exactly as it was; and a series of hostile calls
 * (NaN and infinite values and release times, absurd pitches and rates)
 * must neither trap nor give a sample that is not finite. */
#include <limits.h>
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "host/LibraryLoader.h"
#include "plugin/OrvikPlugin.h"
#include "support/CallerEnvironment.h"

enum { kBlock = 256, kVoices = 8, kChannels = 2, kBlocks = 400, kRate = 48000 };

static struct {
    OrvikContext* (*contextNew)(int, int);
    void (*contextInit)(OrvikContext*, int);
    void (*process)(OrvikContext*, float*, float*, int, int);
    void (*destroy)(OrvikContext*);
    void (*setParameterValue)(OrvikContext*, int, float);
    int (*getParamIndex)(OrvikContext*, const char*);
    void (*keyOn)(OrvikContext*, int, int, int);
    void (*keyOff)(OrvikContext*, int, int, int);
    void (*ctrlChange)(OrvikContext*, int, int, int);
    void (*allNotesOff)(OrvikContext*, bool);
    void (*setMessagesEnabled)(OrvikContext*, bool);
    void (*setReleaseTime)(OrvikContext*, float);
    void (*setVelocityGain)(OrvikContext*, bool);
    void (*setSustainPedal)(OrvikContext*, bool);
    void (*pitchWheel)(OrvikContext*, int, int);
    void (*setPitchBendRange)(OrvikContext*, float);
} api;

/* What the score turns on beyond the original behaviour. */
enum Settings { kOriginal, kNoteEndings, kPedalAndWheel };

static int resolveAll(Library library)
{
    const struct {
        const char* name;
        void** field;
    } entries[] = {
        {"Orvik_contextNew", (void**)&api.contextNew},
        {"Orvik_contextInit", (void**)&api.contextInit},
        {"Orvik_process", (void**)&api.process},
        {"Orvik_delete", (void**)&api.destroy},
        {"Orvik_setParameterValue", (void**)&api.setParameterValue},
        {"Orvik_getParamIndex", (void**)&api.getParamIndex},
        {"Orvik_keyOn", (void**)&api.keyOn},
        {"Orvik_keyOff", (void**)&api.keyOff},
        {"Orvik_ctrlChange", (void**)&api.ctrlChange},
        {"Orvik_allNotesOff", (void**)&api.allNotesOff},
        {"Orvik_setMessagesEnabled", (void**)&api.setMessagesEnabled},
        {"Orvik_setReleaseTime", (void**)&api.setReleaseTime},
        {"Orvik_setVelocityGain", (void**)&api.setVelocityGain},
        {"Orvik_setSustainPedal", (void**)&api.setSustainPedal},
        {"Orvik_pitchWheel", (void**)&api.pitchWheel},
        {"Orvik_setPitchBendRange", (void**)&api.setPitchBendRange},
    };
    for (size_t i = 0; i < sizeof entries / sizeof entries[0]; ++i) {
        *entries[i].field = findSymbol(library, entries[i].name);
        if (!*entries[i].field) {
            fprintf(stderr, "missing entry point %s\n", entries[i].name);
            return 0;
        }
    }
    return 1;
}

/* 64-bit FNV-1a over bytes. */
static uint64_t digestBytes(uint64_t digest, const unsigned char* bytes, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        digest ^= bytes[i];
        digest *= 0x100000001b3ULL;
    }
    return digest;
}

/* A deterministic input in [-1, 1], made from integers so that it has the
 * same bits everywhere. Its 2001 levels are computed before any caller
 * environment is set up, whose rounding mode would change them. */
enum { kInputLevels = 2001 };
static float inputLevels[kInputLevels];

static void computeInputLevels(void)
{
    for (long k = 0; k < kInputLevels; ++k) inputLevels[k] = (float)(k - 1000L) / 1000.0f;
}

static float inputSample(long n)
{
    return inputLevels[(n * 7919L) % kInputLevels];
}

/* The caller environment every library call must leave as it found it, or
 * NULL when the render runs in the default one. */
static const CallerEnvironment* callerEnvironment = NULL;
static int environmentFaults = 0;

static void afterCall(const char* name)
{
    if (!callerEnvironment) return;
    const CallerEnvironment now = readCallerEnvironment();
    if (sameCallerEnvironment(&now, callerEnvironment)) return;
    if (++environmentFaults <= 5) {
        char expected[200], found[200];
        describeCallerEnvironment(callerEnvironment, expected, sizeof expected);
        describeCallerEnvironment(&now, found, sizeof found);
        fprintf(stderr, "%s changed the caller's floating-point environment\n  from %s\n  to   %s\n", name, expected,
                found);
    }
}

/* Chords, stolen voices, soft and hard releases and volume changes. */
static void playScoreEvents(OrvikContext* context, int block, int volume)
{
    if (block % 6 == 0) {
        api.keyOn(context, 0, 40 + (block * 7) % 48, 30 + (block * 13) % 98);
        afterCall("Orvik_keyOn");
    }
    if (block % 6 == 3 && block >= 24) {
        api.keyOff(context, 0, 40 + ((block - 21) * 7) % 48, 0);
        afterCall("Orvik_keyOff");
    }
    if (block == 100) api.setParameterValue(context, volume, -6.0f);
    if (block == 200) api.setParameterValue(context, volume, 0.0f);
    if (block == 330) api.setParameterValue(context, volume, -40.0f);
    if (block == 100 || block == 200 || block == 330) afterCall("Orvik_setParameterValue");
    if (block == 260 || block == 380) {
        api.allNotesOff(context, block == 380);
        afterCall("Orvik_allNotesOff");
    }
}

/* The pedal down for a while from every 60th block (key-offs held, then
 * released together), and the wheel sweeping through both ends. */
static void playPedalAndWheel(OrvikContext* context, int block)
{
    if (block % 60 == 10 || block % 60 == 40) {
        api.ctrlChange(context, 0, 64, block % 60 == 10 ? 127 : 0);
        afterCall("Orvik_ctrlChange");
    }
    if (block % 5 == 0) {
        api.pitchWheel(context, 0, (block * 977) % 16384);
        afterCall("Orvik_pitchWheel");
    }
}

static uint64_t render(FILE* raw, enum Settings settings)
{
    OrvikContext* context = api.contextNew(kBlock, kVoices);
    afterCall("Orvik_contextNew");
    api.setMessagesEnabled(context, false);
    if (settings != kOriginal) {
        api.setReleaseTime(context, 0.05f);
        afterCall("Orvik_setReleaseTime");
        api.setVelocityGain(context, true);
        afterCall("Orvik_setVelocityGain");
    }
    if (settings == kPedalAndWheel) {
        api.setSustainPedal(context, true);
        afterCall("Orvik_setSustainPedal");
        api.setPitchBendRange(context, 2.0f);
        afterCall("Orvik_setPitchBendRange");
    }
    api.contextInit(context, kRate);
    afterCall("Orvik_contextInit");
    const int volume = api.getParamIndex(context, "volume");
    uint64_t digest = 0xcbf29ce484222325ULL;
    float buffer[kBlock * kChannels];
    long n = 0;
    for (int block = 0; block < kBlocks; ++block) {
        playScoreEvents(context, block, volume);
        if (settings == kPedalAndWheel) playPedalAndWheel(context, block);
        for (int i = 0; i < kBlock * kChannels; ++i) buffer[i] = inputSample(n++);
        api.process(context, buffer, buffer, kBlock, kChannels);
        afterCall("Orvik_process");
        digest = digestBytes(digest, (const unsigned char*)buffer, sizeof buffer);
        if (raw) fwrite(buffer, sizeof buffer, 1, raw);
    }
    api.destroy(context);
    afterCall("Orvik_delete");
    return digest;
}

/* Whether a sample is finite, read from its bits: no floating-point
 * operation, so nothing that could trap in the caller's environment. */
static int isFiniteSample(float sample)
{
    uint32_t bits;
    memcpy(&bits, &sample, sizeof bits);
    return (bits & 0x7f800000u) != 0x7f800000u;
}

/* What a hostile script sends, each followed by a block: values no
 * parameter range holds, pitches far outside MIDI's, absurd velocities,
 * rates, controllers, bend ranges and wheel positions. Returns the number
 * of samples that are not finite. */
static long playHostileCalls(void)
{
    const float values[] = {NAN, INFINITY, -INFINITY, 3.4e38f, -3.4e38f, 1e-45f, -0.0f};
    const int pitches[] = {100000, -100000, INT_MAX, INT_MIN, 1000, -1000};
    const int rates[] = {INT_MAX, 0, -1, 1, 768000, INT_MIN};
    long notFinite = 0;
    for (int voices = 1; voices <= kVoices; voices += kVoices - 1) {
        OrvikContext* context = api.contextNew(kBlock, voices);
        afterCall("Orvik_contextNew");
        api.setMessagesEnabled(context, false);
        float buffer[kBlock * kChannels];
        for (size_t r = 0; r < sizeof rates / sizeof rates[0]; ++r) {
            api.contextInit(context, rates[r]);
            afterCall("Orvik_contextInit");
            /* The pedal down, and bend ranges the library refuses or limits
             * (the widest with the wheel at either end bends eight octaves). */
            api.setSustainPedal(context, true);
            api.ctrlChange(context, 0, 64, 127);
            api.setPitchBendRange(context, values[r % (sizeof values / sizeof values[0])]);
            afterCall("Orvik_setPitchBendRange");
            api.setPitchBendRange(context, r % 2 ? 96.0f : 3.4e38f);
            afterCall("Orvik_setPitchBendRange");
            for (size_t p = 0; p < sizeof pitches / sizeof pitches[0]; ++p) {
                api.pitchWheel(context, 0, p % 2 ? INT_MAX : INT_MIN);
                afterCall("Orvik_pitchWheel");
                api.keyOn(context, 0, pitches[p], p % 2 ? INT_MAX : INT_MIN);
                afterCall("Orvik_keyOn");
                api.setParameterValue(context, (int)p % 3, values[p % (sizeof values / sizeof values[0])]);
                afterCall("Orvik_setParameterValue");
                for (int i = 0; i < kBlock * kChannels; ++i) buffer[i] = inputSample(i);
                api.process(context, buffer, buffer, kBlock, kChannels);
                afterCall("Orvik_process");
                for (int i = 0; i < kBlock * kChannels; ++i) notFinite += !isFiniteSample(buffer[i]);
                api.keyOff(context, 0, pitches[p], 0);
                afterCall("Orvik_keyOff");
            }
            api.ctrlChange(context, 0, 123, INT_MAX);
            afterCall("Orvik_ctrlChange");
            /* Refused, limited, or shorter than any frame. */
            const float releaseTimes[] = {NAN, -INFINITY, INFINITY, -1.0f, 3.4e38f, 2e-7f, 1e-40f, -1e-40f, 0.3f};
            for (size_t t = 0; t < sizeof releaseTimes / sizeof releaseTimes[0]; ++t) {
                api.setReleaseTime(context, releaseTimes[t]);
                afterCall("Orvik_setReleaseTime");
            }
        }
        api.destroy(context);
    }
    return notFinite;
}

/* The digest as 16 hexadecimal digits, written digit by digit: not every
 * C runtime's printf knows %llx. */
static void digestText(uint64_t digest, char text[17])
{
    for (int i = 0; i < 16; ++i) text[i] = "0123456789abcdef"[(digest >> (60 - 4 * i)) & 0xf];
    text[16] = '\0';
}

/* Prints the digest beside the expected one and tells whether they agree. */
static int reportDigest(uint64_t digest, const char* expected)
{
    char text[17];
    digestText(digest, text);
    printf("render digest %s, expected %s\n", text, expected);
    return strcmp(text, expected) == 0;
}

/* The whole run, library loading included, in the caller environment
 * named; 0 when everything held. */
static int runAsCaller(const char* libraryPath, const char* expected, const char* roundingName, enum Settings settings)
{
    const int rounding = roundingModeNamed(roundingName);
    if (rounding < 0) {
        fprintf(stderr, "unknown rounding mode %s\n", roundingName);
        return 2;
    }
    fenv_t saved;
    const int traps = enterCallerEnvironment(rounding, &saved);
    if (traps < 0) {
        fprintf(stderr, "cannot round %s here\n", roundingName);
        return 1;
    }
    const CallerEnvironment caller = readCallerEnvironment();
    callerEnvironment = &caller;
    Library library = openLibrary(libraryPath);
    if (!library || !resolveAll(library)) return 1;
    afterCall("loading the library");
    const uint64_t digest = render(NULL, settings);
    const long notFinite = playHostileCalls();
    closeLibrary(library);
    callerEnvironment = NULL;
    fesetenv(&saved);

    char text[200];
    describeCallerEnvironment(&caller, text, sizeof text);
    printf("caller environment: rounding %s, %s; %s\n", roundingName,
           traps ? "invalid, divide-by-zero and overflow trapping" : "this processor cannot trap", text);
    const int digestAgrees = reportDigest(digest, expected);
    printf("environment changed by %d calls; %ld samples not finite after hostile calls\n", environmentFaults,
           notFinite);
    return digestAgrees && environmentFaults == 0 && notFinite == 0 ? 0 : 1;
}

int main(int argc, char** argv)
{
    enum Settings settings = kOriginal;
    if (argc > 1 && strcmp(argv[1], "--note-endings") == 0) settings = kNoteEndings;
    if (argc > 1 && strcmp(argv[1], "--pedal-and-wheel") == 0) settings = kPedalAndWheel;
    if (settings != kOriginal) {
        --argc;
        ++argv;
    }
    if (argc < 3) {
        fprintf(stderr,
                "usage: render_digest [--note-endings | --pedal-and-wheel] LIBRARY EXPECTED-DIGEST [RAW-OUTPUT-FILE "
                "| --caller ROUNDING]\n");
        return 2;
    }
    computeInputLevels();
    if (argc > 4 && strcmp(argv[3], "--caller") == 0) return runAsCaller(argv[1], argv[2], argv[4], settings);
    Library library = openLibrary(argv[1]);
    if (!library || !resolveAll(library)) return 1;
    FILE* raw = argc > 3 ? fopen(argv[3], "wb") : NULL;
    if (argc > 3 && !raw) {
        fprintf(stderr, "cannot write %s\n", argv[3]);
        return 1;
    }
    const uint64_t digest = render(raw, settings);
    if (raw && fclose(raw) != 0) {
        fprintf(stderr, "cannot write %s\n", argv[3]);
        return 1;
    }
    closeLibrary(library);
    return reportDigest(digest, argv[2]) ? 0 : 1;
}
