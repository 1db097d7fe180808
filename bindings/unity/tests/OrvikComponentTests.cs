// The component as a Unity user expects it to behave: settings made while
// disabled, MIDI's velocity-0 key-on, a source that plays again after a
// device change, its own calls for what the context offers, a frame
// counter of its own beside dspTime, and the same order and limits as the
// context.
using System;
using System.Linq;
using Orvik;
using UnityEngine;

static partial class OrvikTests
{
    static Timed KeyOffAt(long frame, int pitch)
    {
        return new Timed(frame, c => OrvikNative.Orvik_keyOff(c, 0, pitch, 0));
    }

    // A write made while disabled is kept (exactly, when unclamped) and in
    // force once enabled, over what the last context left.
    static void SynthKeepsWritesMadeWhileDisabled()
    {
        SynthDriver driver = NewSynth(2);
        OrvikSynth synth = driver.Synth;
        Check(synth.SetParameter("volume", -12f), "taken before the first enable");
        driver.Send("OnEnable");
        Check(synth.GetParameter("volume") == -12f, "in force on enable: " + synth.GetParameter("volume"));
        synth.SetParameter("volume", -3f);
        driver.Send("OnDisable");

        var cases = new[] {
            new { Name = "volume", Value = -20f, Unclamped = false, Taken = true, Expected = -20f },
            new { Name = "volume", Value = 5f, Unclamped = false, Taken = true, Expected = 0f },
            new { Name = "volume", Value = 6f, Unclamped = true, Taken = true, Expected = 6f },
            new { Name = "/Polyphonic/Voices/Oscillator/volume", Value = -7f, Unclamped = false, Taken = true, Expected = -7f },
            new { Name = "volume", Value = float.NaN, Unclamped = false, Taken = false, Expected = -3f },
            new { Name = "no such parameter", Value = 1f, Unclamped = false, Taken = false, Expected = -3f },
        };
        foreach (var c in cases) {
            string what = c.Name + " = " + c.Value + (c.Unclamped ? " unclamped" : "") + " while disabled: ";
            bool taken = c.Unclamped ? synth.SetParameterUnclamped(c.Name, c.Value) : synth.SetParameter(c.Name, c.Value);
            Check(taken == c.Taken, what + (c.Taken ? "taken" : "refused"));
            Check(synth.GetParameter("volume") == c.Expected, what + "reads " + synth.GetParameter("volume") + " while disabled");
            driver.Send("OnEnable");
            Check(synth.GetParameter("volume") == c.Expected, what + "volume " + synth.GetParameter("volume") + " on enable");
            synth.SetParameter("volume", -3f);
            driver.Send("OnDisable");
        }
        Check(synth.Parameters.Count > 0 && synth.Parameters.Any(p => p.Label == "volume"),
              "the parameter list while disabled");
        var warnings = UnityEngine.Debug.StandInWarnings;
        Check(warnings.Count == 2 && warnings.Any(w => w.Contains("NaN") && w.Contains("\"volume\"")) &&
                  warnings.Any(w => w.Contains("no parameter \"no such parameter\"")),
              "a warning for each refusal's cause: " + string.Join("; ", warnings));
        driver.Send("OnDestroy");
    }

    // As in MIDI, a key-on at velocity 0 releases the note: it neither
    // sounds nor holds a voice, in the context and the component alike.
    static void KeyOnVelocityZeroIsKeyOff()
    {
        const int block = 256;
        var callbacks = new[] { block, block, block };
        using (var context = new OrvikContext(48000, block, 1)) {
            Render(context, new[] { 0 });
            context.KeyOn(69, 127);
            float[] output = Render(context, callbacks, (n, c) => {
                if (n == 0) c.KeyOn(69, 0);
                if (n == 1) c.KeyOnAtFrame(c.FrameClock + 100, 72, 0);
            });
            Check(output.SequenceEqual(RenderByHand(48000, block, 1, callbacks, KeyOnAt(0, 69, 127), KeyOffAt(block, 69))),
                  "velocity 0 releases the note; a later one at a frame takes no voice");
        }
        SynthDriver driver = NewSynth(1);
        driver.Send("OnEnable");
        long frame = 0;
        driver.Synth.KeyOn(60, 0);
        Check(Peak(RunCallbacks(driver, ref frame, callbacks)) == 0f, "the component's velocity 0 sounds nothing");
        driver.Synth.KeyOn(64, 100);
        driver.Synth.KeyOnAtDspTime((double)(frame + 10) / SynthRate, 64, 0);
        float[] released = RunCallbacks(driver, ref frame, callbacks);
        Check(released.SequenceEqual(RenderByHand(SynthRate, SynthBlock, 1, callbacks, KeyOnAt(0, 64, 100), KeyOffAt(10, 64))),
              "the component's velocity 0 at a dspTime releases at its frame");
        driver.Send("OnDisable");
        driver.Send("OnDestroy");
    }

