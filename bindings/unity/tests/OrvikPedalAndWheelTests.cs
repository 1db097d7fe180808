// The sustain pedal and the pitch wheel on the C# surfaces: on by default
// (pedal on, a range of 2 semitones), the wheel posted at its frame like the
// other events, both settings and the wheel's position carried across a
// re-creation, and the values each refuses.
using System;
using System.Linq;
using Orvik;
using UnityEngine;

static partial class OrvikTests
{
    static Timed ControllerAt(long frame, int controller, int value)
    {
        return new Timed(frame, c => OrvikNative.Orvik_ctrlChange(c, 0, controller, value));
    }

    static Timed WheelAt(long frame, int value)
    {
        return new Timed(frame, c => OrvikNative.Orvik_pitchWheel(c, 0, value));
    }

    // A note held by the pedal, one struck bent and held too, both released
    // as the pedal lifts, then the wheel centred: on the context's frames
    // and on the component's dspTime, against native calls at those frames.
    static void PedalAndWheelAtTheirFrames()
    {
        var callbacks = new[] { SynthBlock, 100, SynthBlock * 3, 1000, SynthBlock * 8 };
        foreach (int k in new[] { 0, 7, SynthBlock - 3 }) {
            Timed[] byFrame = {
                KeyOnAt(k, 60, 100), ControllerAt(k + 10, 64, 127), KeyOffAt(k + 20, 60), WheelAt(k + 50, 12288),
                KeyOnAt(k + 60, 67, 90), KeyOffAt(k + 70, 67), ControllerAt(k + 300, 64, 0), WheelAt(k + 400, 8192),
            };
            float[] byHand = RenderByHand(SynthRate, SynthBlock, 4, callbacks, byFrame);
            float[] unheld = RenderByHand(SynthRate, SynthBlock, 4, callbacks,
                                          byFrame.Where(e => e.Frame != k + 10 && e.Frame != k + 300).ToArray());
            Check(!byHand.SequenceEqual(unheld), "the pedal holds the notes (frame " + k + ")");

            using (var context = new OrvikContext(SynthRate, SynthBlock, 4)) {
                Check(context.SustainPedal && context.PitchBendRange == 2f, "a context starts with the pedal and a range of 2");
                context.KeyOnAtFrame(k, 60, 100);
                context.ControlChangeAtFrame(k + 10, 64, 127);
                context.KeyOffAtFrame(k + 20, 60);
                context.PitchBendAtFrame(k + 50, 12288);
                context.KeyOnAtFrame(k + 60, 67, 90);
                context.KeyOffAtFrame(k + 70, 67);
                context.ControlChangeAtFrame(k + 300, 64, 0);
                context.PitchBendAtFrame(k + 400, 8192);
                Check(Render(context, callbacks, null).SequenceEqual(byHand), "the context, from frame " + k);
            }

            SynthDriver driver = NewSynth(4);
            OrvikSynth synth = driver.Synth;
            driver.Send("OnEnable");
            long start = 2L * SynthRate + 5;
            Func<long, double> dsp = f => (double)(start + f) / SynthRate;
            synth.KeyOnAtDspTime(dsp(k), 60, 100);
            synth.ControlChangeAtDspTime(dsp(k + 10), 64, 127);
            synth.KeyOffAtDspTime(dsp(k + 20), 60);
            synth.PitchBendAtDspTime(dsp(k + 50), 12288);
            synth.KeyOnAtDspTime(dsp(k + 60), 67, 90);
            synth.KeyOffAtDspTime(dsp(k + 70), 67);
            synth.ControlChangeAtDspTime(dsp(k + 300), 64, 0);
            synth.PitchBendAtDspTime(dsp(k + 400), 8192);
            long frame = start;
            Check(RunCallbacks(driver, ref frame, callbacks).SequenceEqual(byHand), "the component, from frame " + k);
            Check(!synth.PitchBend(-1) && !synth.PitchBend(16384) && !synth.PitchBendAtDspTime(double.NaN, 8192) &&
                  synth.PitchBend(0) && synth.PitchBend(16383),
                  "the wheel takes 0 .. 16383 at a finite time");
            driver.Send("OnDisable");
            driver.Send("OnDestroy");
        }
        using (var context = new OrvikContext(SynthRate, SynthBlock, 4)) {
            Check(!context.PitchBend(-1) && !context.PitchBendAtFrame(0, 16384) && context.PitchBend(16383),
                  "the context's wheel takes 0 .. 16383");
        }
    }

