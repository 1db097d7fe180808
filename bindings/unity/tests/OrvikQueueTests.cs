// The wrapper's input checks and its bounded queue: coalesced parameter
// writes, the ring, the per-callback budget, stale key-ons, and the stress
// run whose figures go in the test's output.
using System;
using System.Diagnostics;
using System.Linq;
using System.Threading;
using Orvik;

static partial class OrvikTests
{
    static void CheckedInput()
    {
        using (var context = new OrvikContext(48000, 64, 4)) {
            int volume = context.FindParameter("volume"), freq = context.FindParameter("freq");
            var cases = new[] {
                new { Index = volume, Value = float.NaN, Taken = false, Stored = -24f },
                new { Index = volume, Value = float.PositiveInfinity, Taken = false, Stored = -24f },
                new { Index = volume, Value = float.NegativeInfinity, Taken = false, Stored = -24f },
                new { Index = volume, Value = -12.5f, Taken = true, Stored = -12.5f },
                new { Index = volume, Value = 5f, Taken = true, Stored = 0f },
                new { Index = volume, Value = -200f, Taken = true, Stored = -96f },
                new { Index = freq, Value = 1e9f, Taken = true, Stored = 24000f },
                new { Index = freq, Value = float.MaxValue, Taken = true, Stored = 24000f },
                new { Index = freq, Value = -1f, Taken = true, Stored = 20f },
                new { Index = freq, Value = float.Epsilon, Taken = true, Stored = 20f },
                new { Index = freq, Value = 440f, Taken = true, Stored = 440f },
            };
            var block = new float[64 * 2];
            foreach (var c in cases) {
                string what = context.Parameters[c.Index].Label + " = " + c.Value.ToString("R") + ": ";
                Check(context.SetParameter(c.Index, c.Value) == c.Taken, what + (c.Taken ? "taken" : "refused"));
                Check(context.GetParameter(c.Index) == c.Stored, what + "reads " + context.GetParameter(c.Index));
                context.Process(block, 2);
                Check(context.GetParameter(c.Index) == c.Stored, what + "the native value " + context.GetParameter(c.Index));
                // The next case starts from the parameter's default.
                context.SetParameter(c.Index, context.Parameters[c.Index].Init);
                context.Process(block, 2);
            }
            Check(!context.SetParameter("volume", float.NaN), "refused by name");
            Check(!context.SetParameterUnclamped(volume, float.NaN), "the unclamped write refuses NaN too");
            Check(!context.SetParameterAtFrame(0, volume, float.PositiveInfinity), "a scheduled write refuses infinity");
            Check(context.SetParameterAtFrame(0, "volume", 9f), "a scheduled write is clamped");
            context.Process(block, 2);
            Check(context.GetParameter(volume) == 0f, "to 0 dB");

            long posted = context.PostedEvents;
            foreach (int[] note in new[] { new[] { -1, 100 }, new[] { 128, 100 }, new[] { 60, 128 }, new[] { 60, -5 } }) {
                Check(!context.KeyOn(note[0], note[1]) && !context.KeyOff(note[0], note[1]) &&
                          !context.KeyOnAtFrame(0, note[0], note[1]),
                      "no note " + note[0] + " at velocity " + note[1]);
            }
            Check(!context.ControlChange(128, 0) && !context.ControlChange(123, 200), "controllers are MIDI's");
            Check(context.PostedEvents == posted, "nothing refused went in");
            Check(context.KeyOn(0, 0) && context.KeyOn(127, 127) && context.ControlChange(123, 0), "the range's ends");
        }
    }

