#ifndef ORVIK_AUDIO_PLUGIN_ORVIK_H
#define ORVIK_AUDIO_PLUGIN_ORVIK_H
/*
 * libAudioPluginOrvik: "Orvik Osc" and "Orvik Synth" as effects of the
 * engine's Audio Mixer, and the note functions scripts play "Orvik Synth"
 * with. Plain C99 and C++.
 *
 * "Orvik Osc" is the osc DSP as a ring modulator on a mixer group
 * (parameters "freq" and "volume"). "Orvik Synth" is a 16-voice allocator
 * of it (parameters "Instance", "volume", "Tone", "Panic", "Release",
 * "Velocity", "Sustain", "Bend Range"), played by the note functions below
 * through its Instance number. "Release" (seconds, 0 .. 10, default 0.05) fades a released note
 * out by 60 dB in that time, and "Velocity" (0.5 and above, the default:
 * on) makes each note as loud as its velocity. The other library's
 * exported functions default to 0 and off, a context's original behaviour,
 * under which a key-off changes nothing audible while the input sounds;
 * "Orvik Synth" exists to be played by notes, so its defaults end a note at
 * its key-off. Release 0 and Velocity 0 give the original behaviour here.
 * Likewise "Sustain" (on by default) makes controller 64 the sustain pedal
 * and "Bend Range" (semitones, 0 .. 96, default 2) sets how far
 * Orvik_mixerPitchBend bends; the exported functions' defaults are off
 * and 0, which Sustain 0 and Bend Range 0 give here.
 *
 * Instance numbers run from 0 to 63. Each has a queue of 1024 events, for
 * the library's life: events accepted and not yet applied never exceed
 * it, and a full queue refuses every new event until the effect has
 * applied some, but an all-notes-off: that is always accepted, and those
 * that find the queue full are kept aside as one (the earliest of their
 * ticks, hard if any of them was), applied in tick order with the rest.
 * An effect takes its number at its first block, and a new number at its
 * next block after it is set, provided no other effect holds it (so a
 * newly made effect never holds the default number 0 on the way to its
 * own); two effects set to the same number: the first keeps it until
 * it is released or set to another number, and the second receives
 * nothing meanwhile and takes the number over at its next block after
 * that ("Held Instance", a getfloatbuffer name, reads the number an effect
 * holds, -1 for none). Whose events are whose: an event accepted while an
 * effect holds the number is that effect's, and is never applied by
 * another, even one made at the same address; an event accepted while no
 * effect holds it is the next holder's, applied from its first block (at
 * that block's first frame if it is due already).
 *
 * Ticks are the engine's sample positions (the output sample rate times
 * the DSP time). An event whose tick lies in a block takes effect at its
 * frame; an earlier tick takes effect at the next block's first frame; a
 * later one waits. Events of one instance take effect in tick order, and
 * in the order they were accepted for equal ticks. Once any "Orvik Synth"
 * has processed a block, an event more than 60 seconds (at that effect's
 * rate) past the end of the latest block processed is refused.
 *
 * Each note function returns whether the event was accepted: false for an
 * instance number outside 0 .. 63, a pitch, velocity, controller or value
 * outside 0 .. 127 (a wheel position outside 0 .. 16383), a tick beyond
 * that horizon, or a full queue.
 * [any thread, real-time safe: lock-free, bounded, no allocation or I/O]
 *
 * The callbacks: every one that computes (create, setfloatparameter,
 * getfloatbuffer, process) does so in the library's own floating-point
 * environment, as the other library's functions do (round to nearest,
 * subnormals flushed, exceptions masked, the caller's environment given
 * back exactly), so the first create's tables never depend on the host's
 * rounding mode. The state is read only as far as its structsize declares
 * past the fields every host gives (those up to `internal`). None writes
 * to standard output or error.
 */

#include <stdbool.h>
#include <stdint.h>

#if defined(_WIN32)
#define ORVIK_MIXER_EXPORT __declspec(dllexport)
#else
#define ORVIK_MIXER_EXPORT __attribute__((visibility("default")))
#endif

#if defined(__cplusplus)
#define ORVIK_MIXER_NOEXCEPT noexcept
#else
#define ORVIK_MIXER_NOEXCEPT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The engine's effect definition (its layout in mixer/MixerInterface.h). */
struct UnityAudioEffectDefinition;

/* Stores a pointer to the library's array of effect definitions in
 * *definitionptr and returns how many there are (2). The definitions stay
 * valid while the library is loaded. [any thread] */
ORVIK_MIXER_EXPORT int
UnityGetAudioEffectDefinitions(struct UnityAudioEffectDefinition*** definitionptr) ORVIK_MIXER_NOEXCEPT;

/* Starts `pitch` (MIDI 0 .. 127) at `velocity` (1 .. 127); velocity 0 is a
 * key-off, as in MIDI. [any thread, real-time safe] */
ORVIK_MIXER_EXPORT bool Orvik_mixerKeyOn(int instance, uint64_t dspTick, int pitch, int velocity) ORVIK_MIXER_NOEXCEPT;
/* Releases the oldest voice playing `pitch` (0 .. 127). [any thread, real-time safe] */
ORVIK_MIXER_EXPORT bool Orvik_mixerKeyOff(int instance, uint64_t dspTick, int pitch) ORVIK_MIXER_NOEXCEPT;
/* A MIDI controller (0 .. 127) and its value (0 .. 127): 120 and 123
 * release every voice; 64 is the sustain pedal while the effect's
 * "Sustain" is on (as by default); the others do nothing. [any thread,
 * real-time safe] */
ORVIK_MIXER_EXPORT bool Orvik_mixerCtrlChange(int instance, uint64_t dspTick, int controller,
                                              int value) ORVIK_MIXER_NOEXCEPT;
/* Releases every sounding voice, or (hard) silences every voice at once.
 * [any thread, real-time safe] */
ORVIK_MIXER_EXPORT bool Orvik_mixerAllNotesOff(int instance, uint64_t dspTick, bool hard) ORVIK_MIXER_NOEXCEPT;
/* The pitch wheel, `value` 0 .. 16383 with 8192 the centre: every sounding
 * note, and each note struck while it is off centre, bends by up to the
 * effect's "Bend Range" semitones either way. [any thread, real-time safe] */
ORVIK_MIXER_EXPORT bool Orvik_mixerPitchBend(int instance, uint64_t dspTick, int value) ORVIK_MIXER_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif /* ORVIK_AUDIO_PLUGIN_ORVIK_H */