    // The engine may stop the source when the device changes: one that was
    // playing plays again, one the game stopped stays stopped.
    static void SynthPlaysAgainAfterDeviceChange()
    {
        foreach (bool playing in new[] { true, false }) {
            SynthDriver driver = NewSynth(2);
            var source = new AudioSource();
            driver.Synth.StandInComponent = source;
            source.Play();
            if (!playing) source.Stop();
            driver.Send("OnEnable");
            driver.Send("Update");
            foreach (bool deviceWasChanged in new[] { true, false }) {
                AudioSettings.StandInChangeConfiguration(deviceWasChanged, stopsSources: true);
                Check(source.isPlaying == playing, (playing ? "a playing" : "a stopped") + " source after " +
                      (deviceWasChanged ? "a new device" : "a reset") + ": " + (source.isPlaying ? "playing" : "stopped"));
            }
            driver.Send("OnDisable");
            driver.Send("OnDestroy");
        }
    }

    // A controller at a dspTime, an unclamped write and the parameter list,
    // from the component itself.
    static void SynthControllersUnclampedAndParameters()
    {
        SynthDriver driver = NewSynth(4);
        OrvikSynth synth = driver.Synth;
        driver.Send("OnEnable");
        long start = 5 * SynthRate, frame = start;
        var callbacks = new[] { SynthBlock, SynthBlock };
        synth.KeyOnAtDspTime((double)start / SynthRate, 69, 127);
        Check(synth.ControlChangeAtDspTime((double)(start + 300) / SynthRate, 123, 0), "a controller at a dspTime");
        Check(!synth.ControlChangeAtDspTime(double.NaN, 123, 0) && !synth.ControlChangeAtDspTime(0.0, 128, 0), "refused as the others");
        float[] output = RunCallbacks(driver, ref frame, callbacks);
        Check(output.SequenceEqual(RenderByHand(SynthRate, SynthBlock, 4, callbacks, KeyOnAt(0, 69, 127),
                                                new Timed(300, c => OrvikNative.Orvik_ctrlChange(c, 0, 123, 0)))),
              "all notes off at its frame");
        Check(synth.SetParameterUnclamped("volume", 6f) && synth.GetParameter("volume") == 6f, "an unclamped write");
        Check(!synth.SetParameterUnclamped("volume", float.NaN), "still finite");
        Check(synth.Parameters.Count == synth.Context.ParameterCount &&
                  synth.Parameters.Select(p => p.Label).SequenceEqual(synth.Context.Parameters.Select(p => p.Label)),
              "the parameter list");
        driver.Send("OnDisable");
        driver.Send("OnDestroy");
    }

    // Events at their frames whatever dspTime does between callbacks: it
    // stalls, runs ahead by part of a callback, or jumps (a new device, a
    // pause), the component counting its frames and re-anchoring only when
    // the two disagree by more than a callback.
    static void SynthFrameCounterBesideDspTime()
    {
        const int length = SynthBlock, count = 8;
        var cases = new[] {
            new { What = "exact", Jump = 0L, Reported = (Func<long, int, long>)((frame, n) => frame) },
            new { What = "stalls every other callback", Jump = 0L,
                  Reported = (Func<long, int, long>)((frame, n) => frame - (n % 2) * length) },
            new { What = "stalls for a whole callback at the start", Jump = 0L,
                  Reported = (Func<long, int, long>)((frame, n) => n == 1 ? frame - length : frame) },
            new { What = "runs ahead by part of a callback", Jump = 0L,
                  Reported = (Func<long, int, long>)((frame, n) => frame + (n % 3) * length / 3) },
            new { What = "jumps 10 s at the fifth callback", Jump = 10L * SynthRate,
                  Reported = (Func<long, int, long>)((frame, n) => frame) },
        };
        foreach (var c in cases) {
            SynthDriver driver = NewSynth(4);
            OrvikSynth synth = driver.Synth;
            driver.Send("OnEnable");
            long start = 2 * SynthRate + 11;
            // Frames 0 .. 4 callbacks before the jump, the rest after it.
            Func<long, double> at = f => (double)(start + f + (f >= 4 * length ? c.Jump : 0)) / SynthRate;
            var events = new[] { 300L, 900L, 1500L, 4 * length + 40L, 6 * length + 200L };
            for (int i = 0; i < events.Length; ++i) {
                if (i % 2 == 0) synth.KeyOnAtDspTime(at(events[i]), 60 + i, 100); else synth.KeyOffAtDspTime(at(events[i]), 60 + i - 1);
            }
            var output = new float[count * length * 2];
            for (int n = 0; n < count; ++n) {
                long frame = start + n * length + (n >= 4 ? c.Jump : 0);
                AudioSettings.StandInDspTime = (double)c.Reported(frame, n) / SynthRate;
                var data = new float[length * 2];
                driver.Filter(data, 2);
                Array.Copy(data, 0, output, n * length * 2, data.Length);
            }
            float[] byHand = RenderByHand(SynthRate, SynthBlock, 4, Enumerable.Repeat(length, count).ToArray(),
                                          KeyOnAt(events[0], 60, 100), KeyOffAt(events[1], 60), KeyOnAt(events[2], 62, 100),
                                          KeyOffAt(events[3], 62), KeyOnAt(events[4], 64, 100));
            Check(output.SequenceEqual(byHand), "dspTime " + c.What + ": every event at its frame");
            driver.Send("OnDisable");
            driver.Send("OnDestroy");
        }
    }

