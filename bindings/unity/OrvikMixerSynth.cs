// Scripts playing "Orvik Synth", the Audio Mixer effect of libAudioPluginOrvik.
// The effect lives on a mixer group; a script reaches it through the number
// set as its "Instance" parameter, with notes now or at an
// AudioSettings.dspTime, to the sample.
//
// Every call returns whether the library took the event: false for an
// instance number outside 0 .. 63, a pitch, velocity or controller outside
// 0 .. 127, a time that is not a finite number or more than 60 s ahead (a
// time already past plays at once), or a full queue (1024 events wait at
// most per instance; an all-notes-off always gets through); the cause is
// told once in the Console. Notes for a number no "Orvik Synth" holds yet
// wait for the first that takes it. Any thread may
// call; nothing here blocks. Velocity 0 is a key-off, as in MIDI.
using System;
using System.Runtime.InteropServices;
using System.Threading;
using UnityEngine;

namespace Orvik
{
    /// <summary>
    /// The note functions of libAudioPluginOrvik, declared for P/Invoke exactly as its C header
    /// defines them. Any thread; lock-free. Each returns false when the event was not taken.
    /// </summary>
    public static class OrvikMixerNative
    {
        /// <summary>
        /// libAudioPluginOrvik.so, AudioPluginOrvik.dll, AudioPluginOrvik.bundle; on iOS players,
        /// linked statically into the program itself.
        /// </summary>
#if UNITY_IOS && !UNITY_EDITOR
        public const string Library = "__Internal";
#else
        public const string Library = "AudioPluginOrvik";
#endif

        // C's bool is one byte; the default marshalling of bool is four.
        /// <summary>
        /// A key-on for the "Orvik Synth" holding `instance`, at the engine's sample position
        /// `dspTick`. False: refused (see the class).
        /// </summary>
        /// <param name="instance">The "Instance" number of the "Orvik Synth" to play, 0 .. 63.</param>
        /// <param name="dspTick">The engine's sample position (output rate times dspTime); 0 for as soon as possible.</param>
        /// <param name="pitch">MIDI pitch.</param>
        /// <param name="velocity">MIDI velocity.</param>
        /// <returns>False when refused: an instance outside 0 .. 63, a value outside 0 .. 127, a full queue, a tick beyond the horizon.</returns>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        [return: MarshalAs(UnmanagedType.U1)]
        public static extern bool Orvik_mixerKeyOn(int instance, ulong dspTick, int pitch, int velocity);

        /// <summary>A key-off at the sample position `dspTick`. False: refused.</summary>
        /// <param name="instance">The "Instance" number of the "Orvik Synth" to play, 0 .. 63.</param>
        /// <param name="dspTick">The engine's sample position (output rate times dspTime); 0 for as soon as possible.</param>
        /// <param name="pitch">MIDI pitch.</param>
        /// <returns>False when refused, as for Orvik_mixerKeyOn.</returns>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        [return: MarshalAs(UnmanagedType.U1)]
        public static extern bool Orvik_mixerKeyOff(int instance, ulong dspTick, int pitch);

        /// <summary>A MIDI controller at the sample position `dspTick`. False: refused.</summary>
        /// <param name="instance">The "Instance" number of the "Orvik Synth" to play, 0 .. 63.</param>
        /// <param name="dspTick">The engine's sample position (output rate times dspTime); 0 for as soon as possible.</param>
        /// <param name="controller">MIDI controller number.</param>
        /// <param name="value">The value.</param>
        /// <returns>False when refused, as for Orvik_mixerKeyOn.</returns>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        [return: MarshalAs(UnmanagedType.U1)]
        public static extern bool Orvik_mixerCtrlChange(int instance, ulong dspTick, int controller, int value);

