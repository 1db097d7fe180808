// One native context behind a managed object that any thread may call.
//
// The native library wants one thread per context at a time, while a game
// plays notes and moves parameters from its main thread as the audio thread
// processes. So notes and parameter writes never touch the native context
// where they are made: they go into an event queue, and the thread that
// calls Process applies them, in the order they were made, right before
// each native block. The audio thread takes two short locks per block (one
// to swap the queue's buffers, one to publish parameter values) and
// allocates nothing; the only lock it may wait on for a whole block is the
// one Dispose takes, so that the context is never deleted under it.
//
// No engine dependency.
using System;
using System.Collections.Generic;
using System.Collections.ObjectModel;
using System.Runtime.InteropServices;
using System.Threading;
using Microsoft.Win32.SafeHandles;

namespace Orvik
{
    // A parameter as the context registers it.
    public struct OrvikParameter
    {
        public readonly int Index;
        public readonly string Path;  // "/Polyphonic/Voices/Oscillator/volume"
        public readonly string Label;  // "volume"
        public readonly float Min, Max, Init;

        public OrvikParameter(int index, string path, string label, float min, float max, float init)
        {
            Index = index;
            Path = path;
            Label = label;
            Min = min;
            Max = max;
            Init = init;
        }
    }

    // Owns one native context and deletes it exactly once: on Dispose, or
    // from the finaliser when the owner was never disposed.
    public sealed class OrvikContextHandle : SafeHandleZeroOrMinusOneIsInvalid
    {
        static int live;

        // Native contexts created through this class and not yet deleted.
        public static int Live { get { return Volatile.Read(ref live); } }

        OrvikContextHandle() : base(true) {}

        // A new native context; throws OutOfMemoryException when the
        // library cannot make one.
        public static OrvikContextHandle Create(int blockSize, int voices)
        {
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

        protected override bool ReleaseHandle()
        {
            OrvikNative.Orvik_delete(handle);
            Interlocked.Decrement(ref live);
            return true;
        }
    }

    internal enum OrvikEventKind : byte
    {
        KeyOn,
        KeyOff,
        ControlChange,
        AllNotesOff,
        SetParameter
    }

    // One note or parameter event. KeyOn, KeyOff: channel, pitch, velocity.
    // ControlChange: channel, controller, value. AllNotesOff: A is 1 for hard.
    // SetParameter: A is the index, Value the value.
    internal struct OrvikEvent
    {
        public OrvikEventKind Kind;
        public int A, B, C;
        public float Value;

        public OrvikEvent(OrvikEventKind kind, int a, int b, int c, float value)
        {
            Kind = kind;
            A = a;
            B = b;
            C = c;
            Value = value;
        }
    }

    // Events from many producers to one consumer, in the order they were
    // accepted. Two arrays swap roles: producers append to one under a lock
    // held only for the copy of an event, the consumer takes the other whole.
    // A full array grows on the producer's side (allocated outside the lock),
    // so no event is dropped and the consumer never allocates. A queue that
    // nobody drains stops growing at its limit: then Enqueue refuses the
    // event and says so.
    internal sealed class OrvikEventQueue
    {
        public const int DefaultCapacity = 1024;
        public const int DefaultLimit = 1 << 20;

        readonly object gate = new object();
        readonly int limit;
        OrvikEvent[] pending;
        int pendingCount;
        OrvikEvent[] spare;
        long accepted;

        public OrvikEventQueue() : this(DefaultCapacity, DefaultLimit) {}

        public OrvikEventQueue(int capacity, int limit)
        {
            capacity = Math.Max(capacity, 1);
            this.limit = Math.Max(limit, capacity);
            pending = new OrvikEvent[capacity];
            spare = new OrvikEvent[capacity];
        }

        // Appends an event; returns its serial number (1, 2, ... in order of
        // acceptance), or 0 when the queue is at its limit.
        public long Enqueue(OrvikEvent e)
        {
            while (true) {
                int grownCapacity;
                lock (gate) {
                    if (pendingCount < pending.Length) {
                        pending[pendingCount++] = e;
                        return ++accepted;
                    }
                    if (pending.Length >= limit) return 0;
                    grownCapacity = (int)Math.Min((long)pending.Length * 2, limit);
                }
                var grown = new OrvikEvent[grownCapacity];
                lock (gate) {
                    // Another producer may have grown it, or the consumer
                    // swapped in a smaller one, meanwhile.
                    if (pending.Length < grown.Length) {
                        Array.Copy(pending, grown, pendingCount);
                        pending = grown;
                    }
                }
            }
        }

