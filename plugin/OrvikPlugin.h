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
 * nothing else does, but for the first Orvik_contextInit in the process
 * and the standard output's own lock while a note call writes a message
 * (see Orvik_setMessagesEnabled).
 *
 * A NULL context is harmless everywhere: nothing happens, getters return 0
 * (Orvik_getParamIndex returns -1). Parameter indices run from 0 to
 * Orvik_getParamCount() - 1; outside that range reads give 0 and writes are
 * ignored. No function reports errors, and every one is noexcept under C++:
 * no exception can leave the library.
 *
 * The tag that starts each function's description says where it may be
 * called from:
 *   [any thread]                      no context to share yet, or none touched;
 *   [context thread]                  the thread using that context now;
 *   [context thread, real-time safe]  that thread, and the call allocates
 *                                     nothing, takes no lock and does no I/O,
 *                                     so that thread may be a real-time audio
 *                                     thread;
 *   [context thread, real-time safe with messages off]
 *                                     the same once Orvik_setMessagesEnabled
 *                                     has turned the allocator's lines off.
 *
 * plugin/OrvikEntryPoints.h lists every function declared here.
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

/* Under C++ the compiler holds every entry point to its promise that no
 * exception escapes; C has no exceptions to speak of. */
#if defined(__cplusplus)
#define ORVIK_NOEXCEPT noexcept
#else
#define ORVIK_NOEXCEPT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* One plug-in instance: the voices, their parameters and channel buffers. */
typedef struct OrvikContext OrvikContext;

/* The oscillator's sine-table generator, opaque to callers (kept for
 * compatibility: see newmydspSIG0). */
typedef struct mydspSIG0 mydspSIG0;

/* [any thread]
 * Creates a context processing up to blockSize frames per call with `voices`
 * voices. Silent until the first key-on; uninitialised until
 * Orvik_contextInit. Allocates everything the context will ever need and
 * takes the internal lock. blockSize 0 or below gives a context that never
 * processes; voices below 1 means 1. NULL if out of memory, with everything
 * allocated on the way given back. */
ORVIK_EXPORT OrvikContext* Orvik_contextNew(int blockSize, int voices) ORVIK_NOEXCEPT;

/* [context thread]
 * (Re)initialises every voice for sampleRate Hz and resets parameters to
 * their defaults. Allocates nothing. Any rate is taken: the oscillator
 * limits it to 1 .. 192000 for its phase step, and Orvik_getSampleRate
 * reports it as given. The first call in the process
 * fills the shared sine table; a concurrent first call on another context
 * waits for it. */
ORVIK_EXPORT void Orvik_contextInit(OrvikContext* context, int sampleRate) ORVIK_NOEXCEPT;

/* [context thread, real-time safe]
 * Processes min(frames, blockSize) interleaved frames of `channels` floats
 * from input to output (input == output is allowed). Host channels beyond 2
 * are ignored on input and zeroed on output; output frames past the block
 * size are left untouched. With 0 channels the voices hear silence and
 * nothing is written; with 0 frames only per-block work runs. Subnormal
 * samples in and out count as 0: the calling thread flushes them (and
 * rounds to nearest) for the length of the call, and its floating-point
 * mode is as it was on return.
 * Refused, touching no buffer and computing nothing: frames < 0,
 * channels < 0, a NULL input or output while frames and channels are both
 * positive, and a context created with blockSize 0 or below. */
ORVIK_EXPORT void Orvik_process(OrvikContext* context, float* input, float* output, int frames,
                                int channels) ORVIK_NOEXCEPT;

/* [context thread]
 * Destroys the context and frees all it holds; the handle is invalid
 * afterwards. Takes the internal lock. NULL is ignored. */
ORVIK_EXPORT void Orvik_delete(OrvikContext* context) ORVIK_NOEXCEPT;

/* [context thread, real-time safe]
 * The rate last given to Orvik_contextInit, 0 before the first one. */
ORVIK_EXPORT int Orvik_getSampleRate(OrvikContext* context) ORVIK_NOEXCEPT;
/* [context thread, real-time safe]
 * Channels the DSP reads and writes: 2 and 2. */
ORVIK_EXPORT int Orvik_getNumInputChannels(OrvikContext* context) ORVIK_NOEXCEPT;
ORVIK_EXPORT int Orvik_getNumOutputChannels(OrvikContext* context) ORVIK_NOEXCEPT;

/* [context thread, real-time safe]
 * Writes a parameter's value, unchanged and unclamped (takes effect at the
 * next block). An unknown index is ignored. */
