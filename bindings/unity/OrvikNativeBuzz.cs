// The C entry points of libOrvikPlugin_buzz, the "buzz" DSP's library,
// declared for P/Invoke as OrvikNative.cs declares libOrvikPlugin_osc's.
// Written by tools/native_binding.py from OrvikNative.cs; do not edit, run
//   python3 tools/native_binding.py OrvikNative.cs buzz > OrvikNativeBuzz.cs
using System;
using System.Runtime.InteropServices;
using System.Text;

namespace Orvik
{
    /// <summary>
    /// The native library's C entry points, one declaration each. Not thread-safe per context:
    /// OrvikContext is the safe way to use them from several threads.
    /// </summary>
    public static class OrvikNativeBuzz
    {
#if UNITY_IOS && !UNITY_EDITOR
        /// <summary>
        /// The library the entry points are imported from: on iOS players the plug-in is linked
        /// into the app (libOrvikPlugin_buzz.a), so they are the program's own.
        /// </summary>
        public const string Library = "__Internal";
#else
        /// <summary>
        /// The library the entry points are imported from, resolved by the runtime as
        /// libOrvikPlugin_buzz.so on Linux and Android, OrvikPlugin_buzz.dll on Windows and
        /// OrvikPlugin_buzz.bundle on macOS (the editor and players add prefix and suffix).
        /// </summary>
        public const string Library = "OrvikPlugin_buzz";
#endif

        /// <summary>
        /// A new native context processing up to blockSize frames a call with voices voices (below 1
        /// means 1; the library refuses more than 256). IntPtr.Zero when it cannot make one. Any
        /// thread.
        /// </summary>
        /// <param name="blockSize">The most frames one call processes, 1 .. 65536.</param>
        /// <param name="voices">Voices, 1 .. 256 (below 1 means 1).</param>
        /// <returns>The context, or IntPtr.Zero when it cannot be made.</returns>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern IntPtr Orvik_contextNew(int blockSize, int voices);

        /// <summary>
        /// (Re)initialises every voice for sampleRate Hz and resets the parameters to their defaults.
        /// The context's thread; allocates nothing.
        /// </summary>
        /// <param name="context">The native context (from Orvik_contextNew).</param>
        /// <param name="sampleRate">The output rate in Hz.</param>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void Orvik_contextInit(IntPtr context, int sampleRate);

        /// <summary>
        /// Processes min(frames, block size) interleaved frames of channels floats from input to
        /// output (the same buffer is allowed); channels beyond 2 are ignored on input and zeroed on
        /// output. The context's thread; audio-safe.
        /// </summary>
        /// <param name="context">The native context (from Orvik_contextNew).</param>
        /// <param name="input">Interleaved input frames.</param>
        /// <param name="output">Interleaved output frames (may be the input).</param>
        /// <param name="frames">Frames to process.</param>
        /// <param name="channels">Floats per frame.</param>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void Orvik_process(IntPtr context, IntPtr input, IntPtr output, int frames,
                                                int channels);

        /// <summary>
        /// Orvik_process on whole managed arrays. Mono marshals [In] and [In, Out] arrays by
        /// copying them in (and out) rather than pinning them, microseconds per call at audio
        /// buffer sizes: the audio path pins its buffers and passes pointers instead. For callers
        /// off the audio path (tests, tools).
        /// </summary>
        /// <param name="context">The native context (from Orvik_contextNew).</param>
        /// <param name="input">Interleaved input frames.</param>
        /// <param name="output">Interleaved output frames (may be the input).</param>
        /// <param name="frames">Frames to process.</param>
        /// <param name="channels">Floats per frame.</param>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, EntryPoint = "Orvik_process")]
        public static extern void Orvik_process(IntPtr context, [In] float[] input, [In, Out] float[] output,
                                                int frames, int channels);

        /// <summary>
        /// Deletes the context and all it holds; IntPtr.Zero is ignored. The context's thread.
        /// </summary>
        /// <param name="context">The native context (from Orvik_contextNew).</param>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void Orvik_delete(IntPtr context);

        /// <summary>
        /// The rate (Hz) last given to Orvik_contextInit, 0 before. The context's thread; audio-safe.
        /// </summary>
        /// <param name="context">The native context (from Orvik_contextNew).</param>
        /// <returns>The rate in Hz, 0 before Orvik_contextInit.</returns>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int Orvik_getSampleRate(IntPtr context);

