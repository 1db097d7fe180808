// Events at their exact frames: the wrapper's output against a native
// context driven by hand, its calls split at each event's frame.
using System;
using System.Linq;
using Orvik;

static partial class OrvikTests
{
    // A call made on the hand-driven context at a frame.
    sealed class Timed
    {
        public readonly long Frame;
        public readonly Action<IntPtr> Apply;

        public Timed(long frame, Action<IntPtr> apply)
        {
            Frame = frame;
            Apply = apply;
        }
    }

    static Timed KeyOnAt(long frame, int pitch, int velocity)
    {
        return new Timed(frame, c => OrvikNative.Orvik_keyOn(c, 0, pitch, velocity));
    }

    static Timed VolumeAt(long frame, float value)
    {
        return new Timed(frame, c => OrvikNative.Orvik_setParameterValue(c, OrvikNative.GetParamIndex(c, "volume"), value));
    }

    // A native context fed a constant 1 in stereo through callbacks of the
    // given lengths, each processed in native calls of at most `block`
    // frames, split where an event falls; events due before a callback
    // apply at its first frame, events at one frame in the order given.
    static float[] RenderByHand(int rate, int block, int voices, int[] callbacks, params Timed[] events)
    {
        Timed[] byFrame = events.OrderBy(e => e.Frame).ToArray();
        float[] output = Filled(callbacks.Sum() * 2, 1f);
        var part = new float[block * 2];
        IntPtr raw = NativeLikeTheWrapper(rate, block, voices);
        try {
            int next = 0, start = 0;
            foreach (int length in callbacks) {
                int pos = start, end = start + length;
                while (pos < end) {
                    while (next < byFrame.Length && byFrame[next].Frame <= pos) byFrame[next++].Apply(raw);
                    int until = Math.Min(end, pos + block);
                    if (next < byFrame.Length) until = (int)Math.Min(until, byFrame[next].Frame);
                    Array.Copy(output, pos * 2, part, 0, (until - pos) * 2);
                    OrvikNative.Orvik_process(raw, part, part, until - pos, 2);
                    Array.Copy(part, 0, output, pos * 2, (until - pos) * 2);
                    pos = until;
                }
                start = end;
            }
        } finally {
            OrvikNative.Orvik_delete(raw);
        }
        return output;
    }

    // The wrapper fed the same, one Process per callback; `after` runs after
    // each with the callback's number.
    static float[] Render(OrvikContext context, int[] callbacks, Action<int, OrvikContext> after = null)
    {
        float[] output = new float[callbacks.Sum() * 2];
        int at = 0;
        for (int n = 0; n < callbacks.Length; ++n) {
            float[] buffer = Filled(callbacks[n] * 2, 1f);
            context.Process(buffer, 2);
            Array.Copy(buffer, 0, output, at, buffer.Length);
            at += buffer.Length;
            if (after != null) after(n, context);
        }
        return output;
    }

