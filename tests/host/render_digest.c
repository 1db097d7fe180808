/* Renders a fixed score through the plug-in, loaded as a host loads it, and
 * compares a digest of the output's bytes with the expected one. The signal
 * path computes in single precision without contraction or fast-math, so
 * every platform must give the same bits: one expected digest serves every
 * build, and a difference (a fused multiply-add, an x87 intermediate, another
 * libm's rounding) fails.
 *   render_digest [--note-endings] LIBRARY EXPECTED-DIGEST [RAW-OUTPUT-FILE]
 * --note-endings: the same score with a release time of 50 ms and the
 * velocity gain on, both set before Orvik_contextInit.
 * The raw output, when asked for, is the interleaved little-endian floats. */
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "host/LibraryLoader.h"
#include "plugin/OrvikPlugin.h"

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
    void (*allNotesOff)(OrvikContext*, bool);
    void (*setMessagesEnabled)(OrvikContext*, bool);
    void (*setReleaseTime)(OrvikContext*, float);
    void (*setVelocityGain)(OrvikContext*, bool);
} api;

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
        {"Orvik_allNotesOff", (void**)&api.allNotesOff},
        {"Orvik_setMessagesEnabled", (void**)&api.setMessagesEnabled},
        {"Orvik_setReleaseTime", (void**)&api.setReleaseTime},
        {"Orvik_setVelocityGain", (void**)&api.setVelocityGain},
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
 * same bits everywhere. */
static float inputSample(long n)
{
    return (float)((n * 7919L) % 2001L - 1000L) / 1000.0f;
}

/* Chords, stolen voices, soft and hard releases and volume changes. */
static void playScoreEvents(OrvikContext* context, int block, int volume)
{
    if (block % 6 == 0) api.keyOn(context, 0, 40 + (block * 7) % 48, 30 + (block * 13) % 98);
    if (block % 6 == 3 && block >= 24) api.keyOff(context, 0, 40 + ((block - 21) * 7) % 48, 0);
    if (block == 100) api.setParameterValue(context, volume, -6.0f);
    if (block == 200) api.setParameterValue(context, volume, 0.0f);
    if (block == 260) api.allNotesOff(context, false);
    if (block == 330) api.setParameterValue(context, volume, -40.0f);
    if (block == 380) api.allNotesOff(context, true);
}

static uint64_t render(FILE* raw, int noteEndings)
{
    OrvikContext* context = api.contextNew(kBlock, kVoices);
    api.setMessagesEnabled(context, false);
    if (noteEndings) {
        api.setReleaseTime(context, 0.05f);
        api.setVelocityGain(context, true);
    }
    api.contextInit(context, kRate);
    const int volume = api.getParamIndex(context, "volume");
    uint64_t digest = 0xcbf29ce484222325ULL;
    float buffer[kBlock * kChannels];
    long n = 0;
    for (int block = 0; block < kBlocks; ++block) {
        playScoreEvents(context, block, volume);
        for (int i = 0; i < kBlock * kChannels; ++i) buffer[i] = inputSample(n++);
        api.process(context, buffer, buffer, kBlock, kChannels);
        digest = digestBytes(digest, (const unsigned char*)buffer, sizeof buffer);
        if (raw) fwrite(buffer, sizeof buffer, 1, raw);
    }
    api.destroy(context);
    return digest;
}

int main(int argc, char** argv)
{
    const int noteEndings = argc > 1 && strcmp(argv[1], "--note-endings") == 0;
    if (noteEndings) {
        --argc;
        ++argv;
    }
    if (argc < 3) {
        fprintf(stderr, "usage: render_digest [--note-endings] LIBRARY EXPECTED-DIGEST [RAW-OUTPUT-FILE]\n");
        return 2;
    }
    Library library = openLibrary(argv[1]);
    if (!library || !resolveAll(library)) return 1;
    FILE* raw = argc > 3 ? fopen(argv[3], "wb") : NULL;
    if (argc > 3 && !raw) {
        fprintf(stderr, "cannot write %s\n", argv[3]);
        return 1;
    }
    const uint64_t digest = render(raw, noteEndings);
    if (raw && fclose(raw) != 0) {
        fprintf(stderr, "cannot write %s\n", argv[3]);
        return 1;
    }
    closeLibrary(library);

    /* Printed digit by digit: not every C runtime's printf knows %llx. */
    char text[17];
    for (int i = 0; i < 16; ++i) text[i] = "0123456789abcdef"[(digest >> (60 - 4 * i)) & 0xf];
    text[16] = '\0';
    printf("render digest %s, expected %s\n", text, argv[2]);
    return strcmp(text, argv[2]) == 0 ? 0 : 1;
}
