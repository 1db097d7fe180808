// The entry points of one plug-in library as values, so that a context
// can be made on any of them while every DllImport keeps a library name
// fixed at compile time (IL2CPP needs one): each binding (OrvikNative.cs,
// and those native_binding.py writes from it) fills one OrvikLibrary with
// its own declarations.
//
// No engine dependency.
using System;

namespace Orvik
{
    /// <summary>The DSP a context plays: each has a native library of its own.</summary>
    public enum OrvikInstrument
    {
        /// <summary>"osc" (libOrvikPlugin_osc): the input ring-modulated by a sine per note.</summary>
        Osc = 0,

        /// <summary>
        /// "buzz" (libOrvikPlugin_buzz): a sawtooth-to-square oscillator through a resonant low-pass,
        /// shaped by an envelope whose attack, decay, sustain and release are its parameters.
        /// </summary>
        Buzz = 1,
    }

    internal sealed class OrvikLibrary
    {
        public string Name;
        public Func<int, int, IntPtr> ContextNew;
        public Action<IntPtr> Delete;
        public Action<IntPtr, int> ContextInit;
        public Func<IntPtr, int> GetSampleRate;
        public Action<IntPtr, bool> SetMessagesEnabled;
        public Action<IntPtr, float> SetReleaseTime;
        public Action<IntPtr, bool> SetVelocityGain;
        public Action<IntPtr, bool> SetSustainPedal;
        public Action<IntPtr, float> SetPitchBendRange;
        public Func<IntPtr, int> GetParamCount;
        public Func<IntPtr, int, string> GetParamPath;
        public Func<IntPtr, int, string> GetParamLabel;
        public Func<IntPtr, int, float> GetParamMin;
        public Func<IntPtr, int, float> GetParamMax;
        public Func<IntPtr, int, float> GetParamInit;
        public Func<IntPtr, int, string, string> GetParamMetadata;
        public Func<IntPtr, string, int> GetParamIndex;
        public Action<IntPtr, int, int, int> KeyOn;
        public Action<IntPtr, int, int, int> KeyOff;
        public Action<IntPtr, int, int, int> CtrlChange;
        public Action<IntPtr, bool> AllNotesOff;
        public Action<IntPtr, int, int> PitchWheel;
        public Action<IntPtr, int, float> SetParameterValue;
        public Func<IntPtr, int, float> GetParameterValue;
        public Action<IntPtr, IntPtr, IntPtr, int, int> Process;

        // The library's name, without asking for its entry points.
        public static string NameOf(OrvikInstrument instrument)
        {
            return "OrvikPlugin_" + instrument.ToString().ToLowerInvariant();
        }

        // On iOS players every archive is linked into the app, where the
        // libraries' entry points would share their names: only osc's is.
        public static OrvikLibrary Of(OrvikInstrument instrument)
        {
            switch (instrument) {
            case OrvikInstrument.Osc: return OrvikNative.Entry;
            case OrvikInstrument.Buzz:
#if UNITY_IOS && !UNITY_EDITOR
                throw new DllNotFoundException("OrvikPlugin_buzz is not built for iOS players: only Osc plays there");
#else
                return OrvikNativeBuzz.Entry;
#endif
            }
            throw new ArgumentOutOfRangeException("instrument", instrument, "no such instrument");
        }
    }
}
