// The events a context queues between the threads that post them and the
// audio thread that applies them: the event, the fixed ring it crosses in,
// and the schedule that orders it by frame on the audio thread.
//
// No engine dependency.
using System.Collections.Generic;
using System.Runtime.InteropServices;
using System.Threading;

namespace Orvik
{
    internal enum OrvikEventKind : byte
    {
        KeyOn,
        KeyOff,
        ControlChange,
        AllNotesOff,
        SetParameter,
        PitchBend
    }

    // One note or parameter event. KeyOn, KeyOff: channel, pitch, velocity.
    // ControlChange: channel, controller, value. AllNotesOff: A is 1 for hard.
    // SetParameter: A is the index, Value the value. PitchBend: channel, the
    // wheel's position.
    internal struct OrvikEvent
    {
        public OrvikEventKind Kind;
        public int A, B, C;
        public float Value;
        public long Frame;  // on the context's frame clock, or OrvikContext.Unscheduled
        public double DspTime;  // the dspTime it was scheduled at, else NaN: a successor at another rate finds its frame again
        public long Posted;  // OrvikContext.Clock when posted
        public long Due;  // the frame it applies at, set when the audio thread takes it
        public bool Carried;  // a parameter write carried from a retired context, not yet applied there
        public int Serial;  // order of posting, wrapping

        public OrvikEvent(OrvikEventKind kind, int a, int b, int c, float value)
        {
            Kind = kind;
            A = a;
            B = b;
            C = c;
            Value = value;
            Frame = OrvikContext.Unscheduled;
            DspTime = double.NaN;
            Posted = 0;
            Due = 0;
            Serial = 0;
            Carried = false;
        }
    }

    // When an event applies: now (at the next callback's first frame), at a
    // frame of the context's clock, or at a dspTime, whose frame the context
    // computes at its own rate, and a successor at another rate again.
    internal struct OrvikWhen
    {
        public readonly long Frame;
        public readonly double DspTime;
        public readonly bool OnDspTime;

        OrvikWhen(long frame, double dspTime, bool onDspTime)
        {
            Frame = frame;
            DspTime = dspTime;
            OnDspTime = onDspTime;
        }

        public static OrvikWhen Now { get { return new OrvikWhen(OrvikContext.Unscheduled, double.NaN, false); } }
        public static OrvikWhen AtFrame(long frame) { return new OrvikWhen(frame, double.NaN, false); }
        public static OrvikWhen AtDspTime(double dspTime) { return new OrvikWhen(0, dspTime, true); }
    }

    // Why a context refused a call: what the component tells the developer.
    internal enum OrvikRefusal : byte
    {
        None,
        OutOfRange,  // a pitch, velocity, controller or value outside MIDI's 0 .. 127
        ValueNotFinite,
        TimeNotFinite,
        TooFarAhead,  // beyond MaxScheduleAheadSeconds
        UnknownParameter,
        QueueFull,
        Disposed
    }

    // A float's bits, without BitConverter's allocating or newer calls.
    [StructLayout(LayoutKind.Explicit)]
    internal struct OrvikBits
    {
        [FieldOffset(0)] float f;
        [FieldOffset(0)] int i;

        public static int ToInt(float value)
        {
            var b = new OrvikBits();
            b.f = value;
            return b.i;
        }

        public static float ToFloat(int value)
        {
            var b = new OrvikBits();
            b.i = value;
            return b.f;
        }
    }

    // Serial numbers wrap; two pending events are never 2^31 apart.
    internal static class OrvikSerial
    {
        public static bool Before(int a, int b) { return unchecked(a - b) < 0; }
    }

    // A fixed ring of events from one producer at a time (callers serialise
    // producers) to one consumer that takes no lock.
    internal sealed class OrvikEventRing
    {
        readonly OrvikEvent[] slots;
        readonly int mask;
        int head;  // the next slot to take: written by the consumer only
        int tail;  // the next slot to fill: written by the producer only

        // Room for `capacity` events, rounded up to a power of two.
        public OrvikEventRing(int capacity)
        {
            int size = 1;
            while (size < capacity && size < (1 << 30)) size <<= 1;
            slots = new OrvikEvent[size];
            mask = size - 1;
        }

        public int Capacity { get { return slots.Length; } }
        public int Count { get { return unchecked(Volatile.Read(ref tail) - Volatile.Read(ref head)); } }

        public bool TryAdd(ref OrvikEvent e)
        {
            int t = tail;
            if (unchecked(t - Volatile.Read(ref head)) >= slots.Length) return false;
            slots[t & mask] = e;
            Volatile.Write(ref tail, unchecked(t + 1));
            return true;
        }

        public bool TryTake(out OrvikEvent e)
        {
            return Take(false, 0, out e);
        }

        // The next event when it was posted up to serial `cut`: one posted
        // later waits in the ring.
        public bool TryTakeUpTo(int cut, out OrvikEvent e)
        {
            return Take(true, cut, out e);
        }

        bool Take(bool upToCut, int cut, out OrvikEvent e)
        {
            int h = head;
            if (h == Volatile.Read(ref tail) || (upToCut && OrvikSerial.Before(cut, slots[h & mask].Serial))) {
                e = default(OrvikEvent);
                return false;
            }
            e = slots[h & mask];
            Volatile.Write(ref head, unchecked(h + 1));
            return true;
        }
    }

    // The audio thread's events by the frame they apply at, then by order of
    // posting: a binary heap in a fixed array.
    internal sealed class OrvikEventSchedule
    {
        readonly OrvikEvent[] heap;
        int count;

        public OrvikEventSchedule(int capacity) { heap = new OrvikEvent[capacity]; }

        public int Count { get { return count; } }
        public long NextDue { get { return heap[0].Due; } }
        public int NextSerial { get { return heap[0].Serial; } }

        static bool Before(ref OrvikEvent a, ref OrvikEvent b)
        {
            return a.Due != b.Due ? a.Due < b.Due : OrvikSerial.Before(a.Serial, b.Serial);
        }

        public void Add(ref OrvikEvent e)
        {
            int i = count++;
            while (i > 0) {
                int parent = (i - 1) / 2;
                if (!Before(ref e, ref heap[parent])) break;
                heap[i] = heap[parent];
                i = parent;
            }
            heap[i] = e;
        }

        public OrvikEvent TakeFirst()
        {
            OrvikEvent first = heap[0];
            OrvikEvent last = heap[--count];
            int i = 0;
            while (true) {
                int child = 2 * i + 1;
                if (child >= count) break;
                if (child + 1 < count && Before(ref heap[child + 1], ref heap[child])) ++child;
                if (!Before(ref heap[child], ref last)) break;
                heap[i] = heap[child];
                i = child;
            }
            if (count > 0) heap[i] = last;
            return first;
        }

        public void CopyTo(List<OrvikEvent> target)
        {
            for (int i = 0; i < count; ++i) target.Add(heap[i]);
        }
    }
}