    // A context's pedal setting, range and wheel go to its successor; the
    // component's Inspector values reach the context, apply when edited and
    // survive a device change; the ranges refused.
    static void PedalAndWheelSurviveRecreation()
    {
        var old = new OrvikContext(SynthRate, SynthBlock, 2);
        old.SetSustainPedal(false);
        Check(old.SetPitchBendRange(7f) && !old.SetPitchBendRange(float.NaN) && !old.SetPitchBendRange(-1f) &&
              old.PitchBendRange == 7f, "a range not finite or below 0 refused: " + old.PitchBendRange);
        old.PitchBend(10000);
        old.KeyOn(60, 90);
        Render(old, new[] { SynthBlock }, null);
        OrvikContextState state = old.Retire();
        using (var next = new OrvikContext(SynthRate, SynthBlock, 2)) {
            next.Resume(state);
            Check(!next.SustainPedal && next.PitchBendRange == 7f,
                  "carried: pedal " + next.SustainPedal + ", range " + next.PitchBendRange);
            var callbacks = new[] { SynthBlock, SynthBlock * 6 };
            float[] wrapped = Render(next, callbacks, (n, c) => {
                if (n == 0) {
                    c.ControlChange(64, 127);
                    c.KeyOff(60);
                }
            });
            float[] byHand = RenderByHand(SynthRate, SynthBlock, 2, callbacks,
                                          new Timed(0, c => {
                                              OrvikNative.Orvik_setSustainPedal(c, false);
                                              OrvikNative.Orvik_setPitchBendRange(c, 7f);
                                          }),
                                          WheelAt(0, 10000), KeyOnAt(0, 60, 90), ControllerAt(SynthBlock, 64, 127),
                                          KeyOffAt(SynthBlock, 60));
            Check(wrapped.SequenceEqual(byHand), "the note struck again bent, released with no pedal");
            Check(next.SetPitchBendRange(200f) && next.PitchBendRange == OrvikContext.MaxPitchBendRange,
                  "a wider range taken as 96: " + next.PitchBendRange);
        }

        SynthDriver driver = NewSynth(2);
        OrvikSynth synth = driver.Synth;
        Check(synth.sustainPedal && synth.pitchBendRange == 2f, "the component's defaults");
        synth.sustainPedal = false;
        synth.pitchBendRange = 5f;
        driver.Send("OnEnable");
        Check(!synth.Context.SustainPedal && synth.Context.PitchBendRange == 5f, "the Inspector's values reach the context");
        synth.sustainPedal = true;
        synth.pitchBendRange = 12f;
        driver.Send("OnValidate");
        synth.pitchBendRange = float.NaN;
        driver.Send("OnValidate");
        Check(synth.Context.SustainPedal && synth.Context.PitchBendRange == 12f &&
              UnityEngine.Debug.StandInWarnings.Count(w => w.Contains("Pitch Bend Range")) == 1,
              "edits apply; NaN refused with a warning, the range stays 12: " + synth.Context.PitchBendRange);
        synth.PitchBend(0);
        AudioSettings.StandInChangeConfiguration(true);
        Check(synth.Context.SustainPedal && synth.Context.PitchBendRange == 12f, "both survive a device change");
        driver.Send("OnDisable");
        driver.Send("OnDestroy");
    }
}
