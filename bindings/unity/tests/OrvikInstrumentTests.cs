// The buzz instrument from C#: a context made on its library plays it to
// the bit as its native binding does, its notes end with its own envelope
// (the context's release time starts at 0 for it), and the component
// switches instruments keeping its state, the Osc of older scenes
// included.
using System;
using System.Linq;
using Orvik;

static partial class OrvikTests
{
    // A buzz context against OrvikNativeBuzz driven by hand: the same
    // samples, a parameter of its own by name, and the release heard to its
    // end though the context's own release time is 0.
    static void BuzzContextPlaysItsLibrary()
    {
        const int rate = 48000, block = 256;
        using (var context = new OrvikContext(OrvikInstrument.Buzz, rate, block, 4)) {
            Check(context.Instrument == OrvikInstrument.Buzz && context.LibraryName == "OrvikPlugin_buzz",
                  "a buzz context on its library, not " + context.LibraryName);
            Check(context.EndsItsOwnNotes && context.Release == 0f, "a gated instrument starts with release 0");
            Check(context.FindParameter("cutoff") >= 0 && context.FindParameter("/Polyphonic/Voices/Buzz/release") >= 0,
                  "its own parameters by label and path");
            Check(context.SetParameter("release", 0.1f), "its release parameter set");
            context.KeyOn(57, 100);
            float[] held = Render(context, new[] { 40 * block });
            context.KeyOff(57);
            float[] released = Render(context, new[] { 40 * block });

            IntPtr raw = OrvikNativeBuzz.Orvik_contextNew(block, 4);
            OrvikNativeBuzz.Orvik_setMessagesEnabled(raw, false);
            OrvikNativeBuzz.Orvik_setVelocityGain(raw, true);
            OrvikNativeBuzz.Orvik_contextInit(raw, rate);
            OrvikNativeBuzz.Orvik_setParameterValue(raw, OrvikNativeBuzz.GetParamIndex(raw, "release"), 0.1f);
            OrvikNativeBuzz.Orvik_keyOn(raw, 0, 57, 100);
            var expected = new float[2 * 40 * block];
            var part = new float[2 * block];
            for (int n = 0; n < 80; ++n) {
                if (n == 40) OrvikNativeBuzz.Orvik_keyOff(raw, 0, 57, 0);
                part = Filled(2 * block, 1f);
                OrvikNativeBuzz.Orvik_process(raw, part, part, block, 2);
                if (n < 40) {
                    Array.Copy(part, 0, expected, n * 2 * block, 2 * block);
                } else {
                    Check(part.SequenceEqual(released.Skip((n - 40) * 2 * block).Take(2 * block)),
                          "released block " + n + " as the native library plays it");
                }
            }
            OrvikNativeBuzz.Orvik_delete(raw);
            Check(held.SequenceEqual(expected), "the held note as the native library plays it");
            Check(Peak(held) > 0.05f, "the note sounds");
            // The release: 0.1 s from the sustain level 0.6, silent after it.
            int last = LastSounding(released);
            Check(last > 0.05 * rate && last < 0.06 * rate + block, "the release ends after " + last + " frames");
        }
        using (var osc = new OrvikContext(OrvikInstrument.Osc, 48000, 256, 1)) {
            Check(!osc.EndsItsOwnNotes && osc.Release == OrvikContext.DefaultRelease && osc.LibraryName == "OrvikPlugin_osc",
                  "osc keeps the default release");
        }
        bool refused = false;
        try {
            new OrvikContext((OrvikInstrument)9, 48000, 256, 1).Dispose();
        } catch (ArgumentOutOfRangeException) {
            refused = true;
        }
        Check(refused, "an instrument that does not exist is refused");
    }

    // The component: Osc by default (a scene saved before the choice has
    // no field, so it reads the default); switching to Buzz makes a buzz
    // context, keeps the shared "volume" and strikes the held note again,
    // and leaves "Release" to the instrument.
    static void SynthComponentPicksTheInstrument()
    {
        UnityEngine.AudioSettings.StandInSampleRate = 48000;
        UnityEngine.AudioSettings.StandInBufferLength = 256;
        int before = OrvikContext.LiveContexts;
        var driver = new SynthDriver();
        OrvikSynth synth = driver.Synth;
        Check(synth.instrument == OrvikInstrument.Osc, "Osc unless chosen");
        driver.Send("OnEnable");
        Check(synth.Context.Instrument == OrvikInstrument.Osc && synth.Context.Release == synth.release,
              "an osc context with the component's release");
        synth.SetParameter("volume", -3f);
        synth.KeyOn(60, 100);
        driver.Filter(Filled(512, 0f), 2);

        synth.instrument = OrvikInstrument.Buzz;
        driver.Send("OnValidate");
        OrvikContext buzz = synth.Context;
        Check(buzz != null && buzz.Instrument == OrvikInstrument.Buzz, "a buzz context after the change");
        Check(buzz.Release == 0f, "the component's release is not applied to an instrument with its own");
        Check(synth.GetParameter("volume") == -3f, "the volume carried over");
        float[] data = Filled(2 * 2048, 0f);
        driver.Filter(data, 2);
        Check(Peak(data) > 0.01f, "the held note sounds on the new instrument");
        synth.KeyOff(60);
        for (int n = 0; n < 40; ++n) driver.Filter(data = Filled(2 * 2048, 0f), 2);
        Check(Peak(data) == 0f, "released, it ends with the instrument's own release");

        driver.Send("OnDisable");
        driver.Send("OnDestroy");
        Check(OrvikContext.LiveContexts == before, "every context deleted");
    }
}