        /// <summary>
        /// Channels the DSP reads: 2 for osc, 0 for an instrument. The context's thread; audio-safe.
        /// </summary>
        /// <param name="context">The native context (from Orvik_contextNew).</param>
        /// <returns>2.</returns>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int Orvik_getNumInputChannels(IntPtr context);

        /// <summary>
        /// Channels the DSP writes: 2. The context's thread; audio-safe.
        /// </summary>
        /// <param name="context">The native context (from Orvik_contextNew).</param>
        /// <returns>2.</returns>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int Orvik_getNumOutputChannels(IntPtr context);

        /// <summary>
        /// Writes a parameter's value unclamped, in effect from the next block; an unknown index is
        /// ignored. The context's thread; audio-safe.
        /// </summary>
        /// <param name="context">The native context (from Orvik_contextNew).</param>
        /// <param name="index">The parameter's index, 0 .. count - 1.</param>
        /// <param name="value">The value.</param>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void Orvik_setParameterValue(IntPtr context, int index, float value);

        /// <summary>
        /// A parameter's current value; 0 for an unknown index. The context's thread; audio-safe.
        /// </summary>
        /// <param name="context">The native context (from Orvik_contextNew).</param>
        /// <param name="index">The parameter's index, 0 .. count - 1.</param>
        /// <returns>The value; 0 for an unknown index.</returns>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern float Orvik_getParameterValue(IntPtr context, int index);

        /// <summary>
        /// A parameter's lowest value as the DSP declares it; 0 for an unknown index. The context's
        /// thread; audio-safe.
        /// </summary>
        /// <param name="context">The native context (from Orvik_contextNew).</param>
        /// <param name="index">The parameter's index, 0 .. count - 1.</param>
        /// <returns>The lowest value; 0 for an unknown index.</returns>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern float Orvik_getParamMin(IntPtr context, int index);

        /// <summary>
        /// A parameter's highest value as the DSP declares it; 0 for an unknown index. The context's
        /// thread; audio-safe.
        /// </summary>
        /// <param name="context">The native context (from Orvik_contextNew).</param>
        /// <param name="index">The parameter's index, 0 .. count - 1.</param>
        /// <returns>The highest value; 0 for an unknown index.</returns>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern float Orvik_getParamMax(IntPtr context, int index);

        /// <summary>
        /// Starts a note (MIDI pitch and velocity, not range-checked) on a free voice, else steals
        /// one; the channel is ignored. Velocity 0 sounds here: OrvikContext turns it into a key-off.
        /// The context's thread; audio-safe with messages off.
        /// </summary>
        /// <param name="context">The native context (from Orvik_contextNew).</param>
        /// <param name="channel">MIDI channel, ignored by the library.</param>
        /// <param name="pitch">MIDI pitch.</param>
        /// <param name="velocity">MIDI velocity.</param>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void Orvik_keyOn(IntPtr context, int channel, int pitch, int velocity);

        /// <summary>
        /// Releases the oldest voice playing pitch; channel and velocity are ignored. The context's
        /// thread; audio-safe with messages off.
        /// </summary>
        /// <param name="context">The native context (from Orvik_contextNew).</param>
        /// <param name="channel">MIDI channel, ignored by the library.</param>
        /// <param name="pitch">MIDI pitch.</param>
        /// <param name="velocity">MIDI velocity.</param>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void Orvik_keyOff(IntPtr context, int channel, int pitch, int velocity);

        /// <summary>
        /// A MIDI controller: 120 and 123 release every voice, others do nothing. The context's
        /// thread; audio-safe.
        /// </summary>
        /// <param name="context">The native context (from Orvik_contextNew).</param>
        /// <param name="channel">MIDI channel, ignored by the library.</param>
        /// <param name="controller">MIDI controller number.</param>
        /// <param name="value">The value.</param>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void Orvik_ctrlChange(IntPtr context, int channel, int controller, int value);