    static void SampleAccurateEvents()
    {
        var callbackSets = new[] {
            new[] { 256, 256, 256 }, new[] { 441, 441, 441 }, new[] { 1024, 1024 }, new[] { 100, 700, 333 },
        };
        int cases = 0, exact = 0;
        foreach (int block in new[] { 64, 256, 500 }) {
            foreach (int[] callbacks in callbackSets) {
                int first = callbacks[0], total = callbacks.Sum();
                var frames = new[] { 0, 1, block - 1, block, block + 1, first - 1, first, first + 17, total - 1 };
                foreach (int k in frames.Where(k => k >= 0 && k < total).Distinct()) {
                    float[] wrapped;
                    using (var context = new OrvikContext(48000, block, 4)) {
                        context.KeyOnAtFrame(k, 69, 127);
                        wrapped = Render(context, callbacks);
                    }
                    string where = "block " + block + ", callbacks " + string.Join("+", callbacks) + ", key-on at " + k;
                    ++cases;
                    if (wrapped.SequenceEqual(RenderByHand(48000, block, 4, callbacks, KeyOnAt(k, 69, 127)))) {
                        ++exact;
                    } else {
                        Check(false, where + ": not the hand-split output");
                    }
                    // The check can see one frame's difference.
                    Check(wrapped[2 * k] != 0f && (k == 0 || wrapped[2 * k - 2] == 0f), where + ": sounds from frame k on");
                }
            }
        }
        Console.WriteLine("timing: " + exact + " of " + cases + " key-on frames exact (blocks 64, 256, 500; " +
                          "callbacks 3x256, 3x441, 2x1024, 100+700+333)");

        // Every kind of event, unscheduled and scheduled, one posted for a
        // frame already past (at the next callback's first frame), one beyond
        // the last callback (never applied).
        foreach (int block in new[] { 64, 500 }) {
            foreach (int[] callbacks in new[] { new[] { 256, 256, 256, 256 }, new[] { 100, 700, 333, 50 } }) {
                float[] wrapped;
                using (var context = new OrvikContext(48000, block, 4)) {
                    context.KeyOn(64, 90);
                    context.KeyOnAtFrame(10, 60, 100);
                    context.KeyOnAtFrame(300, 67, 110);
                    context.SetParameterAtFrame(301, "volume", -6f);
                    context.KeyOffAtFrame(500, 60);
                    context.AllNotesOffAtFrame(900, true);
                    context.KeyOnAtFrame(901, 72, 127);
                    context.ControlChangeAtFrame(1000, 123, 0);
                    context.KeyOnAtFrame(5000, 80, 127);
                    wrapped = Render(context, callbacks, (n, c) => {
                        if (n == 0) c.KeyOnAtFrame(5, 76, 80);
                    });
                    Check(context.PendingEvents == 1, "the event beyond the last callback waits");
                }
                float[] byHand = RenderByHand(
                    48000, block, 4, callbacks, KeyOnAt(0, 64, 90), KeyOnAt(10, 60, 100), KeyOnAt(300, 67, 110),
                    VolumeAt(301, -6f), new Timed(500, c => OrvikNative.Orvik_keyOff(c, 0, 60, 0)),
                    new Timed(900, c => OrvikNative.Orvik_allNotesOff(c, true)), KeyOnAt(901, 72, 127),
                    new Timed(1000, c => OrvikNative.Orvik_ctrlChange(c, 0, 123, 0)), KeyOnAt(callbacks[0], 76, 80));
                Check(wrapped.SequenceEqual(byHand),
                      "block " + block + ", callbacks " + string.Join("+", callbacks) + ": every event at its frame");
            }
        }
    }

    // A context's successor goes on where it stopped: its clock, the values
    // written, the notes held (struck again), the events pending at their
    // time, at the old rate or another.
    static void RetireAndResume()
    {
        const int block = 128;
        var old = new OrvikContext(48000, block, 4);
        old.SetParameter("volume", -6f);
        old.KeyOn(60, 100);
        old.KeyOn(64, 90);
        old.KeyOff(64);
        old.KeyOnAtFrame(1000, 67, 110);
        Render(old, new[] { 256 });
        old.KeyOn(72, 80);
        OrvikContextState state = old.Retire();
        Check(old.IsDisposed && !old.KeyOn(61, 100), "retired: disposed");
        Check(state.HeldNotes == 1 && state.PendingEvents == 2,
              state.HeldNotes + " held, " + state.PendingEvents + " pending");

        foreach (int rate in new[] { 48000, 24000 }) {
            using (var next = new OrvikContext(rate, block, 4)) {
                long clock = 256L * rate / 48000, scheduled = 1000L * rate / 48000;
                Check(next.Resume(state) == 0, rate + " Hz: everything carried over");
                Check(next.FrameClock == clock, rate + " Hz: the clock goes on at " + next.FrameClock);
                Check(next.GetParameter("volume") == -6f, rate + " Hz: the volume written");
                var callbacks = new[] { 512, 512 };
                float[] wrapped = Render(next, callbacks);
                float[] byHand = RenderByHand(rate, block, 4, callbacks, VolumeAt(0, -6f), KeyOnAt(0, 60, 100),
                                              KeyOnAt(0, 72, 80), KeyOnAt(scheduled - clock, 67, 110));
                Check(wrapped.SequenceEqual(byHand), rate + " Hz: held notes again, pending events at their time");
            }
        }
    }
}
