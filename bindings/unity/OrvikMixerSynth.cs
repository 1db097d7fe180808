// Scripts playing "Orvik Synth", the Audio Mixer effect of libAudioPluginOrvik.
// The effect lives on a mixer group; a script reaches it through the number
// set as its "Instance" parameter, with notes now or at an
// AudioSettings.dspTime, to the sample.
//
// Every call returns whether the library took the event: false for a pitch,
// velocity or controller outside 0 .. 127, a time that is not a finite
// number (a time already past plays at once), an instance number no live "Orvik Synth"
// holds, or a full queue (1024 events wait at most per instance). Any
// thread may call; nothing here blocks. Velocity 0 is a key-off, as in MIDI.
using System;
using System.Runtime.InteropServices;
using UnityEngine;

namespace Orvik
{
    // The note functions of libAudioPluginOrvik, declared for P/Invoke
    // exactly as its C header defines them.
    public static class OrvikMixerNative
    {
        // libAudioPluginOrvik.so, AudioPluginOrvik.dll, AudioPluginOrvik.bundle;
        // linked into the player on iOS.
        public const string Library = "AudioPluginOrvik";

        // C's bool is one byte; the default marshalling of bool is four.
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        [return: MarshalAs(UnmanagedType.U1)]
        public static extern bool Orvik_mixerKeyOn(int instance, ulong dspTick, int pitch, int velocity);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        [return: MarshalAs(UnmanagedType.U1)]
        public static extern bool Orvik_mixerKeyOff(int instance, ulong dspTick, int pitch);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        [return: MarshalAs(UnmanagedType.U1)]
        public static extern bool Orvik_mixerCtrlChange(int instance, ulong dspTick, int controller, int value);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        [return: MarshalAs(UnmanagedType.U1)]
        public static extern bool Orvik_mixerAllNotesOff(int instance, ulong dspTick,
                                                         [MarshalAs(UnmanagedType.U1)] bool hard);

        // The mixer's entry point: the array of effect definitions.
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int UnityGetAudioEffectDefinitions(out IntPtr definitions);
    }

    public static class OrvikMixerSynth
    {
        // The engine's sample positions per second: the output sample rate,
        // read on the main thread by UseOutputSampleRate (and by the first
        // timed call, if that comes first), then by every thread.
        static volatile int sampleRate;
        static bool following;

        // Reads the output sample rate and follows its changes. Call from
        // the main thread, once, before notes are sent from other threads
        // (an Awake does).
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

        // The latest position a time converts to; far beyond any session.
        public const ulong MaxTick = 1UL << 62;

        // dspTime in seconds as the engine's sample position, rounded to
        // the nearest sample as the OrvikSynth component rounds it: a time
        // before 0 is position 0, one beyond MaxTick is MaxTick. False for a
        // time that is not finite, or no sample rate.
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

        public static bool KeyOn(int instance, int pitch, int velocity)
        {
            return IsMidi(pitch) && IsMidi(velocity) &&
                   OrvikMixerNative.Orvik_mixerKeyOn(instance, Now, pitch, velocity);
        }

        public static bool KeyOn(int instance, int pitch, int velocity, double dspTime)
        {
            ulong tick;
            return IsMidi(pitch) && IsMidi(velocity) && TryTicks(dspTime, SampleRate, out tick) &&
                   OrvikMixerNative.Orvik_mixerKeyOn(instance, tick, pitch, velocity);
        }

        public static bool KeyOff(int instance, int pitch)
        {
            return IsMidi(pitch) && OrvikMixerNative.Orvik_mixerKeyOff(instance, Now, pitch);
        }

        public static bool KeyOff(int instance, int pitch, double dspTime)
        {
            ulong tick;
            return IsMidi(pitch) && TryTicks(dspTime, SampleRate, out tick) &&
                   OrvikMixerNative.Orvik_mixerKeyOff(instance, tick, pitch);
        }

        public static bool CtrlChange(int instance, int controller, int value)
        {
            return IsMidi(controller) && IsMidi(value) &&
                   OrvikMixerNative.Orvik_mixerCtrlChange(instance, Now, controller, value);
        }

        public static bool CtrlChange(int instance, int controller, int value, double dspTime)
        {
            ulong tick;
            return IsMidi(controller) && IsMidi(value) && TryTicks(dspTime, SampleRate, out tick) &&
                   OrvikMixerNative.Orvik_mixerCtrlChange(instance, tick, controller, value);
        }

        public static bool AllNotesOff(int instance, bool hard)
        {
            return OrvikMixerNative.Orvik_mixerAllNotesOff(instance, Now, hard);
        }

        public static bool AllNotesOff(int instance, bool hard, double dspTime)
        {
            ulong tick;
            return TryTicks(dspTime, SampleRate, out tick) &&
                   OrvikMixerNative.Orvik_mixerAllNotesOff(instance, tick, hard);
        }
    }
}