        // C's bool is one byte; the default marshalling of bool is four.
        /// <summary>
        /// Releases every voice, or silences them at once when hard. The context's thread;
        /// audio-safe.
        /// </summary>
        /// <param name="context">The native context (from Orvik_contextNew).</param>
        /// <param name="hard">True silences at once; false releases.</param>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void Orvik_allNotesOff(IntPtr context, [MarshalAs(UnmanagedType.U1)] bool hard);

        /// <summary>
        /// Turns the allocator's lines on standard output on or off (on from creation). The context's
        /// thread.
        /// </summary>
        /// <param name="context">The native context (from Orvik_contextNew).</param>
        /// <param name="enabled">On or off.</param>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void Orvik_setMessagesEnabled(IntPtr context, [MarshalAs(UnmanagedType.U1)] bool enabled);

        /// <summary>
        /// How a released note ends: 0 seconds (the library's default) lets a released voice sound
        /// until its own output is silent, which with a sounding input is never; above 0 its output
        /// falls by 60 dB in that time from its release, and the voice is then free. Above 10
        /// seconds is taken as 10; a negative or non-finite time is ignored. Survives
        /// Orvik_contextInit; in effect from the next block. The context's thread; audio-safe.
        /// </summary>
        /// <param name="context">The native context (from Orvik_contextNew).</param>
        /// <param name="seconds">The release time in seconds.</param>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void Orvik_setReleaseTime(IntPtr context, float seconds);

        /// <summary>
        /// Whether a note's velocity sets its loudness: when enabled, each voice's output is
        /// multiplied by velocity / 127 (off, the library's default: every velocity sounds the
        /// same). Survives Orvik_contextInit; in effect from the next block. The context's thread;
        /// audio-safe.
        /// </summary>
        /// <param name="context">The native context (from Orvik_contextNew).</param>
        /// <param name="enabled">On or off.</param>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void Orvik_setVelocityGain(IntPtr context, [MarshalAs(UnmanagedType.U1)] bool enabled);

        /// <summary>
        /// Whether controller 64 is the sustain pedal (off, the library's default: it does nothing).
        /// On: while the pedal is down (a value of 64 or above) key-offs are held; lifting it
        /// releases the notes whose keys are up; a held note struck again takes its voice again.
        /// Turning it off lifts the pedal. Survives Orvik_contextInit. The context's thread;
        /// audio-safe.
        /// </summary>
        /// <param name="context">The native context (from Orvik_contextNew).</param>
        /// <param name="enabled">On or off.</param>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void Orvik_setSustainPedal(IntPtr context, [MarshalAs(UnmanagedType.U1)] bool enabled);

        /// <summary>
        /// The pitch wheel, 0 to 16383 with 8192 the centre (beyond taken as the nearer end): every
        /// sounding voice, and every note struck while it is off centre, plays its note's frequency
        /// times 2^(bend x range / 12), bend = (value - 8192) / 8192, gliding there as after any
        /// frequency change. Channel is ignored. The context's thread; audio-safe.
        /// </summary>
        /// <param name="context">The native context (from Orvik_contextNew).</param>
        /// <param name="channel">The MIDI channel, ignored.</param>
        /// <param name="value">The wheel's position, 0 .. 16383, 8192 the centre.</param>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void Orvik_pitchWheel(IntPtr context, int channel, int value);

        /// <summary>
        /// How far the pitch wheel's ends bend, in semitones (0, the library's default: the wheel
        /// does nothing). Above 96 is taken as 96; a negative or non-finite range is ignored.
        /// Survives Orvik_contextInit. The context's thread; audio-safe.
        /// </summary>
        /// <param name="context">The native context (from Orvik_contextNew).</param>
        /// <param name="semitones">Semitones either way at the wheel's ends, 0 .. 96.</param>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void Orvik_setPitchBendRange(IntPtr context, float semitones);

        /// <summary>
        /// The number of parameters. The context's thread; audio-safe.
        /// </summary>
        /// <param name="context">The native context (from Orvik_contextNew).</param>
        /// <returns>The number of parameters.</returns>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int Orvik_getParamCount(IntPtr context);