    // Writes between two callbacks take one slot per parameter, whatever
    // their number; the last one wins, in its place among the notes.
    static void ParameterWritesCoalesce()
    {
        using (var context = new OrvikContext(48000, 64, 4, queueCapacity: 8)) {
            int volume = context.FindParameter("volume");
            const int writes = 10000;
            bool taken = true;
            for (int i = 0; i < writes; ++i) taken &= context.SetParameter(volume, -(i % 96));
            Check(taken, "every write taken");
            Check(context.CoalescedWrites == writes - 1 && context.PendingEvents == 0,
                  "one slot: " + context.CoalescedWrites + " coalesced, " + context.PendingEvents + " in the ring");
            Check(context.KeyOn(60, 100), "the ring still has room for notes");
            context.Process(new float[128], 2);
            Check(context.AppliedEvents == 2, "one write and one note applied: " + context.AppliedEvents);
            Check(context.GetParameter(volume) == -((writes - 1) % 96), "the last write in force");
        }
        // With one voice a key-on sets the frequency: the write's place among
        // the notes decides which value stays.
        foreach (bool writeLast in new[] { false, true }) {
            using (var context = new OrvikContext(48000, 64, 1)) {
                context.SetParameter("freq", 300f);
                context.KeyOn(81, 127);
                if (writeLast) context.SetParameter("freq", 500f);
                context.Process(new float[128], 2);
                float expected = writeLast ? 500f : 880f;
                Check(context.GetParameter("freq") == expected,
                      "freq " + context.GetParameter("freq") + " instead of " + expected);
            }
        }
    }

    static OrvikEvent Numbered(int n)
    {
        return new OrvikEvent(OrvikEventKind.KeyOn, 0, n, 0, 0f);
    }

    static void RingOrderWrapAndRefusal()
    {
        var ring = new OrvikEventRing(5);
        Check(ring.Capacity == 8, "rounded up to a power of two: " + ring.Capacity);
        int added = 0, taken = 0;
        OrvikEvent e;
        for (int i = 0; i < 9; ++i) {
            e = Numbered(added);
            if (ring.TryAdd(ref e)) ++added;
        }
        Check(added == 8, "eight of nine taken: " + added);
        bool inOrder = true;
        for (int i = 0; i < 3 && ring.TryTake(out e); ++i) inOrder &= e.B == taken++;
        for (int i = 0; i < 4; ++i) {
            e = Numbered(added);
            if (ring.TryAdd(ref e)) ++added;
        }
        Check(added == 11, "room for three more: " + added);
        while (ring.TryTake(out e)) inOrder &= e.B == taken++;
        Check(inOrder && taken == 11 && ring.Count == 0, "taken in order across the wrap: " + taken);

        // A producer and a consumer thread, many times round a small ring.
        const int total = 200000;
        var shared = new OrvikEventRing(16);
        var producer = new Thread(() => {
            for (int n = 0; n < total;) {
                OrvikEvent next = Numbered(n);
                if (shared.TryAdd(ref next)) ++n; else Thread.Yield();
            }
        });
        producer.Start();
        int expected = 0;
        bool ordered = true;
        while (expected < total) {
            OrvikEvent got;
            if (shared.TryTake(out got)) ordered &= got.B == expected++; else Thread.Yield();
        }
        producer.Join();
        Check(ordered, "every event across threads, in order");

        // Through the context: a full ring refuses notes and counts them,
        // parameter writes still go in, and a callback makes room.
        using (var context = new OrvikContext(48000, 64, 4, queueCapacity: 16)) {
            int accepted = 0;
            for (int i = 0; i < 20; ++i) accepted += context.KeyOn(40 + i, 100) ? 1 : 0;
            Check(accepted == 16 && context.RefusedEvents == 4, accepted + " taken, " + context.RefusedEvents + " refused");
            Check(context.SetParameter("volume", -6f), "a parameter write is not refused");
            context.Process(new float[128], 2);
            Check(context.KeyOn(60, 100) && context.RefusedEvents == 4, "room again after a callback");
        }
    }

