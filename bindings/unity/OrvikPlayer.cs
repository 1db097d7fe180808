// The audio thread's side of a context's queue: takes what the inbox holds
// at the start of each callback, applies every event at its frame in the
// order of posting, splitting the native calls there, and publishes the
// values the other threads read.
//
// One callback applies at most MaxEventsPerCallback events and writes; the
// rest wait for the next callback and apply at its first frame, in order.
// A key-on later than the stale limit when its turn comes (audio stopped,
// the filter bypassed, a backlog) is dropped and counted; other events
// always apply, so that releases and values end where the caller left them.
//
// No engine dependency.
using System;
using System.Collections.Generic;
using System.Threading;

namespace Orvik
{
    internal sealed unsafe class OrvikPlayer
    {
        const int Pitches = 128;

        readonly OrvikLibrary library;
        readonly OrvikInbox inbox;
        readonly OrvikEventSchedule schedule;
        readonly int blockSize;
        readonly int panicIndex;

        // Coalesced writes taken and not yet applied, by (due frame, serial);
        // one per parameter at most, a newer write replacing an older one.
        readonly int[] writeIndex;
        readonly float[] writeValue;
        readonly int[] writeSerial;
        readonly long[] writeDue;
        int writeCount;

        // The DSP's two channels of an in-place call with more.
        readonly float[] stereo;

        readonly int[] heldCount = new int[Pitches];
        readonly byte[] heldVelocity = new byte[Pitches];
        int wheel = OrvikContext.PitchWheelCentre;
        int finishedNow, finishedScheduled;
        long now;
        bool haveNow;

        // Published after each callback that changed something.
        readonly int[] publishedBits;
        readonly int[] appliedSerial;
        readonly int[] appliedLocal;  // the audio thread's copy, published after the values
        bool changed = true;
        long clock, applied, dropped;
        int pendingWrites;

        int maxEventsPerCallback = OrvikContext.DefaultMaxEventsPerCallback;
        long staleTicks, staleFrames;

        // Settings of the native context, asked for on any thread and made on
        // the audio thread at the start of the next callback, where the
        // library wants them. A request is a switch (0 or 1) or a float's
        // bits, none of them NoRequest; `requested` says one may be waiting.
        const int NoRequest = -1;
        int messagesRequest = NoRequest, releaseRequest = NoRequest, velocityRequest = NoRequest;
        int sustainRequest = NoRequest, bendRangeRequest = NoRequest;
        int requested;

        public OrvikPlayer(OrvikLibrary library, OrvikInbox inbox, int parameterCount, int blockSize, int panicIndex)
        {
            this.library = library;
            this.inbox = inbox;
            this.blockSize = blockSize;
            this.panicIndex = panicIndex;
            schedule = new OrvikEventSchedule(2 * inbox.Capacity);
            writeIndex = new int[parameterCount];
            writeValue = new float[parameterCount];
            writeSerial = new int[parameterCount];
            writeDue = new long[parameterCount];
            stereo = new float[blockSize * 2];
            publishedBits = new int[parameterCount];
            appliedSerial = new int[parameterCount];
            appliedLocal = new int[parameterCount];
        }

        public long Clock { get { return Interlocked.Read(ref clock); } }
        public void SetClock(long frame) { Interlocked.Exchange(ref clock, frame); }
        public long Applied { get { return Interlocked.Read(ref applied); } }
        public long Dropped { get { return Interlocked.Read(ref dropped); } }
        public int PendingWrites { get { return Volatile.Read(ref pendingWrites); } }

        public int MaxEventsPerCallback
        {
            get { return Volatile.Read(ref maxEventsPerCallback); }
            set { Volatile.Write(ref maxEventsPerCallback, Math.Max(value, 1)); }
        }

        public void SetStaleLimits(long ticks, long frames)
        {
            Interlocked.Exchange(ref staleTicks, ticks);
            Interlocked.Exchange(ref staleFrames, frames);
        }

        public void RequestMessages(bool enabled) { Request(ref messagesRequest, enabled ? 1 : 0); }
        public void RequestVelocity(bool enabled) { Request(ref velocityRequest, enabled ? 1 : 0); }
        public void RequestSustainPedal(bool enabled) { Request(ref sustainRequest, enabled ? 1 : 0); }

        // A time that is not negative, whose bits are never NoRequest's.
        public void RequestRelease(float seconds) { Request(ref releaseRequest, OrvikBits.ToInt(seconds)); }
        public void RequestPitchBendRange(float semitones) { Request(ref bendRangeRequest, OrvikBits.ToInt(semitones)); }

        void Request(ref int request, int value)
        {
            Volatile.Write(ref request, value);
            Volatile.Write(ref requested, 1);
        }

        public float PublishedValue(int index) { return OrvikBits.ToFloat(Volatile.Read(ref publishedBits[index])); }
        public int AppliedSerial(int index) { return Volatile.Read(ref appliedSerial[index]); }

