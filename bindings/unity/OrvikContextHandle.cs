// No engine dependency.
using System;
using System.Threading;
using Microsoft.Win32.SafeHandles;

namespace Orvik
{
    /// <summary>
    /// Owns one native context and deletes it exactly once: on Dispose, or
    /// from the finaliser when the owner was never disposed.
    /// </summary>
    public sealed class OrvikContextHandle : SafeHandleZeroOrMinusOneIsInvalid
    {
        /// <summary>The most voices a context plays; the native library makes no context with more.</summary>
        public const int MaxVoices = 256;

        static int live;

        /// <summary>Native contexts created through this class and not yet deleted. Any thread.</summary>
        public static int Live { get { return Volatile.Read(ref live); } }

        OrvikContextHandle() : base(true) {}

        /// <summary>
        /// A new native context processing up to <paramref name="blockSize"/> frames a call with
        /// <paramref name="voices"/> voices (below 1 means 1). Any thread. Throws
        /// ArgumentOutOfRangeException for more than <see cref="MaxVoices"/> voices, and
        /// OutOfMemoryException when the library cannot make the context.
        /// </summary>
        /// <param name="blockSize">The most frames one call processes, 1 .. 65536.</param>
        /// <param name="voices">Voices, 1 .. 256 (below 1 means 1).</param>
        /// <returns>The handle, owning the new context.</returns>
        public static OrvikContextHandle Create(int blockSize, int voices)
        {
            if (voices > MaxVoices) {
                throw new ArgumentOutOfRangeException("voices", voices, "at most " + MaxVoices + " voices");
            }
            var handle = new OrvikContextHandle();
            IntPtr context = OrvikNative.Orvik_contextNew(blockSize, voices);
            if (context == IntPtr.Zero) {
                handle.SetHandleAsInvalid();
                throw new OutOfMemoryException("the native library could not create a context");
            }
            handle.SetHandle(context);
            Interlocked.Increment(ref live);
            return handle;
        }

        /// <summary>Deletes the native context; called once by the runtime.</summary>
        /// <returns>True: the context is deleted.</returns>
        protected override bool ReleaseHandle()
        {
            OrvikNative.Orvik_delete(handle);
            Interlocked.Decrement(ref live);
            return true;
        }
    }
}