ORVIK_EXPORT void Orvik_setParameterValue(OrvikContext* context, int index, float value) ORVIK_NOEXCEPT;
/* [context thread, real-time safe]
 * The parameter's current value; 0 for an unknown index. */
ORVIK_EXPORT float Orvik_getParameterValue(OrvikContext* context, int index) ORVIK_NOEXCEPT;
/* [context thread, real-time safe]
 * The parameter's range, as the DSP declares it; 0 for an unknown index. */
ORVIK_EXPORT float Orvik_getParamMin(OrvikContext* context, int index) ORVIK_NOEXCEPT;
ORVIK_EXPORT float Orvik_getParamMax(OrvikContext* context, int index) ORVIK_NOEXCEPT;

/* [context thread, real-time safe with messages off]
 * Starts a note (MIDI pitch, velocity 0 .. 127) on a free voice, else steals
 * the oldest releasing, else the oldest playing voice. With messages on, a
 * steal writes a line to standard output. Channel is ignored; pitch and
 * velocity are not range-checked, except that the pitches -1 and -2 (the
 * voices' own state markers) are ignored. */
ORVIK_EXPORT void Orvik_keyOn(OrvikContext* context, int channel, int pitch, int velocity) ORVIK_NOEXCEPT;
/* [context thread, real-time safe with messages off]
 * Releases the oldest voice playing `pitch`; it sounds until silent. With
 * messages on, a pitch no voice plays writes a line to standard output.
 * Channel and velocity are ignored. */
ORVIK_EXPORT void Orvik_keyOff(OrvikContext* context, int channel, int pitch, int velocity) ORVIK_NOEXCEPT;
/* [context thread, real-time safe]
 * MIDI controller: 120 (all sound off) and 123 (all notes off) release every
 * sounding voice; any other controller, and the value, do nothing. */
ORVIK_EXPORT void Orvik_ctrlChange(OrvikContext* context, int channel, int controller, int value) ORVIK_NOEXCEPT;
/* [context thread, real-time safe]
 * Releases every sounding voice (hard false), or silences every voice at
 * once (hard true). */
ORVIK_EXPORT void Orvik_allNotesOff(OrvikContext* context, bool hard) ORVIK_NOEXCEPT;

/* [context thread, real-time safe]
 * Turns the allocator's diagnostic lines on standard output on or off for
 * this context (on from creation): "Steal ... voice" on a key-on that
 * steals, "Playing pitch = N not found" on an unmatched key-off. Each line
 * is written and flushed whole with one call, which takes the stream's lock
 * and may allocate its buffer. With messages off no note call does I/O, so
 * notes may be sent from an audio thread. */
ORVIK_EXPORT void Orvik_setMessagesEnabled(OrvikContext* context, bool enabled) ORVIK_NOEXCEPT;

/* [context thread, real-time safe]
 * Number of parameters. */
ORVIK_EXPORT int Orvik_getParamCount(OrvikContext* context) ORVIK_NOEXCEPT;
/* [context thread, real-time safe]
 * Index of the parameter with this path ("/Oscillator/volume") or label
 * ("volume"), the path taking precedence; -1 when unknown or NULL. */
ORVIK_EXPORT int Orvik_getParamIndex(OrvikContext* context, const char* name) ORVIK_NOEXCEPT;
/* [context thread, real-time safe]
 * The parameter's path and label, UTF-8, owned by the context and valid
 * until Orvik_delete; NULL for an unknown index. */
ORVIK_EXPORT const char* Orvik_getParamPath(OrvikContext* context, int index) ORVIK_NOEXCEPT;
ORVIK_EXPORT const char* Orvik_getParamLabel(OrvikContext* context, int index) ORVIK_NOEXCEPT;
/* [context thread, real-time safe]
 * The parameter's default value; 0 for an unknown index. */
ORVIK_EXPORT float Orvik_getParamInit(OrvikContext* context, int index) ORVIK_NOEXCEPT;

/* Kept for compatibility: the sine-table generator's two exports, which
 * a host may still bind. No other function here takes or gives a
 * generator.
 *
 * [any thread]
 * A new generator with both state words 0; NULL if out of memory.
 * Allocates. */
ORVIK_EXPORT mydspSIG0* newmydspSIG0(void) ORVIK_NOEXCEPT;
/* [any thread]
 * Deletes a generator; NULL is ignored. */
ORVIK_EXPORT void deletemydspSIG0(mydspSIG0* generator) ORVIK_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif /* ORVIK_PLUGIN_H */