    static void CallbackBudgetAndStaleKeyOns()
    {
        // Ten key-ons, four per callback: the rest wait and apply at the next
        // callbacks' first frames, in their order.
        const int block = 256;
        using (var context = new OrvikContext(48000, block, 8)) {
            context.MaxEventsPerCallback = 4;
            var expected = new Timed[10];
            for (int i = 0; i < 10; ++i) {
                context.KeyOn(60 + i, 100);
                int pitch = 60 + i;
                expected[i] = new Timed(i / 4 * block, c => OrvikNative.Orvik_keyOn(c, 0, pitch, 100));
            }
            var applied = new long[3];
            float[] output = Render(context, new[] { block, block, block }, (n, c) => applied[n] = c.AppliedEvents);
            Check(applied.SequenceEqual(new long[] { 4, 8, 10 }), "applied " + string.Join(" ", applied));
            Check(output.SequenceEqual(RenderByHand(48000, block, 8, new[] { block, block, block }, expected)),
                  "deferred key-ons at the next callbacks' first frames");
        }

        // An unscheduled key-on older than the limit is dropped when its
        // callback comes; the events beside it still apply.
        using (var context = new OrvikContext(48000, block, 4)) {
            context.KeyOn(60, 100);
            context.SetParameter("volume", -6f);
            context.KeyOff(61);
            AdvanceClock(0.3);
            Check(ProcessDc(context) == 0f && context.DroppedEvents == 1, "the late key-on dropped");
            Check(context.GetParameter("volume") == -6f && context.AppliedEvents == 2, "the others applied");
            context.KeyOn(62, 100);
            AdvanceClock(0.2);
            Check(ProcessDc(context) > 0f && context.DroppedEvents == 1, "a key-on within the limit sounds");
            context.StaleKeyOnSeconds = double.PositiveInfinity;
            context.AllNotesOff(true);
            context.KeyOn(63, 100);
            AdvanceClock(3600);
            Check(ProcessDc(context) > 0f, "no limit: even an hour late");
        }

        // A scheduled one is judged by its frame.
        using (var context = new OrvikContext(48000, block, 4)) {
            float[] buffer = Filled(block * 2, 1f);
            long limit = 12000;  // 0.25 s at 48 kHz
            context.KeyOnAtFrame(1000, 60, 100);
            context.Process(buffer, 2, 1000 + limit + 1);
            Check(context.DroppedEvents == 1 && Peak(buffer) == 0f, "a scheduled key-on too late");
            context.KeyOnAtFrame(50000, 62, 100);
            buffer = Filled(block * 2, 1f);
            context.Process(buffer, 2, 50000 + limit);
            Check(context.DroppedEvents == 1 && Peak(buffer) > 0f, "just in time");
        }

        // A ring full of key-ons while no callback ran: one callback later
        // than the limit drops them all and starts none.
        using (var context = new OrvikContext(48000, block, 4)) {
            int accepted = 0;
            while (context.KeyOn(60 + accepted % 24, 100)) ++accepted;
            context.SetParameter("volume", -3f);
            AdvanceClock(1.0);
            Check(ProcessDc(context) == 0f && context.DroppedEvents == accepted && accepted == context.QueueCapacity,
                  "a full ring of stale key-ons dropped: " + context.DroppedEvents + " of " + accepted);
            Check(context.GetParameter("volume") == -3f && context.PendingEvents == 0, "the write applied, nothing left");
        }
    }

