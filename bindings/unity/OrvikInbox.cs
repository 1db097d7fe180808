// The posting side of a context's queue: any thread posts notes and
// parameter writes here; only the audio thread takes them (OrvikPlayer).
//
// Memory is fixed when the context is made:
// - a parameter write takes its parameter's one slot: writes made between
//   two callbacks coalesce and the last one wins;
// - note events and scheduled writes cross in a ring. Events to apply now
//   and events at a frame each have Capacity places, counted from posting
//   until the audio thread has applied or dropped them, so that a schedule
//   full of far-future events never holds back one due now, and an event
//   that could not be kept is refused at the call, never taken and lost.
//
// Every post takes a serial number; the audio thread applies in serial
// order, whichever path an event took. Producers serialise among
// themselves with a short lock; the audio thread never takes it.
//
// No engine dependency.
using System.Collections.Generic;
using System.Threading;

namespace Orvik
{
    internal sealed class OrvikInbox
    {
        readonly object gate = new object();
        readonly OrvikEventRing ring;
        readonly int capacity;

        // Under gate: the last serial given, the values last written and
        // whether each parameter was ever written.
        int lastSerial;
        bool closed;
        readonly float[] written;
        readonly int[] writtenSerial;
        readonly bool[] everWritten;

        // The last serial whose event or write is in the ring or its slot:
        // the audio thread takes nothing later, so that it never applies an
        // event before one posted earlier that it has not seen yet.
        int publishedSerial;

        // One slot per parameter: the serial in the high half, the value's
        // bits in the low half; 0 when empty. Exchanged atomically.
        readonly long[] slots;
        int slotsFilled;

        // Events posted and not yet applied or dropped: to apply now, at a frame.
        int outstandingNow, outstandingScheduled;

        long posted, refused, coalesced;

        public OrvikInbox(int parameterCount, int capacity)
        {
            this.capacity = capacity;
            ring = new OrvikEventRing(2 * capacity);
            written = new float[parameterCount];
            writtenSerial = new int[parameterCount];
            everWritten = new bool[parameterCount];
            slots = new long[parameterCount];
        }

        public int Capacity { get { return capacity; } }
        public long Posted { get { return Interlocked.Read(ref posted); } }
        public long Refused { get { return Interlocked.Read(ref refused); } }
        public long Coalesced { get { return Interlocked.Read(ref coalesced); } }
        public int Outstanding { get { return Volatile.Read(ref outstandingNow) + Volatile.Read(ref outstandingScheduled); } }

        public void Close()
        {
            lock (gate) closed = true;
        }

        public bool IsClosed
        {
            get {
                lock (gate) return closed;
            }
        }

        int NextSerial()
        {
            lastSerial = unchecked(lastSerial + 1);
            if (lastSerial == 0) lastSerial = 1;  // 0 marks an empty slot
            return lastSerial;
        }

        // A write at the next callback's first frame, coalescing with one
        // still waiting there. False after Close.
        public bool PostWrite(int index, float value)
        {
            lock (gate) {
                if (closed) return false;
                int serial = NextSerial();
                written[index] = value;
                writtenSerial[index] = serial;
                everWritten[index] = true;
                long packed = ((long)serial << 32) | (uint)OrvikBits.ToInt(value);
                if (Interlocked.Exchange(ref slots[index], packed) != 0) Interlocked.Increment(ref coalesced);
                Volatile.Write(ref slotsFilled, 1);
                Volatile.Write(ref publishedSerial, serial);
                Interlocked.Increment(ref posted);
            }
            return true;
        }

        // An event, unscheduled or at e.Frame. False when its kind's places
        // are all taken or after Close; a full queue counts as refused.
        public bool Post(ref OrvikEvent e)
        {
            lock (gate) {
                if (closed) return false;
                bool scheduled = e.Frame != OrvikContext.Unscheduled;
                int taken = scheduled ? Volatile.Read(ref outstandingScheduled) : Volatile.Read(ref outstandingNow);
                if (taken >= capacity) {
                    Interlocked.Increment(ref refused);
                    return false;
                }
                e.Serial = NextSerial();
                ring.TryAdd(ref e);  // room by the counts: each kind has half
                if (scheduled) Interlocked.Increment(ref outstandingScheduled); else Interlocked.Increment(ref outstandingNow);
                if (e.Kind == OrvikEventKind.SetParameter) everWritten[e.A] = true;
                Volatile.Write(ref publishedSerial, e.Serial);
                Interlocked.Increment(ref posted);
            }
            return true;
        }

        // Audio thread: a write it held back, replaced by a newer one.
        public void CountCoalesced()
        {
            Interlocked.Increment(ref coalesced);
        }

        // A refusal decided before posting (a frame beyond the horizon).
        public void CountRefused()
        {
            Interlocked.Increment(ref refused);
        }

        // Audio thread: the last serial it may take this callback.
        public int PublishedSerial { get { return Volatile.Read(ref publishedSerial); } }

        // Audio thread: the next event in the ring posted up to `cut`.
        public bool TryTake(int cut, out OrvikEvent e)
        {
            return ring.TryTakeUpTo(cut, out e);
        }

        // Audio thread: the events it has applied or dropped, by kind.
        public void Finished(int now, int scheduled)
        {
            if (now != 0) Interlocked.Add(ref outstandingNow, -now);
            if (scheduled != 0) Interlocked.Add(ref outstandingScheduled, -scheduled);
        }

        // Audio thread: whether a slot may hold a write (a cheap look first).
        public bool TakeSlotsFilled()
        {
            return Volatile.Read(ref slotsFilled) != 0 && Interlocked.Exchange(ref slotsFilled, 0) != 0;
        }

        public int SlotCount { get { return slots.Length; } }

        // Audio thread: the write waiting in a slot, posted up to `cut`; 0
        // when there is none. One posted later stays for the next callback.
        public long TakeSlot(int index, int cut)
        {
            long packed = Interlocked.Exchange(ref slots[index], 0);
            if (packed == 0 || !OrvikSerial.Before(cut, SerialOf(packed))) return packed;
            if (Interlocked.CompareExchange(ref slots[index], packed, 0) != 0) {
                Interlocked.Increment(ref coalesced);  // a newer write took the slot meanwhile
            }
            Volatile.Write(ref slotsFilled, 1);
            return 0;
        }

        public static int SerialOf(long packed) { return (int)(packed >> 32); }

        // For GetParameter and Retire: the last value written to a parameter
        // and its serial, when it was ever written.
        public bool LastWritten(int index, out float value, out int serial)
        {
            lock (gate) {
                value = written[index];
                serial = writtenSerial[index];
                return everWritten[index];
            }
        }

        // Retire, after Close and with no callback running: what the ring
        // still holds.
        public void DrainTo(List<OrvikEvent> target)
        {
            OrvikEvent e;
            while (ring.TryTake(out e)) target.Add(e);
        }
    }
}