        /// <summary>
        /// Releases every voice (hard false) or silences them at once (hard true) at the sample
        /// position `dspTick`. False: refused.
        /// </summary>
        /// <param name="instance">The "Instance" number of the "Orvik Synth" to play, 0 .. 63.</param>
        /// <param name="dspTick">The engine's sample position (output rate times dspTime); 0 for as soon as possible.</param>
        /// <param name="hard">True silences at once; false releases.</param>
        /// <returns>False when refused: an instance outside 0 .. 63 or a tick beyond the horizon.</returns>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        [return: MarshalAs(UnmanagedType.U1)]
        public static extern bool Orvik_mixerAllNotesOff(int instance, ulong dspTick,
                                                         [MarshalAs(UnmanagedType.U1)] bool hard);

        /// <summary>
        /// The pitch wheel (0 to 16383, 8192 the centre) at the sample position `dspTick`; the
        /// effect's "Bend Range" says how far it bends. False: refused.
        /// </summary>
        /// <param name="instance">The "Instance" number of the "Orvik Synth" to play, 0 .. 63.</param>
        /// <param name="dspTick">The engine's sample position (output rate times dspTime); 0 for as soon as possible.</param>
        /// <param name="value">The wheel's position, 0 .. 16383, 8192 the centre.</param>
        /// <returns>False when refused: an instance outside 0 .. 63, a position outside 0 .. 16383, a tick beyond the horizon or a full queue.</returns>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        [return: MarshalAs(UnmanagedType.U1)]
        public static extern bool Orvik_mixerPitchBend(int instance, ulong dspTick, int value);

        /// <summary>
        /// The mixer's entry point, as the engine calls it: the array of effect definitions and
        /// its length. Main thread.
        /// </summary>
        /// <param name="definitions">Set to the library's array of effect definitions.</param>
        /// <returns>How many definitions there are.</returns>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int UnityGetAudioEffectDefinitions(out IntPtr definitions);
    }

    /// <summary>
    /// Plays "Orvik Synth" effects from scripts, by their "Instance" number (0 .. 63), now or at
    /// an AudioSettings.dspTime (seconds), to the sample. Any thread once UseOutputSampleRate has
    /// run on the main thread. Notes for a number no effect holds yet are accepted and wait for
    /// the effect that takes it (a script may set "Instance" and play a chord in the same frame):
    /// those already due play at its first frame. Every call returns false when the event was not
    /// taken (an all-notes-off always gets through a full queue), and the reason is told once in
    /// the Console (from the main thread: a refusal on another thread is told at the next call
    /// from the main thread). Velocity 0 is a key-off, as in MIDI.
    /// </summary>
    public static class OrvikMixerSynth
    {
        /// <summary>The highest "Instance" number; the numbers run from 0.</summary>
        public const int MaxInstance = 63;

        /// <summary>How far ahead (seconds) of the mixer's latest buffer an event may be sent.</summary>
        public const double MaxScheduleAheadSeconds = 60.0;

        // The engine's sample positions per second: the output sample rate,
        // read on the main thread by UseOutputSampleRate (and by the first
        // timed call, if that comes first), then by every thread.
        static volatile int sampleRate;
        static bool following;
        const int Unknown = 0, Loaded = 1, Missing = 2;
        static int libraryState;

        enum Cause
        {
            InstanceOutOfRange,
            OutOfRange,
            TimeNotFinite,
            TooFarAhead,
            QueueFull,
            NoLibrary,
            Count
        }

        static readonly OrvikWarnings warnings = new OrvikWarnings("OrvikMixerSynth", (int)Cause.Count, Describe);

        /// <summary>
        /// Reads the output sample rate and follows its changes. Main thread, once, before notes
        /// are sent from other threads (an Awake does).
        /// </summary>
        public static void UseOutputSampleRate()
        {
            OrvikWarnings.OnMainThread();
            FollowOutputSampleRate();
        }

        // Also from the first timed call, on whatever thread it comes: that
        // one is not taken for the main thread.
        static void FollowOutputSampleRate()
        {
            if (!following) AudioSettings.OnAudioConfigurationChanged += deviceWasChanged => ReadSampleRate();
            following = true;
            ReadSampleRate();
        }

        static void ReadSampleRate()
        {
            sampleRate = AudioSettings.outputSampleRate;
        }