    // The callbacks allocate nothing, whatever the events they apply: the
    // bytes allocated on this thread over many callbacks, after a first
    // round has compiled every path.
    static void CallbacksAllocateNothing()
    {
        using (var context = new OrvikContext(48000, 128, 4)) {
            var stereo = new float[300 * 2];
            var surround = new float[300 * 6];
            Action<int> round = n => {
                context.KeyOn(60 + n % 12, 100);
                context.KeyOnAtFrame(context.FrameClock + 50, 67, 100);
                context.SetParameter("volume", -(n % 40));
                context.SetParameterAtFrame(context.FrameClock + 70, "freq", 300 + n);
                context.KeyOffAtFrame(context.FrameClock + 90, 60 + n % 12);
                context.ControlChangeAtFrame(context.FrameClock + 500, 123, 0);
                context.AllNotesOffAtFrame(context.FrameClock + 700, n % 2 == 0);
                long before = GC.GetAllocatedBytesForCurrentThread();
                context.Process(stereo, 2);
                context.Process(surround, 6);
                context.Process(stereo, 2, context.FrameClock + 1000);
                Interlocked.Add(ref allocatedInCallbacks, GC.GetAllocatedBytesForCurrentThread() - before);
            };
            round(0);
            Interlocked.Exchange(ref allocatedInCallbacks, 0);
            for (int n = 1; n <= 200; ++n) round(n);
            Check(allocatedInCallbacks == 0, allocatedInCallbacks + " bytes allocated in 600 callbacks");
            Check(context.AppliedEvents > 1000, "events applied meanwhile: " + context.AppliedEvents);
        }

        // The component's callback around it, as a tone and as an effect.
        SynthDriver driver = NewSynth(4);
        driver.Send("OnEnable");
        var data = new float[512 * 6];
        Action<int> callback = n => {
            driver.Synth.KeyOnAtDspTime(UnityEngine.AudioSettings.dspTime + 0.001, 60 + n % 12, 100);
            driver.Synth.KeyOff(60 + n % 12);
            driver.Synth.tone = n % 2 == 0;
            UnityEngine.AudioSettings.StandInDspTime = n * 512.0 / SynthRate;
            long before = GC.GetAllocatedBytesForCurrentThread();
            driver.Filter(data, 6);
            Interlocked.Add(ref allocatedInCallbacks, GC.GetAllocatedBytesForCurrentThread() - before);
        };
        callback(0);
        callback(1);
        Interlocked.Exchange(ref allocatedInCallbacks, 0);
        for (int n = 2; n < 200; ++n) callback(n);
        Check(allocatedInCallbacks == 0, allocatedInCallbacks + " bytes allocated in the component's callbacks");
        driver.Send("OnDisable");
        driver.Send("OnDestroy");
    }

    static long allocatedInCallbacks;