        // The name as NUL-terminated UTF-8 (see Utf8Z): string marshalling
        // would use the platform's ANSI code page on some systems.
        /// <summary>
        /// The index of the parameter with this NUL-terminated UTF-8 path or label (see Utf8Z), -1
        /// when unknown. The context's thread.
        /// </summary>
        /// <param name="context">The native context (from Orvik_contextNew).</param>
        /// <param name="utf8Name">A NUL-terminated UTF-8 path or label (see Utf8Z).</param>
        /// <returns>The index, -1 when unknown.</returns>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int Orvik_getParamIndex(IntPtr context, byte[] utf8Name);

        // Texts owned by the context: returned as pointers and decoded with
        // StringAt, never freed by the marshaller.
        /// <summary>
        /// A parameter's path as UTF-8 owned by the context (decode with StringAt), IntPtr.Zero for
        /// an unknown index. The context's thread.
        /// </summary>
        /// <param name="context">The native context (from Orvik_contextNew).</param>
        /// <param name="index">The parameter's index, 0 .. count - 1.</param>
        /// <returns>UTF-8 owned by the context; IntPtr.Zero for an unknown index.</returns>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern IntPtr Orvik_getParamPath(IntPtr context, int index);

        /// <summary>
        /// A parameter's label as UTF-8 owned by the context (decode with StringAt), IntPtr.Zero for
        /// an unknown index. The context's thread.
        /// </summary>
        /// <param name="context">The native context (from Orvik_contextNew).</param>
        /// <param name="index">The parameter's index, 0 .. count - 1.</param>
        /// <returns>UTF-8 owned by the context; IntPtr.Zero for an unknown index.</returns>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern IntPtr Orvik_getParamLabel(IntPtr context, int index);

        /// <summary>
        /// A parameter's default value; 0 for an unknown index. The context's thread; audio-safe.
        /// </summary>
        /// <param name="context">The native context (from Orvik_contextNew).</param>
        /// <param name="index">The parameter's index, 0 .. count - 1.</param>
        /// <returns>The default; 0 for an unknown index.</returns>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern float Orvik_getParamInit(IntPtr context, int index);

        /// <summary>
        /// The value the DSP declares for a NUL-terminated UTF-8 key on a parameter, such as its
        /// "unit", as UTF-8 owned by the context (decode with StringAt): "" when it declares none,
        /// IntPtr.Zero for an unknown index. The context's thread.
        /// </summary>
        /// <param name="context">The native context (from Orvik_contextNew).</param>
        /// <param name="index">The parameter's index, 0 .. count - 1.</param>
        /// <param name="utf8Key">A NUL-terminated UTF-8 metadata key (see Utf8Z), such as "unit".</param>
        /// <returns>UTF-8 owned by the context, "" when none is declared; IntPtr.Zero for an unknown index.</returns>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern IntPtr Orvik_getParamMetadata(IntPtr context, int index, byte[] utf8Key);

        /// <summary>
        /// The library's version as static NUL-terminated text (decode with StringAt, or read
        /// Version). Any thread.
        /// </summary>
        /// <returns>The version's text, owned by the library.</returns>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern IntPtr Orvik_version();

        /// <summary>
        /// A new sine table generator; IntPtr.Zero when out of memory. Any thread; allocates.
        /// </summary>
        /// <returns>The generator, or IntPtr.Zero when out of memory.</returns>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern IntPtr newmydspSIG0();

        /// <summary>
        /// Deletes a generator; IntPtr.Zero is ignored. Any thread.
        /// </summary>
        /// <param name="generator">The generator (from newmydspSIG0).</param>
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void deletemydspSIG0(IntPtr generator);

        // For OrvikContext: the entry points above as values.
        internal static readonly OrvikLibrary Entry = new OrvikLibrary {
            Name = Library,
            ContextNew = Orvik_contextNew,
            Delete = Orvik_delete,
            ContextInit = Orvik_contextInit,
            GetSampleRate = Orvik_getSampleRate,
            SetMessagesEnabled = Orvik_setMessagesEnabled,
            SetReleaseTime = Orvik_setReleaseTime,
            SetVelocityGain = Orvik_setVelocityGain,
            SetSustainPedal = Orvik_setSustainPedal,
            SetPitchBendRange = Orvik_setPitchBendRange,
            GetParamCount = Orvik_getParamCount,
            GetParamPath = GetParamPath,
            GetParamLabel = GetParamLabel,
            GetParamMin = Orvik_getParamMin,
            GetParamMax = Orvik_getParamMax,
            GetParamInit = Orvik_getParamInit,
            GetParamMetadata = GetParamMetadata,
            GetParamIndex = GetParamIndex,
            KeyOn = Orvik_keyOn,
            KeyOff = Orvik_keyOff,
            CtrlChange = Orvik_ctrlChange,
            AllNotesOff = Orvik_allNotesOff,
            PitchWheel = Orvik_pitchWheel,
            SetParameterValue = Orvik_setParameterValue,
            GetParameterValue = Orvik_getParameterValue,
            Process = Orvik_process,
        };