        static int SampleRate
        {
            get {
                if (sampleRate == 0) FollowOutputSampleRate();
                return sampleRate;
            }
        }

        /// <summary>The latest sample position a time converts to; far beyond any session.</summary>
        public const ulong MaxTick = 1UL << 62;

        /// <summary>
        /// dspTime in seconds as the engine's sample position at a rate, rounded to the nearest
        /// sample as the OrvikSynth component rounds it: a time before 0 is position 0, one beyond
        /// MaxTick is MaxTick. Any thread.
        /// </summary>
        /// <param name="dspTime">The time on AudioSettings.dspTime's clock, in seconds.</param>
        /// <param name="rate">The output sample rate in Hz.</param>
        /// <param name="ticks">The sample position; 0 when false is returned.</param>
        /// <returns>False for a time that is not finite, or a rate below 1.</returns>
        public static bool TryTicks(double dspTime, int rate, out ulong ticks)
        {
            ticks = 0;
            if (rate <= 0 || double.IsNaN(dspTime) || double.IsInfinity(dspTime)) return false;
            double position = Math.Round(dspTime * rate);
            ticks = position <= 0 ? 0 : position >= MaxTick ? MaxTick : (ulong)position;
            return true;
        }

        // As soon as possible: a tick before every block is applied at the
        // start of the next one.
        const ulong Now = 0;

        /// <summary>A key-on as soon as possible (at the effect's next buffer).</summary>
        /// <param name="instance">The "Instance" number of the "Orvik Synth" to play, 0 .. 63.</param>
        /// <param name="pitch">MIDI pitch, 0 .. 127.</param>
        /// <param name="velocity">MIDI velocity, 0 .. 127; 0 releases the note instead.</param>
        /// <returns>
        /// False, changing nothing, for an instance outside 0 .. 63, a pitch or velocity outside
        /// 0 .. 127, a full queue (1024 events wait per instance), or without the mixer library.
        /// </returns>
        public static bool KeyOn(int instance, int pitch, int velocity)
        {
            return Accepted(instance, IsMidi(pitch) && IsMidi(velocity)) && Sent(OrvikMixerNative.Orvik_mixerKeyOn(instance, Now, pitch, velocity));
        }

        /// <summary>A key-on at the sample of a dspTime; one already past plays at the next buffer.</summary>
        /// <param name="instance">The "Instance" number, 0 .. 63.</param>
        /// <param name="dspTime">The time on AudioSettings.dspTime's clock, in seconds.</param>
        /// <param name="pitch">MIDI pitch, 0 .. 127.</param>
        /// <param name="velocity">MIDI velocity, 0 .. 127; 0 releases the note instead.</param>
        /// <returns>
        /// False as for KeyOn, and for a time that is not finite or more than
        /// MaxScheduleAheadSeconds (60 s) ahead of the mixer's latest buffer.
        /// </returns>
        public static bool KeyOnAtDspTime(int instance, double dspTime, int pitch, int velocity)
        {
            ulong tick;
            return Accepted(instance, IsMidi(pitch) && IsMidi(velocity)) && Ticks(dspTime, out tick) &&
                   Sent(OrvikMixerNative.Orvik_mixerKeyOn(instance, tick, pitch, velocity), dspTime);
        }

        /// <summary>A key-off as soon as possible.</summary>
        /// <param name="instance">The "Instance" number, 0 .. 63.</param>
        /// <param name="pitch">MIDI pitch, 0 .. 127.</param>
        /// <param name="velocity">MIDI note-off velocity, 0 .. 127; the DSP does not use it.</param>
        /// <returns>False as for KeyOn.</returns>
        public static bool KeyOff(int instance, int pitch, int velocity = 0)
        {
            return Accepted(instance, IsMidi(pitch) && IsMidi(velocity)) && Sent(OrvikMixerNative.Orvik_mixerKeyOff(instance, Now, pitch));
        }

