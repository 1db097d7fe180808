// One native context behind a managed object that any thread may call.
//
// The native library wants one thread per context at a time, while a game
// plays notes and moves parameters from its main thread as the audio thread
// processes. So notes and parameter writes never touch the native context
// where they are made: they are posted, and the thread that calls Process
// applies them, each at its own frame, splitting the native calls there.
//
// Memory is fixed when the context is made:
// - a parameter write takes its parameter's one slot: writes made between
//   two callbacks coalesce and the last one wins;
// - note events and scheduled writes go into a ring of QueueCapacity
//   events; when it is full the call returns false and RefusedEvents counts
//   it. The audio thread moves them into a schedule of the same size,
//   ordered by frame.
// Producers serialise among themselves with a short lock; the audio thread
// never takes it. The only lock the audio thread takes is the one Dispose
// also takes, so that the context is never deleted under a callback.
//
// One callback applies at most MaxEventsPerCallback events; the rest wait
// for the next callback and apply at its first frame, in order. A key-on
// later than StaleKeyOnSeconds when its turn comes (audio stopped, the
// filter bypassed, a backlog) is dropped and counted in DroppedEvents; other
// events always apply, so that releases and values end where the caller
// left them.
//
// No engine dependency.
using System;
using System.Collections.Generic;
using System.Collections.ObjectModel;
using System.Diagnostics;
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

    // What a retired context hands to its successor: the values written to
    // its parameters, the notes held, the events not yet applied.
    public sealed class OrvikContextState
    {
        internal readonly string[] Labels;
        internal readonly float[] Values;
        internal readonly int[] HeldCount;
        internal readonly byte[] HeldVelocity;
        internal readonly OrvikEvent[] Pending;  // in order of posting
        internal readonly int SampleRate;
        internal readonly long FrameClock;

        internal OrvikContextState(string[] labels, float[] values, int[] heldCount, byte[] heldVelocity,
                                   OrvikEvent[] pending, int sampleRate, long frameClock)
        {
            Labels = labels;
            Values = values;
            HeldCount = heldCount;
            HeldVelocity = heldVelocity;
            Pending = pending;
            SampleRate = sampleRate;
            FrameClock = frameClock;
        }

        // Notes held (struck and not released) when the context retired.
        public int HeldNotes
        {
            get {
                int held = 0;
                foreach (int n in HeldCount) held += n;
                return held;
            }
        }

        public int PendingEvents { get { return Pending.Length; } }
    }

    // One native context, created and initialised on construction.
    //
    // Any thread: the note and parameter calls, GetParameter, FindParameter,
    // the counters, Dispose, Retire. Process belongs on the audio thread;
    // calls from elsewhere wait for it rather than run beside it.
    public sealed class OrvikContext : IDisposable
    {
        public const int DefaultQueueCapacity = 1024;
        public const int DefaultMaxEventsPerCallback = 256;
        public const double DefaultStaleKeyOnSeconds = 0.25;

        // The frame of an event applied at the next callback's first frame.
        public const long Unscheduled = long.MinValue;

        // Frames and clock values are kept in 0 .. MaxFrame, far beyond any
        // session, so that no difference of two of them overflows.
        public const long MaxFrame = 1L << 62;

        const int Pitches = 128;

        // The monotonic clock by which unscheduled key-ons age, in ticks of
        // ClockFrequency per second. The tests set their own.
        internal static Func<long> Clock = Stopwatch.GetTimestamp;
        internal static long ClockFrequency = Stopwatch.Frequency;

        readonly OrvikContextHandle handle;
        readonly object processGate = new object();

        readonly OrvikParameter[] parameters;
        readonly ReadOnlyCollection<OrvikParameter> parameterList;
        readonly Dictionary<string, int> indexByName = new Dictionary<string, int>(StringComparer.Ordinal);
        readonly int panicIndex;

        // Producers' side, under postGate: serial numbers, the ring's tail,
        // the values last written and whether a parameter was ever written.
        readonly object postGate = new object();
        readonly OrvikEventRing ring;
        readonly float[] written;
        readonly int[] writtenSerial;
        readonly bool[] everWritten;
        int lastSerial;
        bool closed;

        // One slot per parameter: the serial number in the high half, the
        // value's bits in the low half; 0 when empty. Exchanged atomically.
        readonly long[] pendingWrites;
        int messagesRequest = -1;

        // The audio thread's own.
        readonly OrvikEventSchedule schedule;
        readonly long[] takenWrites;
        readonly int[] takenIndex;
        int takenCount, nextTaken;
        readonly float[] stereo;
        readonly int[] heldCount = new int[Pitches];
        readonly byte[] heldVelocity = new byte[Pitches];
        long clock;

        // Published by the audio thread after each callback.
        readonly int[] publishedBits;
        readonly int[] appliedSerial;
        readonly int[] appliedLocal;  // the audio thread's copy, published after the values

        long posted, applied, refused, coalesced, dropped;
        int maxEventsPerCallback = DefaultMaxEventsPerCallback;
        long staleTicks, staleFrames;
        double staleSeconds;

        public readonly int SampleRate;
        public readonly int BlockSize;
        public readonly int Voices;

        // Native contexts alive in the process (not yet disposed or finalised).
        public static int LiveContexts { get { return OrvikContextHandle.Live; } }

        // A context playing `voices` voices (below 1 means 1) at sampleRate Hz,
        // processing up to blockSize frames per native call; Process takes
        // buffers of any length. The allocator's messages are off: they would
        // be written from the audio thread. Throws DllNotFoundException or
        // EntryPointNotFoundException without a matching native library.
        public OrvikContext(int sampleRate, int blockSize, int voices, int queueCapacity = DefaultQueueCapacity)
        {
            if (blockSize < 1) throw new ArgumentOutOfRangeException("blockSize", "must be at least 1");
            if (queueCapacity < 1) throw new ArgumentOutOfRangeException("queueCapacity", "must be at least 1");
            handle = OrvikContextHandle.Create(blockSize, voices);
            try {
                IntPtr context = handle.DangerousGetHandle();
                OrvikNative.Orvik_setMessagesEnabled(context, false);
                OrvikNative.Orvik_contextInit(context, sampleRate);
                SampleRate = OrvikNative.Orvik_getSampleRate(context);
                BlockSize = blockSize;
                Voices = Math.Max(voices, 1);
                parameters = ReadParameters(context);
            } catch {
                handle.Dispose();
                throw;
            }
            parameterList = new ReadOnlyCollection<OrvikParameter>(parameters);
            panicIndex = FindParameter("Panic");

            int count = parameters.Length;
            ring = new OrvikEventRing(queueCapacity);
            schedule = new OrvikEventSchedule(ring.Capacity);
            written = new float[count];
            writtenSerial = new int[count];
            everWritten = new bool[count];
            pendingWrites = new long[count];
            takenWrites = new long[count];
            takenIndex = new int[count];
            stereo = new float[2 * blockSize];
            publishedBits = new int[count];
            appliedSerial = new int[count];
            appliedLocal = new int[count];
            PublishValues(handle.DangerousGetHandle());
            StaleKeyOnSeconds = DefaultStaleKeyOnSeconds;
        }

        // No other thread knows the context yet: its table is read once.
        OrvikParameter[] ReadParameters(IntPtr context)
        {
            int count = Math.Max(OrvikNative.Orvik_getParamCount(context), 0);
            var table = new OrvikParameter[count];
            for (int i = 0; i < count; ++i) {
                table[i] = new OrvikParameter(i, OrvikNative.GetParamPath(context, i),
                                              OrvikNative.GetParamLabel(context, i),
                                              OrvikNative.Orvik_getParamMin(context, i),
                                              OrvikNative.Orvik_getParamMax(context, i),
                                              OrvikNative.Orvik_getParamInit(context, i));
            }
            // Whatever the library answers for each path and label, so that a
            // path that is also another parameter's label resolves as it does.
            foreach (OrvikParameter p in table) {
                foreach (string name in new[] { p.Path, p.Label }) {
                    if (name != null && !indexByName.ContainsKey(name)) {
                        indexByName[name] = OrvikNative.GetParamIndex(context, name);
                    }
                }
            }
            return table;
        }

        public int ParameterCount { get { return parameters.Length; } }
        public ReadOnlyCollection<OrvikParameter> Parameters { get { return parameterList; } }
        public bool IsDisposed { get { return handle.IsClosed; } }

        // Note events and scheduled writes the ring holds at most.
        public int QueueCapacity { get { return ring.Capacity; } }

        // The frame clock: the index of the next callback's first frame. It
        // counts the frames processed, unless the caller numbers the frames
        // itself (Process with firstFrame).
        public long FrameClock { get { return Interlocked.Read(ref clock); } }

        // Events accepted, applied (each coalesced parameter write once),
        // refused for a full ring, parameter writes replaced by a later one
        // before they applied, and stale key-ons dropped.
        public long PostedEvents { get { return Interlocked.Read(ref posted); } }
        public long AppliedEvents { get { return Interlocked.Read(ref applied); } }
        public long RefusedEvents { get { return Interlocked.Read(ref refused); } }
        public long CoalescedWrites { get { return Interlocked.Read(ref coalesced); } }
        public long DroppedEvents { get { return Interlocked.Read(ref dropped); } }

        // Events waiting in the ring or the schedule (a snapshot).
        public int PendingEvents { get { return ring.Count + Volatile.Read(ref schedulePending); } }
        int schedulePending;

        public int MaxEventsPerCallback
        {
            get { return Volatile.Read(ref maxEventsPerCallback); }
            set { Volatile.Write(ref maxEventsPerCallback, Math.Max(value, 1)); }
        }

        // How late a key-on may be and still sound; PositiveInfinity keeps
        // every one.
        public double StaleKeyOnSeconds
        {
            get { return Volatile.Read(ref staleSeconds); }
            set {
                double seconds = double.IsNaN(value) ? DefaultStaleKeyOnSeconds : Math.Max(value, 0.0);
                Volatile.Write(ref staleSeconds, seconds);
                Interlocked.Exchange(ref staleTicks, Saturated(seconds * ClockFrequency));
                Interlocked.Exchange(ref staleFrames, Saturated(seconds * SampleRate));
            }
        }

        static long Saturated(double value) { return value >= 9.2e18 ? long.MaxValue : (long)value; }

        // The index of the parameter with this path or label, -1 when unknown.
        public int FindParameter(string name)
        {
            int index;
            return name != null && indexByName.TryGetValue(name, out index) ? index : -1;
        }

        // The last value written, while it waits to be applied; otherwise the
        // native value after the last callback (a key-on changes the
        // frequency of a single voice, for instance). A scheduled write shows
        // once applied. 0 for an unknown index.
        public float GetParameter(int index)
        {
            if (index < 0 || index >= parameters.Length) return 0f;
            lock (postGate) {
                if (OrvikSerial.Before(Volatile.Read(ref appliedSerial[index]), writtenSerial[index])) {
                    return written[index];
                }
            }
            return Bits.ToFloat(Volatile.Read(ref publishedBits[index]));
        }

        public float GetParameter(string name)
        {
            return GetParameter(FindParameter(name));
        }

        // Writes a parameter at the next callback's first frame, clamped to
        // its range. False for an unknown parameter, a value that is not
        // finite, or after Dispose. Never refused for a full queue: writes
        // between two callbacks coalesce, the last one wins.
        public bool SetParameter(int index, float value)
        {
            return index >= 0 && index < parameters.Length && IsFinite(value) &&
                   PostWrite(index, Clamped(index, value));
        }

        public bool SetParameter(string name, float value)
        {
            return SetParameter(FindParameter(name), value);
        }

        // The native contract: the value as given, outside the range too. It
        // must still be finite.
        public bool SetParameterUnclamped(int index, float value)
        {
            return index >= 0 && index < parameters.Length && IsFinite(value) && PostWrite(index, value);
        }

        // A write at a frame of the frame clock, clamped; it takes a place in
        // the ring (false when full).
        public bool SetParameterAt(long frame, int index, float value)
        {
            if (index < 0 || index >= parameters.Length || !IsFinite(value)) return false;
            var e = new OrvikEvent(OrvikEventKind.SetParameter, index, 0, 0, Clamped(index, value));
            return Post(ref e, frame);
        }

        public bool SetParameterAt(long frame, string name, float value)
        {
            return SetParameterAt(frame, FindParameter(name), value);
        }

        // Note events, at the next callback's first frame or at a frame of
        // the frame clock. Pitch and velocity are MIDI's 0 .. 127; the channel
        // is passed on and ignored by the library. False for values out of
        // range, a full ring, or after Dispose.
        public bool KeyOn(int pitch, int velocity, int channel = 0)
        {
            return KeyOnAt(Unscheduled, pitch, velocity, channel);
        }

        public bool KeyOnAt(long frame, int pitch, int velocity, int channel = 0)
        {
            if (!IsMidi(pitch) || !IsMidi(velocity)) return false;
            var e = new OrvikEvent(OrvikEventKind.KeyOn, channel, pitch, velocity, 0f);
            return Post(ref e, frame);
        }

        public bool KeyOff(int pitch, int velocity = 0, int channel = 0)
        {
            return KeyOffAt(Unscheduled, pitch, velocity, channel);
        }

        public bool KeyOffAt(long frame, int pitch, int velocity = 0, int channel = 0)
        {
            if (!IsMidi(pitch) || !IsMidi(velocity)) return false;
            var e = new OrvikEvent(OrvikEventKind.KeyOff, channel, pitch, velocity, 0f);
            return Post(ref e, frame);
        }

        // Controllers 120 and 123 release every voice.
        public bool ControlChange(int controller, int value, int channel = 0)
        {
            return ControlChangeAt(Unscheduled, controller, value, channel);
        }

        public bool ControlChangeAt(long frame, int controller, int value, int channel = 0)
        {
            if (!IsMidi(controller) || !IsMidi(value)) return false;
            var e = new OrvikEvent(OrvikEventKind.ControlChange, channel, controller, value, 0f);
            return Post(ref e, frame);
        }

        // Releases every voice, or silences them at once when hard.
        public bool AllNotesOff(bool hard = false)
        {
            return AllNotesOffAt(Unscheduled, hard);
        }

        public bool AllNotesOffAt(long frame, bool hard = false)
        {
            var e = new OrvikEvent(OrvikEventKind.AllNotesOff, hard ? 1 : 0, 0, 0, 0f);
            return Post(ref e, frame);
        }

        // The allocator's diagnostic lines on standard output, from the next
        // callback on. They are written from the audio thread: for debugging.
        public void SetMessagesEnabled(bool enabled)
        {
            Volatile.Write(ref messagesRequest, enabled ? 1 : 0);
        }

        // Applies the events due, then processes the interleaved buffer in
        // place, splitting the native calls at each event's frame and at the
        // block size, so every whole frame is processed whatever the buffer's
        // length. The DSP has two channels: channels from index 2 up are left
        // as they came. False (buffer untouched) after Dispose or for no
        // buffer or no channels. Allocates nothing.
        public bool Process(float[] interleaved, int channels)
        {
            return Process(interleaved, channels, Interlocked.Read(ref clock));
        }

        // The same with the buffer's first frame numbered by the caller (for
        // instance dspTime times the output rate); the frame clock follows.
        public bool Process(float[] interleaved, int channels, long firstFrame)
        {
            if (interleaved == null || channels < 1) return false;
            lock (processGate) {
                if (handle.IsClosed) return false;
                IntPtr context = handle.DangerousGetHandle();
                long start = Math.Min(Math.Max(firstFrame, 0), MaxFrame);
                int frames = interleaved.Length / channels;
                long now = Clock();
                ApplyMessagesRequest(context);
                TakeFromRing(start);
                TakeParameterWrites();
                int budget = MaxEventsPerCallback;
                GCHandle pin = GCHandle.Alloc(interleaved, GCHandleType.Pinned);
                try {
                    IntPtr data = pin.AddrOfPinnedObject();
                    int done = 0;
                    do {
                        budget = ApplyDue(context, start + done, done == 0, now, budget);
                        long end = Math.Min(frames, (long)done + BlockSize);
                        if (budget > 0 && schedule.Count > 0) end = Math.Min(end, schedule.NextDue - start);
                        if (end > done) ProcessFrames(context, interleaved, data, done, (int)end - done, channels);
                        done = (int)end;
                    } while (done < frames);
                } finally {
                    pin.Free();
                }
                Volatile.Write(ref schedulePending, schedule.Count);
                Interlocked.Exchange(ref clock, Math.Min(start + frames, MaxFrame));
                PublishValues(context);
                return true;
            }
        }

        // Deletes the native context, after any Process running on another
        // thread has returned. Events posted afterwards are refused.
        public void Dispose()
        {
            lock (processGate) {
                lock (postGate) closed = true;
                handle.Dispose();
            }
        }

        // Disposes the context and returns what its successor needs to go on
        // where it stopped (see Resume). After a first Dispose the notes held
        // and events pending are still there to take.
        public OrvikContextState Retire()
        {
            Dispose();
            lock (postGate) {
                var labels = new List<string>();
                var values = new List<float>();
                for (int i = 0; i < parameters.Length; ++i) {
                    // "Panic" is a button: pressed again, it would silence the
                    // notes struck again in the successor.
                    if (!everWritten[i] || i == panicIndex) continue;
                    labels.Add(parameters[i].Label);
                    values.Add(OrvikSerial.Before(appliedSerial[i], writtenSerial[i])
                                   ? written[i]
                                   : Bits.ToFloat(publishedBits[i]));
                }
                var pending = new List<OrvikEvent>();
                schedule.CopyTo(pending);
                OrvikEvent e;
                while (ring.TryTake(out e)) pending.Add(e);
                return new OrvikContextState(labels.ToArray(), values.ToArray(), (int[])heldCount.Clone(),
                                             (byte[])heldVelocity.Clone(), InPostingOrder(pending), SampleRate,
                                             Interlocked.Read(ref clock));
            }
        }

        // Insertion sort: the ring's part is in order already, and a plain
        // loop needs nothing generic over the event type.
        static OrvikEvent[] InPostingOrder(List<OrvikEvent> events)
        {
            OrvikEvent[] sorted = events.ToArray();
            for (int i = 1; i < sorted.Length; ++i) {
                OrvikEvent e = sorted[i];
                int at = i;
                while (at > 0 && OrvikSerial.Before(e.Serial, sorted[at - 1].Serial)) {
                    sorted[at] = sorted[at - 1];
                    --at;
                }
                sorted[at] = e;
            }
            return sorted;
        }

        // Goes on from a retired context, before the first Process: its
        // frame clock continues the old one's, its parameters take the values
        // written to the old one (by label), the notes held there are struck
        // again at the first frame (up to the voice count each), then the
        // pending events follow in their order, scheduled ones at the same
        // time (frames rescaled when the rate differs). Returns how many
        // events could not be carried over (the ring was full).
        public int Resume(OrvikContextState state)
        {
            if (state == null) return 0;
            Interlocked.Exchange(ref clock, Rescaled(state.FrameClock, state.SampleRate));
            for (int i = 0; i < state.Labels.Length; ++i) SetParameter(state.Labels[i], state.Values[i]);
            int lost = 0;
            for (int pitch = 0; pitch < Pitches; ++pitch) {
                for (int n = Math.Min(state.HeldCount[pitch], Voices); n > 0; --n) {
                    if (!KeyOn(pitch, state.HeldVelocity[pitch])) ++lost;
                }
            }
            foreach (OrvikEvent old in state.Pending) {
                OrvikEvent e = old;
                long frame = e.Frame == Unscheduled ? Unscheduled : Rescaled(e.Frame, state.SampleRate);
                if (!Post(ref e, frame, e.Posted)) ++lost;
            }
            return lost;
        }

        long Rescaled(long frame, int fromRate)
        {
            if (fromRate == SampleRate || fromRate <= 0) return frame;
            return Math.Min((long)Math.Round((double)frame * SampleRate / fromRate), MaxFrame);
        }

        static bool IsFinite(float value) { return !float.IsNaN(value) && !float.IsInfinity(value); }
        static bool IsMidi(int value) { return value >= 0 && value <= 127; }

        float Clamped(int index, float value)
        {
            OrvikParameter p = parameters[index];
            return value < p.Min ? p.Min : value > p.Max ? p.Max : value;
        }

        int NextSerial()
        {
            lastSerial = unchecked(lastSerial + 1);
            if (lastSerial == 0) lastSerial = 1;  // 0 marks an empty slot
            return lastSerial;
        }

        bool PostWrite(int index, float value)
        {
            lock (postGate) {
                if (closed) return false;
                int serial = NextSerial();
                written[index] = value;
                writtenSerial[index] = serial;
                everWritten[index] = true;
                long packed = ((long)serial << 32) | (uint)Bits.ToInt(value);
                if (Interlocked.Exchange(ref pendingWrites[index], packed) != 0) Interlocked.Increment(ref coalesced);
                Interlocked.Increment(ref posted);
            }
            return true;
        }

        bool Post(ref OrvikEvent e, long frame)
        {
            return Post(ref e, frame, Clock());
        }

        bool Post(ref OrvikEvent e, long frame, long postedAt)
        {
            e.Frame = frame == Unscheduled ? Unscheduled : Math.Min(Math.Max(frame, 0), MaxFrame);
            e.Posted = postedAt;
            lock (postGate) {
                if (closed) return false;
                e.Serial = NextSerial();
                if (!ring.TryAdd(ref e)) {
                    // The number stays unused: serial numbers only order.
                    Interlocked.Increment(ref refused);
                    return false;
                }
                if (e.Kind == OrvikEventKind.SetParameter) everWritten[e.A] = true;
                Interlocked.Increment(ref posted);
            }
            return true;
        }

        void ApplyMessagesRequest(IntPtr context)
        {
            int request = Interlocked.Exchange(ref messagesRequest, -1);
            if (request >= 0) OrvikNative.Orvik_setMessagesEnabled(context, request == 1);
        }

        // Events due before this callback (or unscheduled) apply at its first
        // frame, in order of posting.
        void TakeFromRing(long start)
        {
            OrvikEvent e;
            while (!schedule.IsFull && ring.TryTake(out e)) {
                e.Due = e.Frame == Unscheduled ? start : Math.Max(e.Frame, start);
                schedule.Add(ref e);
            }
        }

        // The coalesced writes waiting now, in order of posting.
        void TakeParameterWrites()
        {
            takenCount = 0;
            nextTaken = 0;
            for (int i = 0; i < pendingWrites.Length; ++i) {
                long packed = Interlocked.Exchange(ref pendingWrites[i], 0);
                if (packed == 0) continue;
                int at = takenCount++;
                while (at > 0 && OrvikSerial.Before(SerialOf(packed), SerialOf(takenWrites[at - 1]))) {
                    takenWrites[at] = takenWrites[at - 1];
                    takenIndex[at] = takenIndex[at - 1];
                    --at;
                }
                takenWrites[at] = packed;
                takenIndex[at] = i;
            }
        }

        static int SerialOf(long packed) { return (int)(packed >> 32); }

        // The parameter writes go in at the first frame, between the events
        // posted before and after them.
        void ApplyParameterWrites(IntPtr context, bool all, int before)
        {
            while (nextTaken < takenCount &&
                   (all || OrvikSerial.Before(SerialOf(takenWrites[nextTaken]), before))) {
                int index = takenIndex[nextTaken];
                long packed = takenWrites[nextTaken++];
                float value = Bits.ToFloat((int)packed);
                OrvikNative.Orvik_setParameterValue(context, index, value);
                if (index == panicIndex && value == 1f) ReleaseHeld();
                appliedLocal[index] = SerialOf(packed);
                Interlocked.Increment(ref applied);
            }
        }

        // Applies what is due at `frame` within the budget; returns what is
        // left of it.
        int ApplyDue(IntPtr context, long frame, bool first, long now, int budget)
        {
            while (budget > 0 && schedule.Count > 0 && schedule.NextDue <= frame) {
                OrvikEvent e = schedule.TakeFirst();
                if (first) ApplyParameterWrites(context, false, e.Serial);
                if (IsStale(ref e, frame, now)) {
                    Interlocked.Increment(ref dropped);
                    continue;
                }
                Apply(context, ref e);
                --budget;
            }
            if (first) ApplyParameterWrites(context, true, 0);
            return budget;
        }

        bool IsStale(ref OrvikEvent e, long frame, long now)
        {
            if (e.Kind != OrvikEventKind.KeyOn) return false;
            long late = e.Frame == Unscheduled ? now - e.Posted : frame - e.Frame;
            long limit = e.Frame == Unscheduled ? Interlocked.Read(ref staleTicks) : Interlocked.Read(ref staleFrames);
            return late > limit;
        }

        void Apply(IntPtr context, ref OrvikEvent e)
        {
            switch (e.Kind) {
            case OrvikEventKind.KeyOn:
                OrvikNative.Orvik_keyOn(context, e.A, e.B, e.C);
                ++heldCount[e.B];
                heldVelocity[e.B] = (byte)e.C;
                break;
            case OrvikEventKind.KeyOff:
                OrvikNative.Orvik_keyOff(context, e.A, e.B, e.C);
                if (heldCount[e.B] > 0) --heldCount[e.B];
                break;
            case OrvikEventKind.ControlChange:
                OrvikNative.Orvik_ctrlChange(context, e.A, e.B, e.C);
                if (e.B == 120 || e.B == 123) ReleaseHeld();
                break;
            case OrvikEventKind.AllNotesOff:
                OrvikNative.Orvik_allNotesOff(context, e.A != 0);
                ReleaseHeld();
                break;
            case OrvikEventKind.SetParameter:
                OrvikNative.Orvik_setParameterValue(context, e.A, e.Value);
                if (e.A == panicIndex && e.Value == 1f) ReleaseHeld();
                break;
            }
            Interlocked.Increment(ref applied);
        }

        void ReleaseHeld()
        {
            Array.Clear(heldCount, 0, heldCount.Length);
        }

        void ProcessFrames(IntPtr context, float[] interleaved, IntPtr data, int first, int count, int channels)
        {
            if (channels <= 2) {
                IntPtr block = IntPtr.Add(data, first * channels * sizeof(float));
                OrvikNative.Orvik_process(context, block, block, count, channels);
                return;
            }
            // The native call would zero the channels it does not use; the
            // DSP's two go through a stereo buffer instead.
            int at = first * channels;
            for (int f = 0; f < count; ++f, at += channels) {
                stereo[2 * f] = interleaved[at];
                stereo[2 * f + 1] = interleaved[at + 1];
            }
            OrvikNative.Orvik_process(context, stereo, stereo, count, 2);
            at = first * channels;
            for (int f = 0; f < count; ++f, at += channels) {
                interleaved[at] = stereo[2 * f];
                interleaved[at + 1] = stereo[2 * f + 1];
            }
        }

        void PublishValues(IntPtr context)
        {
            for (int i = 0; i < publishedBits.Length; ++i) {
                Volatile.Write(ref publishedBits[i], Bits.ToInt(OrvikNative.Orvik_getParameterValue(context, i)));
            }
            // After the values: a reader that sees a write applied reads them.
            for (int i = 0; i < appliedSerial.Length; ++i) Volatile.Write(ref appliedSerial[i], appliedLocal[i]);
        }

        // A float's bits, without BitConverter's allocating or newer calls.
        [StructLayout(LayoutKind.Explicit)]
        struct Bits
        {
            [FieldOffset(0)] float f;
            [FieldOffset(0)] int i;

            public static int ToInt(float value)
            {
                var b = new Bits();
                b.f = value;
                return b.i;
            }

            public static float ToFloat(int value)
            {
                var b = new Bits();
                b.i = value;
                return b.f;
            }
        }
    }
}
