#ifndef ORVIK_PLUGIN_H
#define ORVIK_PLUGIN_H
/*
 * libOrvikPlugin_osc.so: the "osc" DSP (stereo input x smoothed gain in dB x
 * interpolated-wavetable sine in Hz) played by a polyphonic voice allocator.
 * Plain C99 and C++.
 *
 * Threads: the library starts no threads. Each context must be used by one
 * thread at a time (Orvik_setMessagesEnabled excepted); different contexts
 * may be used from different threads at once. Orvik_contextNew and
 * Orvik_delete take a short internal lock; nothing else does, but for the
 * first Orvik_contextInit in the process and the standard output's own
 * lock while a note call writes a message (see Orvik_setMessagesEnabled).
 *
 * A NULL context is harmless everywhere: nothing happens, getters return 0
 * (Orvik_getParamIndex returns -1). Parameter indices run from 0 to
 * Orvik_getParamCount() - 1; outside that range reads give 0 and writes are
 * ignored. No function reports errors, and every one is noexcept under C++:
 * no exception can leave the library.
 *
 * Floating point: every function that computes (Orvik_contextNew,
 * Orvik_contextInit, Orvik_process, the four note functions and
 * Orvik_setReleaseTime) does so in
 * the library's own environment, whatever the calling thread has set:
 * round to nearest, subnormals flushed to zero, every exception masked.
 * The caller's environment is restored on return exactly as it was:
 * rounding mode, exception masks (traps) and sticky exception flags, none
 * of the flags raised inside the library left behind (x86: SSE's MXCSR and
 * the x87 control and status words; AArch64: FPCR and FPSR; 32-bit ARM:
 * FPSCR). The output bits therefore never depend on the host's mode, and a
 * host that traps on invalid operations, division by zero or overflow gets
 * no trap from inside the library. The other functions do no
 * floating-point arithmetic; they store and load values unchanged. (On
 * 32-bit x86 a float result comes back on the x87 stack, as the ABI has
 * it; loading a signalling NaN there, one the caller itself wrote, raises
 * the invalid flag in the caller's environment.)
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

#include "plugin/OrvikVersion.h"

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

/* The most voices, and the most frames per call, a context can be created
 * with: far beyond what a host plays or processes at once, and small enough
 * that creation stays quick (about a megabyte of channel buffers at the
 * largest block size). */
#define ORVIK_MAX_VOICES 256
#define ORVIK_MAX_BLOCK_SIZE 65536

/* [any thread]
 * Creates a context processing up to blockSize frames per call with `voices`
 * voices. Silent until the first key-on; uninitialised until
 * Orvik_contextInit. Allocates everything the context will ever need and
 * takes the internal lock. blockSize 0 or below gives a context that never
 * processes; voices below 1 means 1. NULL, allocating nothing, for a
 * blockSize above ORVIK_MAX_BLOCK_SIZE or more voices than
 * ORVIK_MAX_VOICES; NULL if out of memory, with everything allocated on the
 * way given back. */
ORVIK_EXPORT OrvikContext* Orvik_contextNew(int blockSize, int voices) ORVIK_NOEXCEPT;

/* [context thread]
 * (Re)initialises every voice for sampleRate Hz and resets parameters to
 * their defaults, notes left playing. Afterwards the parameters read back
 * their defaults, the voices play them, and every later write takes effect
 * at the next block, even one repeating a value written before the call.
 * Allocates nothing. Any rate is taken: the oscillator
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
 * samples in and out count as 0 (see "Floating point" above).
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
 * sounding voice, those the sustain pedal holds too. 64 works the sustain
 * pedal when Orvik_setSustainPedal has turned it on: a value of 64 or above
 * presses it, below 64 lifts it. Any other controller, and the value, do
 * nothing. */
ORVIK_EXPORT void Orvik_ctrlChange(OrvikContext* context, int channel, int controller, int value) ORVIK_NOEXCEPT;
/* [context thread, real-time safe]
 * Releases every sounding voice (hard false), those the sustain pedal holds
 * too, or silences every voice at once (hard true). The pedal stays where
 * it is. */
ORVIK_EXPORT void Orvik_allNotesOff(OrvikContext* context, bool hard) ORVIK_NOEXCEPT;

/* [any thread, real-time safe]
 * Turns the allocator's diagnostic lines on standard output on or off for
 * this context (on from creation): "Steal ... voice" on a key-on that
 * steals, "Playing pitch = N not found" on an unmatched key-off. Each line
 * is written and flushed whole with one call, which takes the stream's lock
 * and may allocate its buffer. With messages off no note call does I/O, so
 * notes may be sent from an audio thread. It may be called while another
 * thread plays notes on the context: a note call under way at that moment
 * follows the switch as it was or as it is. */
ORVIK_EXPORT void Orvik_setMessagesEnabled(OrvikContext* context, bool enabled) ORVIK_NOEXCEPT;

