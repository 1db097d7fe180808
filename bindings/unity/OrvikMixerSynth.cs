// Scripts playing "Orvik Synth", the Audio Mixer effect of libAudioPluginOrvik.
// The effect lives on a mixer group; a script reaches it through the number
// set as its "Instance" parameter, with notes now or at an
// AudioSettings.dspTime, to the sample.
//
// Every call returns whether the library took the event: false for a pitch,
// velocity or controller outside 0 .. 127, a time that is not a finite
// number (a time already past plays at once) or more than 60 s ahead, an
// instance number outside 0 .. 63, or a full queue (1024 events wait at most
// per instance; an all-notes-off always gets through). Notes for a number no
// "Orvik Synth" holds yet wait for the first that takes it. Any thread may
// call; nothing here blocks. Velocity 0 is a key-off, as in MIDI.
using System;
using System.Runtime.InteropServices;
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
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        [return: MarshalAs(UnmanagedType.U1)]
        public static extern bool Orvik_mixerKeyOn(int instance, ulong dspTick, int pitch, int velocity);

        /// <summary>A key-off at the sample position `dspTick`. False: refused.</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        [return: MarshalAs(UnmanagedType.U1)]
        public static extern bool Orvik_mixerKeyOff(int instance, ulong dspTick, int pitch);

        /// <summary>A MIDI controller at the sample position `dspTick`. False: refused.</summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        [return: MarshalAs(UnmanagedType.U1)]
        public static extern bool Orvik_mixerCtrlChange(int instance, ulong dspTick, int controller, int value);

        /// <summary>
        /// Releases every voice (hard false) or silences them at once (hard true) at the sample
        /// position `dspTick`. False: refused.
        /// </summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        [return: MarshalAs(UnmanagedType.U1)]
        public static extern bool Orvik_mixerAllNotesOff(int instance, ulong dspTick,
                                                         [MarshalAs(UnmanagedType.U1)] bool hard);

        /// <summary>
        /// The mixer's entry point, as the engine calls it: the array of effect definitions and
        /// its length. Main thread.
        /// </summary>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int UnityGetAudioEffectDefinitions(out IntPtr definitions);
    }

    /// <summary>
    /// Plays "Orvik Synth" effects from scripts, by their "Instance" number, now or at an
    /// AudioSettings.dspTime (seconds), to the sample. Any thread once UseOutputSampleRate has run
    /// on the main thread. Every call returns false when the event was not taken: a pitch,
    /// velocity or controller outside 0 .. 127, a time that is not finite or more than 60 s ahead,
    /// an instance number outside 0 .. 63, or a full queue (1024 events per instance; an
    /// all-notes-off always gets through). Notes for a number no "Orvik Synth" holds yet wait for
    /// the first effect that takes it. Velocity 0 is a key-off, as in MIDI.
    /// </summary>
    public static class OrvikMixerSynth
    {
        // The engine's sample positions per second: the output sample rate,
        // read on the main thread by UseOutputSampleRate (and by the first
        // timed call, if that comes first), then by every thread.
        static volatile int sampleRate;
        static bool following;

        /// <summary>
        /// Reads the output sample rate and follows its changes. Main thread, once, before notes
        /// are sent from other threads (an Awake does).
        /// </summary>
        public static void UseOutputSampleRate()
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
                if (sampleRate == 0) UseOutputSampleRate();
                return sampleRate;
            }
        }

        /// <summary>The latest sample position a time converts to; far beyond any session.</summary>
        public const ulong MaxTick = 1UL << 62;

        /// <summary>
        /// dspTime in seconds as the engine's sample position at `rate` Hz, rounded to the nearest
        /// sample as the OrvikSynth component rounds it: a time before 0 is position 0, one beyond
        /// MaxTick is MaxTick. False for a time that is not finite, or a rate below 1. Any thread.
        /// </summary>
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

        static bool IsMidi(int value)
        {
            return value >= 0 && value <= 127;
        }

        /// <summary>A key-on (MIDI pitch and velocity) as soon as possible. False: refused.</summary>
        public static bool KeyOn(int instance, int pitch, int velocity)
        {
            return IsMidi(pitch) && IsMidi(velocity) &&
                   OrvikMixerNative.Orvik_mixerKeyOn(instance, Now, pitch, velocity);
        }

        /// <summary>A key-on at dspTime (seconds). False: refused.</summary>
        public static bool KeyOnAtDspTime(int instance, double dspTime, int pitch, int velocity)
        {
            ulong tick;
            return IsMidi(pitch) && IsMidi(velocity) && TryTicks(dspTime, SampleRate, out tick) &&
                   OrvikMixerNative.Orvik_mixerKeyOn(instance, tick, pitch, velocity);
        }

        /// <summary>A key-off as soon as possible. False: refused.</summary>
        public static bool KeyOff(int instance, int pitch, int velocity = 0)
        {
            return IsMidi(pitch) && IsMidi(velocity) && OrvikMixerNative.Orvik_mixerKeyOff(instance, Now, pitch);
        }

        /// <summary>A key-off at dspTime (seconds). False: refused.</summary>
        public static bool KeyOffAtDspTime(int instance, double dspTime, int pitch, int velocity = 0)
        {
            ulong tick;
            return IsMidi(pitch) && IsMidi(velocity) && TryTicks(dspTime, SampleRate, out tick) &&
                   OrvikMixerNative.Orvik_mixerKeyOff(instance, tick, pitch);
        }

        /// <summary>A MIDI controller as soon as possible. False: refused.</summary>
        public static bool ControlChange(int instance, int controller, int value)
        {
            return IsMidi(controller) && IsMidi(value) &&
                   OrvikMixerNative.Orvik_mixerCtrlChange(instance, Now, controller, value);
        }

        /// <summary>A MIDI controller at dspTime (seconds). False: refused.</summary>
        public static bool ControlChangeAtDspTime(int instance, double dspTime, int controller, int value)
        {
            ulong tick;
            return IsMidi(controller) && IsMidi(value) && TryTicks(dspTime, SampleRate, out tick) &&
                   OrvikMixerNative.Orvik_mixerCtrlChange(instance, tick, controller, value);
        }

        /// <summary>
        /// Releases every voice (hard false) or silences them at once (hard true), as soon as
        /// possible. False: refused.
        /// </summary>
        public static bool AllNotesOff(int instance, bool hard = false)
        {
            return OrvikMixerNative.Orvik_mixerAllNotesOff(instance, Now, hard);
        }

        /// <summary>The same at dspTime (seconds). False: refused.</summary>
        public static bool AllNotesOffAtDspTime(int instance, double dspTime, bool hard = false)
        {
            ulong tick;
            return TryTicks(dspTime, SampleRate, out tick) &&
                   OrvikMixerNative.Orvik_mixerAllNotesOff(instance, tick, hard);
        }
    }
}