        // One callback's buffer from its first frame on; input and output
        // may be the same buffer (inPlace), whose channels from index 2 up
        // then pass through.
        public void Process(IntPtr context, float* input, float* output, int frames, int channels, long start,
                            bool inPlace)
        {
            if (Volatile.Read(ref requested) != 0) ApplyRequests(context);
            Take(start);
            int budget = MaxEventsPerCallback;
            haveNow = false;
            int done = 0;
            do {
                budget = ApplyDue(context, start + done, budget);
                long end = Math.Min(frames, (long)done + blockSize);
                if (budget > 0 && schedule.Count > 0) end = Math.Min(end, schedule.NextDue - start);
                if (end > done) ProcessFrames(context, input, output, done, (int)end - done, channels, inPlace);
                done = (int)end;
            } while (done < frames);
            inbox.Finished(finishedNow, finishedScheduled);
            finishedNow = finishedScheduled = 0;
            Volatile.Write(ref pendingWrites, writeCount);
            Interlocked.Exchange(ref clock, Math.Min(start + frames, OrvikContext.MaxFrame));
            if (changed) PublishValues(context);
        }

        // The flag goes down before the requests are taken: one made meanwhile
        // raises it again for the next callback.
        void ApplyRequests(IntPtr context)
        {
            Interlocked.Exchange(ref requested, 0);
            int messages = Interlocked.Exchange(ref messagesRequest, NoRequest);
            if (messages != NoRequest) library.SetMessagesEnabled(context, messages == 1);
            int release = Interlocked.Exchange(ref releaseRequest, NoRequest);
            if (release != NoRequest) library.SetReleaseTime(context, OrvikBits.ToFloat(release));
            int velocity = Interlocked.Exchange(ref velocityRequest, NoRequest);
            if (velocity != NoRequest) library.SetVelocityGain(context, velocity == 1);
            int sustain = Interlocked.Exchange(ref sustainRequest, NoRequest);
            if (sustain != NoRequest) library.SetSustainPedal(context, sustain == 1);
            int bendRange = Interlocked.Exchange(ref bendRangeRequest, NoRequest);
            if (bendRange != NoRequest) library.SetPitchBendRange(context, OrvikBits.ToFloat(bendRange));
        }

        // Everything posted up to one serial: events due before this callback
        // (or unscheduled) apply at its first frame, and so do the writes.
        void Take(long start)
        {
            int cut = inbox.PublishedSerial;
            OrvikEvent e;
            while (inbox.TryTake(cut, out e)) {
                e.Due = e.Frame == OrvikContext.Unscheduled ? start : Math.Max(e.Frame, start);
                schedule.Add(ref e);
            }
            if (!inbox.TakeSlotsFilled()) return;
            for (int i = 0; i < inbox.SlotCount; ++i) {
                long packed = inbox.TakeSlot(i, cut);
                if (packed != 0) AddWrite(i, OrvikBits.ToFloat((int)packed), OrvikInbox.SerialOf(packed), start);
            }
        }

        void AddWrite(int index, float value, int serial, long due)
        {
            for (int i = 0; i < writeCount; ++i) {
                if (writeIndex[i] != index) continue;
                RemoveWrite(i);
                inbox.CountCoalesced();
                break;
            }
            int at = writeCount++;
            while (at > 0 && WriteBefore(due, serial, writeDue[at - 1], writeSerial[at - 1])) {
                MoveWrite(at - 1, at);
                --at;
            }
            writeIndex[at] = index;
            writeValue[at] = value;
            writeSerial[at] = serial;
            writeDue[at] = due;
        }

        void RemoveWrite(int at)
        {
            for (int i = at + 1; i < writeCount; ++i) MoveWrite(i, i - 1);
            --writeCount;
        }

        void MoveWrite(int from, int to)
        {
            writeIndex[to] = writeIndex[from];
            writeValue[to] = writeValue[from];
            writeSerial[to] = writeSerial[from];
            writeDue[to] = writeDue[from];
        }

        static bool WriteBefore(long due, int serial, long otherDue, int otherSerial)
        {
            return due != otherDue ? due < otherDue : OrvikSerial.Before(serial, otherSerial);
        }

        // Applies what is due at `frame`, events and writes merged in their
        // order, within the budget; returns what is left of it.
        int ApplyDue(IntPtr context, long frame, int budget)
        {
            while (budget > 0) {
                bool eventDue = schedule.Count > 0 && schedule.NextDue <= frame;
                bool writeDue0 = writeCount > 0 && writeDue[0] <= frame;
                if (!eventDue && !writeDue0) break;
                if (writeDue0 && (!eventDue ||
                                  WriteBefore(writeDue[0], writeSerial[0], schedule.NextDue, schedule.NextSerial))) {
                    ApplyFirstWrite(context);
                    --budget;
                    continue;
                }
                OrvikEvent e = schedule.TakeFirst();
                if (e.Frame == OrvikContext.Unscheduled) ++finishedNow; else ++finishedScheduled;
                if (IsStale(ref e, frame)) {
                    Interlocked.Increment(ref dropped);
                    continue;
                }
                Apply(context, ref e);
                --budget;
            }
            return budget;
        }