    // The component refuses what the context refuses: a time absurdly far
    // ahead, and never at the cost of a note due now.
    static void SynthDueNotesNeverWaitBehindFarOnes()
    {
        SynthDriver driver = NewSynth(4);
        OrvikSynth synth = driver.Synth;
        driver.Send("OnEnable");
        long frame = 3 * SynthRate;
        AudioSettings.StandInDspTime = (double)frame / SynthRate;
        int taken = 0;
        for (int i = 0; i < 1024; ++i) taken += synth.KeyOnAtDspTime(AudioSettings.StandInDspTime + 100, 40 + i % 24, 100) ? 1 : 0;
        Check(taken == 0 && synth.RefusedEvents == 1024, taken + " taken 100 s ahead, " + synth.RefusedEvents + " refused");
        RunCallbacks(driver, ref frame, new[] { SynthBlock });
        Check(synth.KeyOn(72, 100), "a note now is taken");
        Check(Peak(RunCallbacks(driver, ref frame, new[] { SynthBlock })) > 0f, "and sounds at the next callback");
        driver.Send("OnDisable");
        driver.Send("OnDestroy");
    }

    // Right after it is enabled, before any callback, late in a session
    // and after a long time disabled, the component schedules on dspTime.
    static void SynthSchedulesRightAfterEnable()
    {
        SynthDriver driver = NewSynth(4);
        OrvikSynth synth = driver.Synth;
        long frame = 1000L * SynthRate;
        AudioSettings.StandInDspTime = (double)frame / SynthRate;
        foreach (string when in new[] { "the first enable", "an enable 100 s after a disable" }) {
            driver.Send("OnEnable");
            Check(synth.KeyOnAtDspTime(AudioSettings.StandInDspTime + 100.0 / SynthRate, 69, 127), when + ": a note 100 frames ahead taken");
            var callbacks = new[] { SynthBlock, SynthBlock };
            float[] output = RunCallbacks(driver, ref frame, callbacks);
            Check(output.SequenceEqual(RenderByHand(SynthRate, SynthBlock, 4, callbacks, KeyOnAt(100, 69, 127))),
                  when + ": at its frame");
            synth.AllNotesOff(true);
            RunCallbacks(driver, ref frame, callbacks);
            driver.Send("OnDisable");
            frame += 100L * SynthRate;
            AudioSettings.StandInDspTime = (double)frame / SynthRate;
        }
        driver.Send("OnDestroy");
    }

    // The range of voices the native library makes: more is refused with a
    // clear error, by the context and by the component.
    static void VoiceCountLimit()
    {
        foreach (int voices in new[] { 1, OrvikContext.MaxVoices }) {
            using (var context = new OrvikContext(48000, 64, voices)) {
                Check(context.Voices == voices, voices + " voices made");
            }
        }
        int live = OrvikContext.LiveContexts;
        foreach (int voices in new[] { OrvikContext.MaxVoices + 1, int.MaxValue }) {
            try {
                new OrvikContext(48000, 64, voices).Dispose();
                Check(false, voices + " voices refused");
            } catch (ArgumentOutOfRangeException e) {
                Check(e.ParamName == "voices" && e.Message.Contains("256"), "the error names the limit: " + e.Message);
            }
        }
        Check(OrvikContext.LiveContexts == live, "no native context left behind");

        // A script's count and a saved scene's beyond the limit are refused
        // alike, the count in use staying, with one warning naming the limit.
        SynthDriver driver = NewSynth(OrvikContext.MaxVoices + 1);
        OrvikSynth synth = driver.Synth;
        driver.Send("OnEnable");
        Check(synth.voices == 4 && synth.Context.Voices == 4, "the count in use kept: " + synth.voices);
        synth.voices = 8;
        Check(synth.Context.Voices == 8, "a valid count applies at once: " + synth.Context.Voices);
        driver.Inspect("m_Voices", int.MaxValue);
        Check(synth.voices == 8 && synth.Context.Voices == 8 && (int)driver.Serialized("m_Voices") == 8,
              "a saved count beyond the limit put back: " + driver.Serialized("m_Voices"));
        var warnings = UnityEngine.Debug.StandInWarnings;
        Check(warnings.Count == 1 && warnings[0].Contains("256") && warnings[0].Contains("it stays 4"),
              "one warning naming the limit: " + string.Join("; ", warnings));
        driver.Send("OnDisable");
        driver.Send("OnDestroy");
    }
}