/* [context thread, real-time safe]
 * How a released note ends. 0 seconds, the default: a released voice sounds
 * on until its own output falls below 0.0005, which the "osc" DSP, having
 * no gate, does only once its input is silent; so a key-off changes nothing
 * audible while the input sounds, as the allocator has always behaved. The
 * output is judged over each call of 256 frames or more; shorter calls
 * (0 frames among them) are judged together once they make 256. Above 0:
 * from the first frame after a voice's release (Orvik_keyOff,
 * Orvik_allNotesOff with hard false, controllers 120 and 123) its output is
 * faded out in the mix, by 60 dB in `seconds`, after which it is silent
 * and free: at the same frame however the calls are cut, and whatever its
 * level. A voice struck again (a new note, a steal) sounds at full level
 * at once. Orvik_allNotesOff with hard true and "Panic" still silence every
 * voice at once. Times above 10 seconds are taken as 10, and positive
 * times below a microsecond (less than a frame at any rate up to 1 MHz,
 * where every such fade sounds the same: the first frame after the
 * release, then silence) as a microsecond, subnormal ones included,
 * whatever the caller's flush setting; a negative or non-finite time is
 * ignored (the time stays as it was). A voice already
 * fading keeps its fade. The time survives Orvik_contextInit. The fade's
 * per-frame multiplier is computed once per rate and time, in single
 * precision with the same bits on every platform. */
ORVIK_EXPORT void Orvik_setReleaseTime(OrvikContext* context, float seconds) ORVIK_NOEXCEPT;

/* [context thread, real-time safe]
 * Whether a note's velocity sets its loudness. false, the default: the
 * velocity goes only to a DSP's "/gain" controls, and the "osc" DSP has
 * none, so every velocity sounds the same. true: each voice's output is
 * multiplied in the mix by velocity x (1/127) in single precision (127
 * gives 1), fixed for the note's life; a DSP that has "/gain" controls
 * keeps receiving the gain there instead. Takes effect from the next block,
 * for the notes sounding then. Survives Orvik_contextInit. */
ORVIK_EXPORT void Orvik_setVelocityGain(OrvikContext* context, bool enabled) ORVIK_NOEXCEPT;

/* [context thread, real-time safe]
 * Whether controller 64 is the sustain pedal. false, the default: it does
 * nothing, as the allocator has always behaved. true: while the pedal is
 * down (Orvik_ctrlChange with 64 and a value of 64 or above) every key-off
 * is held, and the note sounds on as if its key were down; lifting the
 * pedal (a value below 64) releases the notes whose keys are up, as their
 * key-offs would have. A note struck again while the pedal holds it takes
 * its voice again, as a fresh note. Turning the setting off lifts the
 * pedal. Survives Orvik_contextInit. */
ORVIK_EXPORT void Orvik_setSustainPedal(OrvikContext* context, bool enabled) ORVIK_NOEXCEPT;

/* [context thread, real-time safe]
 * The pitch wheel: `value` from 0 to 16383, 8192 the centre (values beyond
 * are taken as the nearer end). Every sounding voice, releasing ones too,
 * then plays its note's frequency x 2^(bend x range / 12), bend being
 * (value - 8192) / 8192 and range that of Orvik_setPitchBendRange; the
 * frequency glides there as after any frequency change, and a note struck
 * while the wheel is off centre starts bent. The power of two is computed
 * with the same bits on every platform. The wheel's position survives
 * Orvik_contextInit. Channel is ignored. */
ORVIK_EXPORT void Orvik_pitchWheel(OrvikContext* context, int channel, int value) ORVIK_NOEXCEPT;

/* [context thread, real-time safe]
 * How far the pitch wheel's ends bend, in semitones. 0, the default: the
 * wheel changes nothing. Takes effect at once for the sounding voices, as a
 * wheel move would. Above 96 is taken as 96; a negative or non-finite range
 * is ignored (the range stays as it was). Survives Orvik_contextInit. */
ORVIK_EXPORT void Orvik_setPitchBendRange(OrvikContext* context, float semitones) ORVIK_NOEXCEPT;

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
/* [context thread, real-time safe]
 * The value the DSP declares for `key` on the parameter, such as its "unit"
 * ("Hz" for "freq", "dB" for "volume"): UTF-8, owned by the context and
 * valid until Orvik_delete; "" when it declares none (or for a NULL key),
 * NULL for an unknown index. */
ORVIK_EXPORT const char* Orvik_getParamMetadata(OrvikContext* context, int index, const char* key) ORVIK_NOEXCEPT;

/* [any thread]
 * The library's version as "MAJOR.MINOR.PATCH", a static NUL-terminated
 * text: ORVIK_VERSION of the headers it was built with. Allocates nothing. */
ORVIK_EXPORT const char* Orvik_version(void) ORVIK_NOEXCEPT;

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
