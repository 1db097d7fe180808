#ifndef ORVIK_PLUGIN_H
#define ORVIK_PLUGIN_H
/*
 * libOrvikPlugin_osc.so: the "osc" DSP (stereo input x smoothed gain in dB x
 * interpolated-wavetable sine in Hz) played by a polyphonic voice allocator.
 * Plain C99 and C++.
 *
 * Threads: the library starts no threads. Each context must be used by one
 * thread at a time; different contexts may be used from different threads
 * at once. Orvik_contextNew and Orvik_delete take a short internal lock;
 * nothing else does.
 *
 * A NULL context is harmless everywhere: nothing happens, getters return 0
 * (Orvik_getParamIndex returns -1). Parameter indices run from 0 to
 * Orvik_getParamCount() - 1; outside that range reads give 0 and writes are
 * ignored. No function reports errors or lets an exception escape.
 *
 * Parameters by index (the index of "volume" moves with the voice count):
 *   1 voice:    0 "freq" (20 .. 24000 Hz), 1 "volume" (-96 .. 0 dB)
 *   2+ voices:  0 "Panic" (0 .. 1), 1 "freq", 2 "volume"
 * Look them up by name with Orvik_getParamIndex rather than hard-coding.
 */

#include <stdbool.h>

#if defined(_WIN32)
#define ORVIK_EXPORT __declspec(dllexport)
#else
#define ORVIK_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* One plug-in instance: the voices, their parameters and channel buffers. */
typedef struct OrvikContext OrvikContext;

/* The oscillator's sine-table generator, opaque to callers. */
typedef struct mydspSIG0 mydspSIG0;

/* Creates a context processing up to blockSize frames per call (> 0 to
 * process at all) with `voices` voices (below 1 means 1). Silent until the
 * first key-on; uninitialised until Orvik_contextInit. NULL if out of memory. */
ORVIK_EXPORT OrvikContext* Orvik_contextNew(int blockSize, int voices);

/* (Re)initialises every voice for sampleRate Hz (limited to 1 .. 192000 for
 * the oscillator); resets parameters to their defaults. Context's thread. */
ORVIK_EXPORT void Orvik_contextInit(OrvikContext* context, int sampleRate);

/* Processes min(frames, blockSize) interleaved frames of `channels` floats
 * from input to output (input == output is allowed). Host channels beyond 2
 * are ignored on input and zeroed on output; output frames past the block
 * size are left untouched. Never allocates. Context's (audio) thread. */
ORVIK_EXPORT void Orvik_process(OrvikContext* context, float* input, float* output, int frames, int channels);

/* Destroys the context; NULL is ignored. The handle is invalid afterwards. */
ORVIK_EXPORT void Orvik_delete(OrvikContext* context);

/* The rate last given to Orvik_contextInit, 0 before the first one. */
ORVIK_EXPORT int Orvik_getSampleRate(OrvikContext* context);
/* Channels the DSP reads and writes: 2 and 2. */
ORVIK_EXPORT int Orvik_getNumInputChannels(OrvikContext* context);
ORVIK_EXPORT int Orvik_getNumOutputChannels(OrvikContext* context);

/* Writes a parameter's value, unchanged and unclamped (takes effect at the
 * next block). Never allocates. Context's thread. */
ORVIK_EXPORT void Orvik_setParameterValue(OrvikContext* context, int index, float value);
/* The parameter's current value. */
ORVIK_EXPORT float Orvik_getParameterValue(OrvikContext* context, int index);
/* The parameter's range, as the DSP declares it. */
ORVIK_EXPORT float Orvik_getParamMin(OrvikContext* context, int index);
ORVIK_EXPORT float Orvik_getParamMax(OrvikContext* context, int index);

/* Starts a note (MIDI pitch, velocity 0 .. 127) on a free voice, else steals
 * the oldest releasing, else the oldest playing voice. Channel is ignored. */
ORVIK_EXPORT void Orvik_keyOn(OrvikContext* context, int channel, int pitch, int velocity);
/* Releases the oldest voice playing `pitch`; it sounds until silent. */
ORVIK_EXPORT void Orvik_keyOff(OrvikContext* context, int channel, int pitch, int velocity);
/* MIDI controller: 120 (all sound off) and 123 (all notes off) release every
 * voice; other controllers do nothing. */
ORVIK_EXPORT void Orvik_ctrlChange(OrvikContext* context, int channel, int controller, int value);
/* Releases every voice (hard false), or silences them at once (hard true). */
ORVIK_EXPORT void Orvik_allNotesOff(OrvikContext* context, bool hard);

/* Turns the allocator's diagnostic lines on standard output on or off for
 * this context (on from creation): "Steal ... voice" on a key-on that
 * steals, "Playing pitch = N not found" on an unmatched key-off. Each line
 * is written and flushed whole with one call. With messages off no note
 * call does I/O, so notes may be sent from an audio thread. */
ORVIK_EXPORT void Orvik_setMessagesEnabled(OrvikContext* context, bool enabled);

/* Number of parameters. */
ORVIK_EXPORT int Orvik_getParamCount(OrvikContext* context);
/* Index of the parameter with this path ("/Oscillator/volume") or label
 * ("volume"), the path taking precedence; -1 when unknown. */
ORVIK_EXPORT int Orvik_getParamIndex(OrvikContext* context, const char* name);
/* The parameter's path and label, UTF-8, owned by the context and valid
 * until Orvik_delete; NULL for an unknown index. */
ORVIK_EXPORT const char* Orvik_getParamPath(OrvikContext* context, int index);
ORVIK_EXPORT const char* Orvik_getParamLabel(OrvikContext* context, int index);
/* The parameter's default value. */
ORVIK_EXPORT float Orvik_getParamInit(OrvikContext* context, int index);

/* A new generator with both state words 0; NULL if out of memory. */
ORVIK_EXPORT mydspSIG0* newmydspSIG0(void);
/* Deletes a generator; NULL is ignored. */
ORVIK_EXPORT void deletemydspSIG0(mydspSIG0* generator);

#ifdef __cplusplus
}
#endif

#endif /* ORVIK_PLUGIN_H */