        // Takes every waiting event: the first `count` entries of the array
        // returned, which stays the caller's until its next Take. `through` is
        // the serial number of the last event taken (or of the last taken
        // before, when none waited). One consumer only.
        public OrvikEvent[] Take(out int count, out long through)
        {
            lock (gate) {
                OrvikEvent[] taken = pending;
                count = pendingCount;
                through = accepted;
                pending = spare;
                pendingCount = 0;
                spare = taken;
                return taken;
            }
        }
    }

    // One native context, created and initialised on construction.
    //
    // Any thread: KeyOn, KeyOff, ControlChange, AllNotesOff, SetParameter,
    // GetParameter, FindParameter, Dispose. Process belongs on the audio
    // thread; calls from elsewhere wait for it rather than run beside it.
    public sealed class OrvikContext : IDisposable
    {
        readonly OrvikContextHandle handle;
        readonly object processGate = new object();
        readonly OrvikEventQueue events = new OrvikEventQueue();

        readonly OrvikParameter[] parameters;
        readonly ReadOnlyCollection<OrvikParameter> parameterList;
        readonly Dictionary<string, int> indexByName = new Dictionary<string, int>(StringComparer.Ordinal);

        // Parameter reads: the value last written, while its event waits;
        // otherwise the native value published after the last block.
        readonly object valueGate = new object();
        readonly float[] written;
        readonly long[] writtenSerial;
        readonly float[] published;
        long appliedThrough;

        // The audio thread's own: native values read after a block, and the
        // serial number of the last event it took.
        readonly float[] readBack;
        long takenThrough;
        long appliedEvents;

        public readonly int SampleRate;
        public readonly int BlockSize;
        public readonly int Voices;

        // Native contexts alive in the process (not yet disposed or finalised).
        public static int LiveContexts { get { return OrvikContextHandle.Live; } }

        // A context playing `voices` voices (below 1 means 1) at sampleRate Hz,
        // processing up to blockSize frames per native call; Process takes
        // buffers of any length. Throws DllNotFoundException without the
        // native library.
        public OrvikContext(int sampleRate, int blockSize, int voices)
        {
            if (blockSize < 1) throw new ArgumentOutOfRangeException("blockSize", "must be at least 1");
            handle = OrvikContextHandle.Create(blockSize, voices);
            IntPtr context = handle.DangerousGetHandle();
            OrvikNative.Orvik_contextInit(context, sampleRate);
            SampleRate = OrvikNative.Orvik_getSampleRate(context);
            BlockSize = blockSize;
            Voices = Math.Max(voices, 1);

            // No other thread knows the context yet: read its table once.
            int count = Math.Max(OrvikNative.Orvik_getParamCount(context), 0);
            parameters = new OrvikParameter[count];
            for (int i = 0; i < count; ++i) {
                parameters[i] = new OrvikParameter(i, OrvikNative.GetParamPath(context, i),
                                                   OrvikNative.GetParamLabel(context, i),
                                                   OrvikNative.Orvik_getParamMin(context, i),
                                                   OrvikNative.Orvik_getParamMax(context, i),
                                                   OrvikNative.Orvik_getParamInit(context, i));
            }
            parameterList = new ReadOnlyCollection<OrvikParameter>(parameters);
            // Whatever the library answers for each path and label, so that a
            // path that is also another parameter's label resolves as it does.
            foreach (OrvikParameter p in parameters) {
                foreach (string name in new[] { p.Path, p.Label }) {
                    if (name != null && !indexByName.ContainsKey(name)) {
                        indexByName[name] = OrvikNative.GetParamIndex(context, name);
                    }
                }
            }
            written = new float[count];
            writtenSerial = new long[count];
            published = new float[count];
            readBack = new float[count];
            ReadNativeValues(context);
            Array.Copy(readBack, published, count);
        }

        public int ParameterCount { get { return parameters.Length; } }
        public ReadOnlyCollection<OrvikParameter> Parameters { get { return parameterList; } }
        public bool IsDisposed { get { return handle.IsClosed; } }

        // Events applied to the native context so far.
        public long AppliedEvents { get { return Interlocked.Read(ref appliedEvents); } }

        // The index of the parameter with this path or label, -1 when unknown.
        public int FindParameter(string name)
        {
            int index;
            return name != null && indexByName.TryGetValue(name, out index) ? index : -1;
        }

        // The last value written, while it waits to be applied; otherwise the
        // native value after the last processed block (a key-on changes the
        // frequency of a single voice, for instance). 0 for an unknown index.
        public float GetParameter(int index)
        {
            if (index < 0 || index >= parameters.Length) return 0f;
            lock (valueGate) {
                return writtenSerial[index] > appliedThrough ? written[index] : published[index];
            }
        }

        public float GetParameter(string name)
        {
            return GetParameter(FindParameter(name));
        }

