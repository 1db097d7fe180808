// Notes that end and follow their velocity: the context's and the
// component's "Release" and "Velocity", what they do to the sound over a
// constant input (which keeps a voice sounding for as long as it is not
// faded), the values refused, and both carried across re-creation.
using System;
using System.Linq;
using Orvik;
using UnityEngine;

static partial class OrvikTests
{
    const int EndingRate = 48000, EndingBlock = 256;

    // The index of the last frame of an interleaved stereo buffer with a
    // sample that is not 0; -1 when all are.
    static int LastSounding(float[] stereo)
    {
        for (int i = stereo.Length - 1; i >= 0; --i) {
            if (stereo[i] != 0f) return i / 2;
        }
        return -1;
    }

    // Whether a note released at the buffer's first frame ended as a release
    // of `seconds` ends it: sounding at least until half of it (30 dB down)
    // and silent from its end plus the block in which the voice is found
    // silent on. Without a release, or one that outlasts the buffer, the
    // note sounds to the buffer's end.
    static bool EndsAsReleased(float[] released, float seconds)
    {
        int last = LastSounding(released), frames = released.Length / 2;
        double end = seconds * EndingRate;
        if (seconds == 0f || end / 2 >= frames) return last == frames - 1;
        return last >= end / 2 && last < end + EndingBlock;
    }

    static double Db(double ratio) { return 20 * Math.Log10(ratio); }

    // One note over a constant 1 from the first frame, released after
    // `held` frames; the frames after the release, `after` of them.
    static float[] ReleasedNote(OrvikContext context, int velocity, int held, int after)
    {
        context.KeyOn(69, velocity);
        Render(context, new[] { held });
        context.KeyOff(69);
        return Render(context, new[] { after });
    }

    // What a context's settings do: with the defaults a released note falls
    // silent within the release time (plus the block in which the voice is
    // found silent) and sounds at least until half of it, 30 dB down; a
    // soft note is as much softer as its velocity says. Release 0 with
    // Velocity off plays as a native context with the library's defaults,
    // to the bit.
    static void NotesEndAndFollowTheirVelocity()
    {
        const int held = 3 * EndingBlock, after = EndingRate / 2;
        var cases = new[] {
            new { Release = OrvikContext.DefaultRelease, Velocity = true, Set = false },
            new { Release = 0.2f, Velocity = true, Set = true },
            new { Release = 0f, Velocity = false, Set = true },
        };
        foreach (var c in cases) {
            string where = "Release " + c.Release + ", Velocity " + (c.Velocity ? "on" : "off") + ": ";
            Func<int, float[]> play = velocity => {
                using (var context = new OrvikContext(EndingRate, EndingBlock, 1)) {
                    if (c.Set) {
                        Check(context.SetRelease(c.Release), where + "taken");
                        context.SetVelocity(c.Velocity);
                    }
                    Check(context.Release == c.Release && context.Velocity == c.Velocity,
                          where + "reads " + context.Release + ", " + context.Velocity);
                    return ReleasedNote(context, velocity, held, after);
                }
            };
            float[] loud = play(127), soft = play(64);

            Check(EndsAsReleased(loud, c.Release),
                  where + "the released note last sounds " + LastSounding(loud) + " frames after its key-off");
            double level = Db(Peak(soft) / Peak(loud)), wanted = c.Velocity ? Db(64.0 / 127.0) : 0.0;
            Check(Math.Abs(level - wanted) < 1e-4, where + "velocity 64 is " + level + " dB from 127, not " + wanted);
        }

        // The old behaviour exactly: a native context left as the library
        // makes it, fed the same.
        float[] byHand = Filled((held + after) * 2, 1f);
        IntPtr raw = OrvikNative.Orvik_contextNew(EndingBlock, 1);
        try {
            OrvikNative.Orvik_setMessagesEnabled(raw, false);
            OrvikNative.Orvik_contextInit(raw, EndingRate);
            OrvikNative.Orvik_keyOn(raw, 0, 69, 64);
            ProcessByHand(raw, byHand, 0, held);
            OrvikNative.Orvik_keyOff(raw, 0, 69, 0);
            ProcessByHand(raw, byHand, held, after);
        } finally {
            OrvikNative.Orvik_delete(raw);
        }
        using (var context = new OrvikContext(EndingRate, EndingBlock, 1)) {
            context.SetRelease(0f);
            context.SetVelocity(false);
            context.KeyOn(69, 64);
            float[] wrapped = Render(context, new[] { held });
            context.KeyOff(69);
            wrapped = wrapped.Concat(Render(context, new[] { after })).ToArray();
            Check(wrapped.SequenceEqual(byHand), "Release 0 and Velocity off: the library's defaults to the bit");
        }
    }

