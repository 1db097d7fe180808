// The C entry points of libOrvikPlugin_osc, declared for P/Invoke exactly as
// the C header defines them. No engine dependency: this file builds in any
// C# project and is the only place that names the native library.
//
// A context is an IntPtr here; OrvikContext wraps it in a SafeHandle and
// adds the thread-safe calls a game needs. Use these declarations directly
// only from one thread per context at a time.
using System;
using System.Runtime.InteropServices;
using System.Text;

namespace Orvik
{
    public static class OrvikNative
    {
        // Resolved by the runtime as libOrvikPlugin_osc.so on Linux and
        // Android (the editor and players add the prefix and suffix).
        public const string Library = "OrvikPlugin_osc";

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern IntPtr Orvik_contextNew(int blockSize, int voices);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void Orvik_contextInit(IntPtr context, int sampleRate);

        // Interleaved frames; input and output may be the same buffer. Handles
        // at most the context's block size of frames per call.
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void Orvik_process(IntPtr context, IntPtr input, IntPtr output, int frames,
                                                int channels);

        // The same call on whole managed arrays: blittable arrays are pinned
        // for the duration of the call, not copied, so passing one array as
        // both input and output processes it in place.
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, EntryPoint = "Orvik_process")]
        public static extern void Orvik_process(IntPtr context, [In] float[] input, [In, Out] float[] output,
                                                int frames, int channels);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void Orvik_delete(IntPtr context);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int Orvik_getSampleRate(IntPtr context);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int Orvik_getNumInputChannels(IntPtr context);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int Orvik_getNumOutputChannels(IntPtr context);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void Orvik_setParameterValue(IntPtr context, int index, float value);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern float Orvik_getParameterValue(IntPtr context, int index);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern float Orvik_getParamMin(IntPtr context, int index);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern float Orvik_getParamMax(IntPtr context, int index);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void Orvik_keyOn(IntPtr context, int channel, int pitch, int velocity);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void Orvik_keyOff(IntPtr context, int channel, int pitch, int velocity);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void Orvik_ctrlChange(IntPtr context, int channel, int controller, int value);

        // C's bool is one byte; the default marshalling of bool is four.
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void Orvik_allNotesOff(IntPtr context, [MarshalAs(UnmanagedType.U1)] bool hard);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void Orvik_setMessagesEnabled(IntPtr context, [MarshalAs(UnmanagedType.U1)] bool enabled);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void Orvik_setReleaseTime(IntPtr context, float seconds);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void Orvik_setVelocityGain(IntPtr context, [MarshalAs(UnmanagedType.U1)] bool enabled);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int Orvik_getParamCount(IntPtr context);

        // The name as NUL-terminated UTF-8 (see Utf8Z): string marshalling
        // would use the platform's ANSI code page on some systems.
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int Orvik_getParamIndex(IntPtr context, byte[] utf8Name);

        // Texts owned by the context: returned as pointers and decoded with
        // StringAt, never freed by the marshaller.
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern IntPtr Orvik_getParamPath(IntPtr context, int index);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern IntPtr Orvik_getParamLabel(IntPtr context, int index);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern float Orvik_getParamInit(IntPtr context, int index);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern IntPtr newmydspSIG0();

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void deletemydspSIG0(IntPtr generator);

        // The index of a parameter by path or label, -1 when unknown.
        public static int GetParamIndex(IntPtr context, string name)
        {
            return name == null ? -1 : Orvik_getParamIndex(context, Utf8Z(name));
        }

        public static string GetParamPath(IntPtr context, int index)
        {
            return StringAt(Orvik_getParamPath(context, index));
        }

        public static string GetParamLabel(IntPtr context, int index)
        {
            return StringAt(Orvik_getParamLabel(context, index));
        }

        // A string as NUL-terminated UTF-8 bytes.
        public static byte[] Utf8Z(string text)
        {
            int length = Encoding.UTF8.GetByteCount(text);
            byte[] bytes = new byte[length + 1];
            Encoding.UTF8.GetBytes(text, 0, text.Length, bytes, 0);
            return bytes;
        }

        // Decodes a NUL-terminated UTF-8 text in native memory; null for a
        // null pointer. Written out rather than Marshal.PtrToStringUTF8,
        // which older scripting runtimes lack.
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