        /// <summary>A key-off at the sample of a dspTime.</summary>
        /// <param name="instance">The "Instance" number, 0 .. 63.</param>
        /// <param name="dspTime">The time on AudioSettings.dspTime's clock, in seconds.</param>
        /// <param name="pitch">MIDI pitch, 0 .. 127.</param>
        /// <param name="velocity">MIDI note-off velocity, 0 .. 127; the DSP does not use it.</param>
        /// <returns>False as for KeyOnAtDspTime.</returns>
        public static bool KeyOffAtDspTime(int instance, double dspTime, int pitch, int velocity = 0)
        {
            ulong tick;
            return Accepted(instance, IsMidi(pitch) && IsMidi(velocity)) && Ticks(dspTime, out tick) &&
                   Sent(OrvikMixerNative.Orvik_mixerKeyOff(instance, tick, pitch), dspTime);
        }

        /// <summary>A MIDI controller as soon as possible; 120 and 123 release every voice.</summary>
        /// <param name="instance">The "Instance" number, 0 .. 63.</param>
        /// <param name="controller">MIDI controller number, 0 .. 127.</param>
        /// <param name="value">Its value, 0 .. 127.</param>
        /// <returns>False as for KeyOn (for a controller or value outside 0 .. 127).</returns>
        public static bool ControlChange(int instance, int controller, int value)
        {
            return Accepted(instance, IsMidi(controller) && IsMidi(value)) &&
                   Sent(OrvikMixerNative.Orvik_mixerCtrlChange(instance, Now, controller, value));
        }

        /// <summary>A MIDI controller at the sample of a dspTime.</summary>
        /// <param name="instance">The "Instance" number, 0 .. 63.</param>
        /// <param name="dspTime">The time on AudioSettings.dspTime's clock, in seconds.</param>
        /// <param name="controller">MIDI controller number, 0 .. 127.</param>
        /// <param name="value">Its value, 0 .. 127.</param>
        /// <returns>False as for KeyOnAtDspTime.</returns>
        public static bool ControlChangeAtDspTime(int instance, double dspTime, int controller, int value)
        {
            ulong tick;
            return Accepted(instance, IsMidi(controller) && IsMidi(value)) && Ticks(dspTime, out tick) &&
                   Sent(OrvikMixerNative.Orvik_mixerCtrlChange(instance, tick, controller, value), dspTime);
        }

        /// <summary>The highest pitch wheel position; 8192 is the centre.</summary>
        public const int MaxPitchBend = 16383;

        /// <summary>The pitch wheel as soon as possible; the effect's "Bend Range" says how far its ends bend.</summary>
        /// <param name="instance">The "Instance" number, 0 .. 63.</param>
        /// <param name="value">The wheel's position, 0 .. 16383, 8192 the centre.</param>
        /// <returns>False as for KeyOn (for a value outside 0 .. 16383).</returns>
        public static bool PitchBend(int instance, int value)
        {
            return Accepted(instance, IsWheel(value)) && Sent(OrvikMixerNative.Orvik_mixerPitchBend(instance, Now, value));
        }

        /// <summary>The pitch wheel at the sample of a dspTime.</summary>
        /// <param name="instance">The "Instance" number, 0 .. 63.</param>
        /// <param name="dspTime">The time on AudioSettings.dspTime's clock, in seconds.</param>
        /// <param name="value">The wheel's position, 0 .. 16383, 8192 the centre.</param>
        /// <returns>False as for KeyOnAtDspTime (for a value outside 0 .. 16383).</returns>
        public static bool PitchBendAtDspTime(int instance, double dspTime, int value)
        {
            ulong tick;
            return Accepted(instance, IsWheel(value)) && Ticks(dspTime, out tick) &&
                   Sent(OrvikMixerNative.Orvik_mixerPitchBend(instance, tick, value), dspTime);
        }

        /// <summary>Releases every voice, or silences them at once when hard, as soon as possible.</summary>
        /// <param name="instance">The "Instance" number, 0 .. 63.</param>
        /// <param name="hard">True silences at once; false releases, as a key-off does.</param>
        /// <returns>False for an instance outside 0 .. 63 or without the mixer library.</returns>
        public static bool AllNotesOff(int instance, bool hard = false)
        {
            return Accepted(instance, true) && Sent(OrvikMixerNative.Orvik_mixerAllNotesOff(instance, Now, hard));
        }