    // `frames` frames of an interleaved stereo buffer from `first` on, in
    // native calls of at most the block size.
    static void ProcessByHand(IntPtr raw, float[] stereo, int first, int frames)
    {
        var part = new float[EndingBlock * 2];
        for (int done = 0; done < frames; done += EndingBlock) {
            int count = Math.Min(EndingBlock, frames - done);
            Array.Copy(stereo, (first + done) * 2, part, 0, count * 2);
            OrvikNative.Orvik_process(raw, part, part, count, 2);
            Array.Copy(part, 0, stereo, (first + done) * 2, count * 2);
        }
    }

    // A voice that has faded out is free: a new note on a one-voice context
    // takes it without a steal. With Release 0 the released voice never
    // falls silent over a constant input, and the new note steals it.
    static void FadedVoicesAreFree()
    {
        foreach (float release in new[] { OrvikContext.DefaultRelease, 0f }) {
            using (var context = new OrvikContext(EndingRate, EndingBlock, 1)) {
                context.SetRelease(release);
                context.SetMessagesEnabled(true);
                string told = NativeOutputOf(() => {
                    ReleasedNote(context, 100, EndingBlock, EndingRate / 10);
                    context.KeyOn(72, 100);
                    Render(context, new[] { EndingBlock });
                });
                bool stole = told.Contains("Steal");
                Check(stole == (release == 0f), "Release " + release + ": " + (stole ? "a steal" : "no steal") +
                                                    " for the next note: \"" + told + "\"");
            }
        }
    }

    // SetRelease refuses what the library would ignore, changing nothing,
    // and takes a time above the longest as the longest, as the library does.
    static void ReleaseValuesRefusedAndClamped()
    {
        var cases = new[] {
            new { Value = float.NaN, Taken = false, Reads = 0.3f },
            new { Value = float.PositiveInfinity, Taken = false, Reads = 0.3f },
            new { Value = float.NegativeInfinity, Taken = false, Reads = 0.3f },
            new { Value = -0.01f, Taken = false, Reads = 0.3f },
            new { Value = -float.Epsilon, Taken = false, Reads = 0.3f },
            new { Value = 0f, Taken = true, Reads = 0f },
            new { Value = 2.5f, Taken = true, Reads = 2.5f },
            new { Value = 10f, Taken = true, Reads = 10f },
            new { Value = 10.5f, Taken = true, Reads = 10f },
            new { Value = float.MaxValue, Taken = true, Reads = 10f },
        };
        foreach (var c in cases) {
            using (var context = new OrvikContext(EndingRate, EndingBlock, 1)) {
                context.SetRelease(0.3f);
                bool taken = context.SetRelease(c.Value);
                Check(taken == c.Taken && context.Release == c.Reads,
                      "SetRelease(" + c.Value + "): " + (taken ? "taken" : "refused") + ", reads " + context.Release);
                // What the native context was given: the time read back.
                float[] released = ReleasedNote(context, 127, EndingBlock, EndingRate / 2);
                Check(EndsAsReleased(released, c.Reads),
                      "SetRelease(" + c.Value + "): the note last sounds at frame " + LastSounding(released));
            }
        }
    }

    // Release and Velocity go with the rest of a context's state to its
    // successor, and sound there as set.
    static void NoteSettingsSurviveRetire()
    {
        var old = new OrvikContext(EndingRate, EndingBlock, 2);
        old.SetRelease(0.02f);
        old.SetVelocity(false);
        old.KeyOn(60, 90);
        OrvikContextState state = old.Retire();
        using (var next = new OrvikContext(EndingRate, EndingBlock, 2)) {
            Check(next.Release == OrvikContext.DefaultRelease && next.Velocity, "a new context has the defaults");
            next.Resume(state);
            Check(next.Release == 0.02f && !next.Velocity, "carried: " + next.Release + " s, velocity " + next.Velocity);
            var callbacks = new[] { 512, 2048 };
            float[] wrapped = Render(next, callbacks, (n, c) => {
                if (n == 0) c.KeyOff(60);
            });
            float[] byHand = RenderByHand(EndingRate, EndingBlock, 2, callbacks,
                                          new Timed(0, c => {
                                              OrvikNative.Orvik_setReleaseTime(c, 0.02f);
                                              OrvikNative.Orvik_setVelocityGain(c, false);
                                          }),
                                          KeyOnAt(0, 60, 90), KeyOffAt(512, 60));
            Check(wrapped.SequenceEqual(byHand), "the successor plays with the settings carried");
        }
    }