    // Several threads post notes and writes while another processes.
    // Nothing is lost unaccounted: every event posted is applied, coalesced
    // away or dropped; the frequency (written rising) never seen going back.
    // The figures, with the worst callback time, are printed.
    static void StressEventsWhileProcessing()
    {
        const int block = 256, voices = 4, callbackFrames = 512;
        foreach (bool throttled in new[] { true, false }) {
            using (var context = new OrvikContext(48000, block, voices)) {
                context.StaleKeyOnSeconds = double.PositiveInfinity;
                int freq = context.FindParameter("freq"), volume = context.FindParameter("volume");
                int producers = throttled ? 1 : 3, rounds = throttled ? 2500 : 60000;
                long attempts = 0, accepted = 0, callbacks = 0;
                int running = producers;
                var threads = Enumerable.Range(0, producers).Select(p => new Thread(() => {
                    long tried = 0, took = 0, seen = 0;
                    for (int k = 0; k < rounds; ++k) {
                        // Paced: ten rounds at most until the next callback
                        // ends, so that the events spread over a few hundred
                        // callbacks and never fill the ring.
                        if (throttled && k % 10 == 0) {
                            long now;
                            while ((now = Interlocked.Read(ref callbacks)) == seen) Thread.Yield();
                            seen = now;
                        }
                        int pitch = 48 + (k + 7 * p) % 24;
                        took += context.KeyOn(pitch, 100) ? 1 : 0;
                        took += context.SetParameter(freq, 1001 + k) ? 1 : 0;
                        took += context.SetParameter(volume, -40 + k % 40) ? 1 : 0;
                        took += context.KeyOff(pitch) ? 1 : 0;
                        tried += 4;
                        if (k % 100 == 99) {
                            took += context.ControlChange(123, 0) ? 1 : 0;
                            took += context.AllNotesOff(k % 200 == 199) ? 1 : 0;
                            tried += 2;
                        }
                    }
                    Interlocked.Add(ref attempts, tried);
                    Interlocked.Add(ref accepted, took);
                    Interlocked.Decrement(ref running);
                })).ToArray();

                bool finite = true, rising = true;
                float lastSeen = context.GetParameter(freq);
                var buffer = new float[callbackFrames * 2];
                var watch = new Stopwatch();
                double worst = 0;
                // A first callback compiles the audio path; it is not timed.
                context.Process(buffer, 2);
                foreach (Thread t in threads) t.Start();
                while (true) {
                    bool finished = Volatile.Read(ref running) == 0;
                    for (int i = 0; i < buffer.Length; ++i) buffer[i] = 1f;
                    watch.Restart();
                    context.Process(buffer, 2);
                    worst = Math.Max(worst, watch.Elapsed.TotalMilliseconds);
                    Interlocked.Increment(ref callbacks);
                    foreach (float s in buffer) finite &= !float.IsNaN(s) && !float.IsInfinity(s);
                    float seen = context.GetParameter(freq);
                    // Several producers write the frequency in turn.
                    if (producers == 1 && seen < lastSeen && rising) {
                        rising = false;
                        Console.Error.WriteLine("frequency back from " + lastSeen + " to " + seen);
                    }
                    lastSeen = seen;
                    if (finished && context.PendingEvents == 0) break;
                }
                foreach (Thread t in threads) t.Join();

                string kind = throttled ? "stress, one producer paced by the callbacks" : "stress, three producers flooding";
                Console.WriteLine(kind + ": events posted " + context.PostedEvents + " of " + attempts +
                                  ", refused " + context.RefusedEvents + ", applied " + context.AppliedEvents +
                                  ", coalesced " + context.CoalescedWrites + ", dropped " + context.DroppedEvents +
                                  "; " + callbacks + " callbacks of " + callbackFrames + " frames, worst " +
                                  worst.ToString("F3") + " ms");
                Check(context.PostedEvents == accepted && accepted + context.RefusedEvents == attempts,
                      "posted and refused add up to the calls");
                Check(context.AppliedEvents + context.CoalescedWrites + context.DroppedEvents == context.PostedEvents,
                      "every posted event applied or coalesced");
                Check(finite, "finite output");
                if (throttled) {
                    Check(context.RefusedEvents == 0, "nothing refused while the callbacks keep up");
                    Check(rising, "the frequency read never went back");
                    Check(context.GetParameter(freq) == 1001 + rounds - 1, "the last frequency in force");
                    Check(context.GetParameter(volume) == -40 + (rounds - 1) % 40, "the last volume in force");
                }
            }
        }

        // The worst backlog: a full ring of key-ons that steal, posted while
        // no callback ran. Each callback applies its budget, no more.
        using (var context = new OrvikContext(48000, block, voices)) {
            context.StaleKeyOnSeconds = double.PositiveInfinity;
            int accepted = 0;
            while (context.KeyOn(30 + accepted % 60, 100)) ++accepted;
            var watch = new Stopwatch();
            double worst = 0;
            long lastApplied = 0;
            bool withinBudget = true;
            int callbacks = 0;
            var buffer = new float[callbackFrames * 2];
            while (context.PendingEvents > 0) {
                watch.Restart();
                context.Process(buffer, 2);
                worst = Math.Max(worst, watch.Elapsed.TotalMilliseconds);
                withinBudget &= context.AppliedEvents - lastApplied <= context.MaxEventsPerCallback;
                lastApplied = context.AppliedEvents;
                ++callbacks;
            }
            Console.WriteLine("backlog: " + accepted + " stealing key-ons applied over " + callbacks +
                              " callbacks (budget " + context.MaxEventsPerCallback + "), worst " +
                              worst.ToString("F3") + " ms");
            Check(withinBudget && lastApplied == accepted, "the budget held, everything applied");
        }
    }
}