        // Writes a parameter before the next block, unchanged and unclamped.
        // False for an unknown parameter, after Dispose, or when the queue is
        // at its limit (nothing processes it).
        public bool SetParameter(int index, float value)
        {
            if (index < 0 || index >= parameters.Length) return false;
            long serial = Post(new OrvikEvent(OrvikEventKind.SetParameter, index, 0, 0, value));
            if (serial == 0) return false;
            lock (valueGate) {
                // Two threads writing one parameter: the later event wins, as
                // it will on the native side.
                if (serial > writtenSerial[index]) {
                    writtenSerial[index] = serial;
                    written[index] = value;
                }
            }
            return true;
        }

        public bool SetParameter(string name, float value)
        {
            return SetParameter(FindParameter(name), value);
        }

        // Note events, applied before the next block. The channel is passed on
        // and ignored by the library. False after Dispose or when the queue is
        // at its limit.
        public bool KeyOn(int pitch, int velocity, int channel = 0)
        {
            return Post(new OrvikEvent(OrvikEventKind.KeyOn, channel, pitch, velocity, 0f)) != 0;
        }

        public bool KeyOff(int pitch, int velocity = 0, int channel = 0)
        {
            return Post(new OrvikEvent(OrvikEventKind.KeyOff, channel, pitch, velocity, 0f)) != 0;
        }

        // Controllers 120 and 123 release every voice.
        public bool ControlChange(int controller, int value, int channel = 0)
        {
            return Post(new OrvikEvent(OrvikEventKind.ControlChange, channel, controller, value, 0f)) != 0;
        }

        // Releases every voice, or silences them at once when hard.
        public bool AllNotesOff(bool hard = false)
        {
            return Post(new OrvikEvent(OrvikEventKind.AllNotesOff, hard ? 1 : 0, 0, 0, 0f)) != 0;
        }

        // Applies the waiting events, then processes the interleaved buffer in
        // place, block by block, so every whole frame is processed whatever
        // the buffer's length. False (buffer untouched) after Dispose or for
        // no buffer or no channels. Allocates nothing.
        public bool Process(float[] interleaved, int channels)
        {
            if (interleaved == null || channels < 1) return false;
            lock (processGate) {
                if (handle.IsClosed) return false;
                IntPtr context = handle.DangerousGetHandle();
                int frames = interleaved.Length / channels;
                GCHandle pin = GCHandle.Alloc(interleaved, GCHandleType.Pinned);
                try {
                    IntPtr start = pin.AddrOfPinnedObject();
                    int done = 0;
                    do {
                        ApplyEvents(context);
                        int count = Math.Min(BlockSize, frames - done);
                        IntPtr block = IntPtr.Add(start, done * channels * sizeof(float));
                        OrvikNative.Orvik_process(context, block, block, count, channels);
                        done += count;
                    } while (done < frames);
                } finally {
                    pin.Free();
                }
                PublishValues(context);
                return true;
            }
        }

        // Deletes the native context, after any Process running on another
        // thread has returned. Later calls do nothing.
        public void Dispose()
        {
            lock (processGate) {
                handle.Dispose();
            }
        }

        long Post(OrvikEvent e)
        {
            return handle.IsClosed ? 0 : events.Enqueue(e);
        }

        void ApplyEvents(IntPtr context)
        {
            int count;
            OrvikEvent[] batch = events.Take(out count, out takenThrough);
            for (int i = 0; i < count; ++i) Apply(context, ref batch[i]);
            if (count > 0) Interlocked.Add(ref appliedEvents, count);
        }

        static void Apply(IntPtr context, ref OrvikEvent e)
        {
            switch (e.Kind) {
            case OrvikEventKind.KeyOn:
                OrvikNative.Orvik_keyOn(context, e.A, e.B, e.C);
                break;
            case OrvikEventKind.KeyOff:
                OrvikNative.Orvik_keyOff(context, e.A, e.B, e.C);
                break;
            case OrvikEventKind.ControlChange:
                OrvikNative.Orvik_ctrlChange(context, e.A, e.B, e.C);
                break;
            case OrvikEventKind.AllNotesOff:
                OrvikNative.Orvik_allNotesOff(context, e.A != 0);
                break;
            case OrvikEventKind.SetParameter:
                OrvikNative.Orvik_setParameterValue(context, e.A, e.Value);
                break;
            }
        }

        void ReadNativeValues(IntPtr context)
        {
            for (int i = 0; i < readBack.Length; ++i) {
                readBack[i] = OrvikNative.Orvik_getParameterValue(context, i);
            }
        }

        void PublishValues(IntPtr context)
        {
            ReadNativeValues(context);
            lock (valueGate) {
                Array.Copy(readBack, published, readBack.Length);
                appliedThrough = takenThrough;
            }
        }
    }
}