    // The component's "Release" and "Velocity": the defaults and the values
    // set before the first enable reach the context with a tone and as an
    // effect (over an input of ones, which then sounds as the tone does);
    // Inspector edits apply to the running context; all of it survives a
    // re-creation; a release time the context refuses is told once.
    static void SynthReleaseAndVelocity()
    {
        var callbacks = new[] { SynthBlock, SynthBlock, SynthBlock * 10 };
        var cases = new[] {
            new { Tone = true, Release = (float?)null, Velocity = (bool?)null },
            new { Tone = false, Release = (float?)null, Velocity = (bool?)null },
            new { Tone = true, Release = (float?)0.01f, Velocity = (bool?)false },
            new { Tone = false, Release = (float?)0f, Velocity = (bool?)true },
        };
        foreach (var c in cases) {
            SynthDriver driver = NewSynth(2);
            OrvikSynth synth = driver.Synth;
            synth.tone = c.Tone;
            if (c.Release.HasValue) synth.release = c.Release.Value;
            if (c.Velocity.HasValue) synth.velocity = c.Velocity.Value;
            float release = c.Release ?? OrvikContext.DefaultRelease;
            bool velocity = c.Velocity ?? true;
            string where = (c.Tone ? "tone" : "effect") + ", Release " + release + ", Velocity " + velocity + ": ";
            Check(synth.release == release && synth.velocity == velocity, where + "the fields");
            driver.Send("OnEnable");
            Check(synth.Context.Release == release && synth.Context.Velocity == velocity,
                  where + "the context has " + synth.Context.Release + " s, velocity " + synth.Context.Velocity);
            long frame = 0;
            synth.KeyOn(69, 80);
            synth.KeyOffAtDspTime((double)(SynthBlock + 10) / SynthRate, 69);
            float[] output = RunCallbacks(driver, ref frame, callbacks, 2, 1f);
            float[] byHand = RenderByHand(SynthRate, SynthBlock, 2, callbacks,
                                          new Timed(0, r => {
                                              OrvikNative.Orvik_setReleaseTime(r, release);
                                              OrvikNative.Orvik_setVelocityGain(r, velocity);
                                          }),
                                          KeyOnAt(0, 69, 80), KeyOffAt(SynthBlock + 10, 69));
            Check(output.SequenceEqual(byHand), where + "the native context's output with those settings");
            driver.Send("OnDisable");
            driver.Send("OnDestroy");
        }

        SynthDriver edited = NewSynth(2);
        OrvikSynth s = edited.Synth;
        edited.Send("OnEnable");
        OrvikContext running = s.Context;
        edited.Inspect("m_Release", 0.5f);
        edited.Inspect("m_Velocity", false);
        Check(s.Context == running && running.Release == 0.5f && !running.Velocity,
              "an Inspector edit applies to the running context: " + running.Release + " s, " + running.Velocity);
        var steps = new[] {
            new { What = "a new output device", Make = (Action)(() => AudioSettings.StandInChangeConfiguration(true)) },
            new { What = "another voice count", Make = (Action)(() => edited.Inspect("m_Voices", 3)) },
            new { What = "disable and enable", Make = (Action)(() => {
                edited.Send("OnDisable");
                edited.Send("OnEnable");
            }) },
        };
        foreach (var step in steps) {
            step.Make();
            Check(s.Context != running && s.Context.Release == 0.5f && !s.Context.Velocity,
                  step.What + ": " + s.Context.Release + " s, velocity " + s.Context.Velocity);
            running = s.Context;
        }
        Check(UnityEngine.Debug.StandInWarnings.Count == 0, "no warning: " + string.Join("; ", UnityEngine.Debug.StandInWarnings));

        foreach (float refused in new[] { float.NaN, -1f }) {
            edited.Inspect("m_Release", refused);
            edited.Send("OnValidate");
            Check(s.Context.Release == 0.5f && s.release == 0.5f && (float)edited.Serialized("m_Release") == 0.5f,
                  "Release " + refused + " refused, the time in use put back: " + s.Context.Release);
        }
        var warnings = UnityEngine.Debug.StandInWarnings;
        Check(warnings.Count == 1 && warnings[0].Contains("\"Release\"") && warnings[0].Contains("it stays 0.5 s"),
              "one warning for the cause: " + string.Join("; ", warnings));
        edited.Send("OnDisable");
        edited.Send("OnDestroy");
    }
}