        /// <summary>
        /// The index of a parameter by path or label, -1 when unknown or null. The context's thread.
        /// </summary>
        /// <param name="context">The native context (from Orvik_contextNew).</param>
        /// <param name="name">A path or a label, case-sensitive.</param>
        /// <returns>The index, -1 when unknown or null.</returns>
        public static int GetParamIndex(IntPtr context, string name)
        {
            return name == null ? -1 : Orvik_getParamIndex(context, Utf8Z(name));
        }

        /// <summary>
        /// A parameter's path, null for an unknown index. The context's thread.
        /// </summary>
        /// <param name="context">The native context (from Orvik_contextNew).</param>
        /// <param name="index">The parameter's index, 0 .. count - 1.</param>
        /// <returns>The path, null for an unknown index.</returns>
        public static string GetParamPath(IntPtr context, int index)
        {
            return StringAt(Orvik_getParamPath(context, index));
        }

        /// <summary>
        /// A parameter's label, null for an unknown index. The context's thread.
        /// </summary>
        /// <param name="context">The native context (from Orvik_contextNew).</param>
        /// <param name="index">The parameter's index, 0 .. count - 1.</param>
        /// <returns>The label, null for an unknown index.</returns>
        public static string GetParamLabel(IntPtr context, int index)
        {
            return StringAt(Orvik_getParamLabel(context, index));
        }

        /// <summary>
        /// The value the DSP declares for a key on a parameter ("unit": "Hz", "dB"), "" when it
        /// declares none, null for an unknown index. The context's thread.
        /// </summary>
        /// <param name="context">The native context (from Orvik_contextNew).</param>
        /// <param name="index">The parameter's index, 0 .. count - 1.</param>
        /// <param name="key">A metadata key, such as "unit".</param>
        /// <returns>The value, "" when none is declared, null for an unknown index.</returns>
        public static string GetParamMetadata(IntPtr context, int index, string key)
        {
            return key == null ? "" : StringAt(Orvik_getParamMetadata(context, index, Utf8Z(key)));
        }

        /// <summary>
        /// The loaded library's version, "MAJOR.MINOR.PATCH". Any thread; allocates.
        /// </summary>
        public static string Version
        {
            get { return StringAt(Orvik_version()); }
        }

        /// <summary>
        /// A string as NUL-terminated UTF-8 bytes. Any thread; allocates.
        /// </summary>
        /// <param name="text">The text; a pointer to NUL-terminated UTF-8 for StringAt.</param>
        /// <returns>The bytes, with a 0 at the end.</returns>
        public static byte[] Utf8Z(string text)
        {
            int length = Encoding.UTF8.GetByteCount(text);
            byte[] bytes = new byte[length + 1];
            Encoding.UTF8.GetBytes(text, 0, text.Length, bytes, 0);
            return bytes;
        }

        // Written out rather than Marshal.PtrToStringUTF8, which older
        // scripting runtimes lack.
        /// <summary>
        /// Decodes a NUL-terminated UTF-8 text in native memory; null for IntPtr.Zero. Any thread;
        /// allocates.
        /// </summary>
        /// <param name="text">The text; a pointer to NUL-terminated UTF-8 for StringAt.</param>
        /// <returns>The text, null for IntPtr.Zero.</returns>
        public static string StringAt(IntPtr text)
        {
            if (text == IntPtr.Zero) return null;
            int length = 0;
            while (Marshal.ReadByte(text, length) != 0) ++length;
            byte[] bytes = new byte[length];
            Marshal.Copy(text, bytes, 0, length);
            return Encoding.UTF8.GetString(bytes);
        }
    }
}