        void ApplyFirstWrite(IntPtr context)
        {
            int index = writeIndex[0];
            float value = writeValue[0];
            int serial = writeSerial[0];
            RemoveWrite(0);
            SetParameter(context, index, value);
            appliedLocal[index] = serial;
            Interlocked.Increment(ref applied);
        }

        bool IsStale(ref OrvikEvent e, long frame)
        {
            if (e.Kind != OrvikEventKind.KeyOn) return false;
            if (e.Frame != OrvikContext.Unscheduled) return frame - e.Frame > Interlocked.Read(ref staleFrames);
            if (!haveNow) {
                now = OrvikContext.Clock();
                haveNow = true;
            }
            return now - e.Posted > Interlocked.Read(ref staleTicks);
        }

        void Apply(IntPtr context, ref OrvikEvent e)
        {
            switch (e.Kind) {
            case OrvikEventKind.KeyOn:
                library.KeyOn(context, e.A, e.B, e.C);
                ++heldCount[e.B];
                heldVelocity[e.B] = (byte)e.C;
                break;
            case OrvikEventKind.KeyOff:
                library.KeyOff(context, e.A, e.B, e.C);
                if (heldCount[e.B] > 0) --heldCount[e.B];
                break;
            case OrvikEventKind.ControlChange:
                library.CtrlChange(context, e.A, e.B, e.C);
                if (e.B == 120 || e.B == 123) ReleaseHeld();
                break;
            case OrvikEventKind.AllNotesOff:
                library.AllNotesOff(context, e.A != 0);
                ReleaseHeld();
                break;
            case OrvikEventKind.SetParameter:
                SetParameter(context, e.A, e.Value);
                break;
            case OrvikEventKind.PitchBend:
                library.PitchWheel(context, e.A, e.B);
                wheel = e.B;
                break;
            }
            changed = true;
            Interlocked.Increment(ref applied);
        }

        void SetParameter(IntPtr context, int index, float value)
        {
            library.SetParameterValue(context, index, value);
            if (index == panicIndex && value == 1f) ReleaseHeld();
            changed = true;
        }

        void ReleaseHeld()
        {
            Array.Clear(heldCount, 0, heldCount.Length);
        }

        void ProcessFrames(IntPtr context, float* input, float* output, int first, int count, int channels,
                           bool inPlace)
        {
            int offset = first * channels;
            float* o = output + offset;
            if (!inPlace || channels <= 2) {
                library.Process(context, (IntPtr)(input + offset), (IntPtr)o, count, channels);
                return;
            }
            // The native call would zero the channels the DSP does not use;
            // its two go through a stereo buffer instead, which also spares
            // the native call its wider (and slower) interleaving.
            fixed (float* s = stereo) {
                CopyPairs(o, channels, s, 2, count);
                library.Process(context, (IntPtr)s, (IntPtr)s, count, 2);
                CopyPairs(s, 2, o, channels, count);
            }
        }

        // The first two floats of each frame from one interleaving to
        // another. With even strides a pair moves as one 8-byte word (4-byte
        // aligned, as the platforms' 8-byte moves need at least).
        static void CopyPairs(float* from, int fromStride, float* to, int toStride, int frames)
        {
            float* end = from + frames * fromStride;
            if (fromStride % 2 == 0 && toStride % 2 == 0) {
                for (; from < end; from += fromStride, to += toStride) *(long*)to = *(long*)from;
                return;
            }
            for (; from < end; from += fromStride, to += toStride) {
                to[0] = from[0];
                to[1] = from[1];
            }
        }

        void PublishValues(IntPtr context)
        {
            for (int i = 0; i < publishedBits.Length; ++i) {
                Volatile.Write(ref publishedBits[i], OrvikBits.ToInt(library.GetParameterValue(context, i)));
            }
            // After the values: a reader that sees a write applied reads them.
            for (int i = 0; i < appliedSerial.Length; ++i) Volatile.Write(ref appliedSerial[i], appliedLocal[i]);
            changed = false;
        }

        // Once, before any callback: the values a new context starts with.
        public void PublishInitial(IntPtr context)
        {
            PublishValues(context);
        }

        // Retire, with no callback running.
        public void CopyPendingTo(List<OrvikEvent> target)
        {
            schedule.CopyTo(target);
        }

        public int[] HeldCountCopy() { return (int[])heldCount.Clone(); }
        public int Wheel { get { return wheel; } }
        public byte[] HeldVelocityCopy() { return (byte[])heldVelocity.Clone(); }
    }
}
