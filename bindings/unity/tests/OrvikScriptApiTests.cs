// The component's script API as a game developer writes against it: calls
// that read as what they do, settings that apply when a script sets them,
// a destroyed component that keeps nothing, the reasons behind each false
// return, and a device change under notes scheduled before it.
using System;
using System.Linq;
using Orvik;
using UnityEngine;

static partial class OrvikTests
{
    // KeyOff(pitch, velocity) releases the note now, the velocity being a
    // note-off's, on the component as on the context: no integer slides
    // into a time.
    static void KeyOffReadsAsWritten()
    {
        var callbacks = new[] { SynthBlock, SynthBlock * 8 };
        float[] byHand = RenderByHand(SynthRate, SynthBlock, 2, callbacks, KeyOnAt(0, 72, 100),
                                      KeyOffAt(SynthBlock, 72));
        SynthDriver driver = NewSynth(2);
        driver.Send("OnEnable");
        long frame = 0;
        driver.Synth.KeyOn(72, 100);
        float[] output = RunCallbacks(driver, ref frame, callbacks, 2, 1f, n => {
            if (n == 0) Check(driver.Synth.KeyOff(72, 64), "the component's key-off taken");
        });
        Check(output.SequenceEqual(byHand), "the component's KeyOff(72, 64) releases pitch 72 at once");
        driver.Send("OnDisable");
        driver.Send("OnDestroy");

        using (var context = new OrvikContext(SynthRate, SynthBlock, 2)) {
            context.KeyOn(72, 100);
            float[] wrapped = Render(context, callbacks, (n, c) => {
                if (n == 0) c.KeyOff(72, 64);
            });
            Check(wrapped.SequenceEqual(byHand), "the context's KeyOff(72, 64) the same");
        }
    }
}