        /// <summary>AllNotesOff at the sample of a dspTime.</summary>
        /// <param name="instance">The "Instance" number, 0 .. 63.</param>
        /// <param name="dspTime">The time on AudioSettings.dspTime's clock, in seconds.</param>
        /// <param name="hard">True silences at once; false releases.</param>
        /// <returns>False as for AllNotesOff, and for a time that is not finite or more than 60 s ahead.</returns>
        public static bool AllNotesOffAtDspTime(int instance, double dspTime, bool hard = false)
        {
            ulong tick;
            return Accepted(instance, true) && Ticks(dspTime, out tick) &&
                   Sent(OrvikMixerNative.Orvik_mixerAllNotesOff(instance, tick, hard), dspTime);
        }

        static bool IsMidi(int value)
        {
            return value >= 0 && value <= 127;
        }

        static bool IsWheel(int value)
        {
            return value >= 0 && value <= MaxPitchBend;
        }

        // The checks the library makes too, so that each refusal has its cause.
        static bool Accepted(int instance, bool inRange)
        {
            if (instance < 0 || instance > MaxInstance) return Refused(Cause.InstanceOutOfRange, instance);
            return (inRange || Refused(Cause.OutOfRange, instance)) && LibraryLoaded();
        }

        static bool Ticks(double dspTime, out ulong tick)
        {
            return TryTicks(dspTime, SampleRate, out tick) || Refused(Cause.TimeNotFinite, 0);
        }

        // The library's answer for an event that passed the checks above: a
        // refusal is a full queue, or a time beyond its horizon.
        static bool Sent(bool taken, double dspTime = double.NaN)
        {
            if (taken) return true;
            bool far = !double.IsNaN(dspTime) && dspTime - AudioSettings.dspTime > MaxScheduleAheadSeconds;
            return Refused(far ? Cause.TooFarAhead : Cause.QueueFull, 0);
        }

        static bool Refused(Cause cause, int instance)
        {
            warnings.Tell((int)cause, null, instance);
            return false;
        }

        static string Describe(int cause, string subject, float value)
        {
            switch ((Cause)cause) {
            case Cause.InstanceOutOfRange:
                return "no \"Instance\" " + value + ": the numbers are 0 .. " + MaxInstance + "; the call was refused.";
            case Cause.OutOfRange:
                return "a call was refused: pitch, velocity, controller and value are MIDI's 0 .. 127, the " +
                       "pitch wheel 0 .. 16383.";
            case Cause.TimeNotFinite:
                return "a call was refused: its dspTime is not a finite number.";
            case Cause.TooFarAhead:
                return "an event more than " + MaxScheduleAheadSeconds + " s ahead was refused; send it nearer its time.";
            case Cause.QueueFull:
                return "an event was refused: the instance's queue is full (1024 events wait at most); events are " +
                       "refused until its \"Orvik Synth\" has played some, all-notes-off excepted.";
            case Cause.NoLibrary:
                return "a call was refused: the mixer library \"" + OrvikMixerNative.Library + "\" could not be loaded.";
            default:
                return ((Cause)cause).ToString();
            }
        }

        // Whether the mixer library loads: asked once, by a call the library
        // refuses (instance -1) without changing anything.
        static bool LibraryLoaded()
        {
            int state = Volatile.Read(ref libraryState);
            if (state == Unknown) {
                try {
                    OrvikMixerNative.Orvik_mixerAllNotesOff(-1, 0, false);
                    state = Loaded;
                } catch (DllNotFoundException) {
                    state = Missing;
                } catch (EntryPointNotFoundException) {
                    state = Missing;
                }
                Volatile.Write(ref libraryState, state);
            }
            return state == Loaded || Refused(Cause.NoLibrary, 0);
        }
    }
}
