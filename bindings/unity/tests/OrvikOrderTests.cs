// Events in the order they were posted whatever path they take (coalesced
// writes, the ring, the schedule), a schedule that never holds back what
// is due, and state that crosses a re-creation exactly as it was set.
using System;
using System.Linq;
using Orvik;
using UnityEngine;

static partial class OrvikTests
{
    // Processes until nothing waits; at most `limit` callbacks.
    static void Drain(OrvikContext context, int limit = 64)
    {
        for (int n = 0; n < limit && context.PendingEvents > 0; ++n) ProcessDc(context);
        ProcessDc(context);
    }

    // A backlog longer than one callback's budget, then a note and writes:
    // each takes effect in its place among the others, not at the first
    // callback ahead of the events still waiting.
    static void CallOrderBehindABacklog()
    {
        var cases = new[] {
            new { What = "a key-on then a write of its frequency", Parameter = "freq", Expected = 1000f,
                  Post = (Action<OrvikContext>)(c => {
                      c.KeyOn(69, 100);  // one voice: the key-on sets the frequency to 440 Hz
                      c.SetParameter("freq", 1000f);
                  }) },
            new { What = "a scheduled write due now, then a write", Parameter = "volume", Expected = -6f,
                  Post = (Action<OrvikContext>)(c => {
                      c.SetParameterAtFrame(0, "volume", -40f);
                      c.SetParameter("volume", -6f);
                  }) },
            new { What = "a write, then a scheduled write due now", Parameter = "volume", Expected = -40f,
                  Post = (Action<OrvikContext>)(c => {
                      c.SetParameter("volume", -6f);
                      c.SetParameterAtFrame(0, "volume", -40f);
                  }) },
        };
        foreach (var c in cases) {
            foreach (int backlog in new[] { 0, 300, 1000 }) {
                using (var context = new OrvikContext(48000, 256, 1)) {
                    context.StaleKeyOnSeconds = double.PositiveInfinity;
                    for (int i = 0; i < backlog; ++i) context.KeyOff(100);
                    c.Post(context);
                    Drain(context);
                    float value = context.GetParameter(c.Parameter);
                    Check(value == c.Expected && context.PendingEvents == 0,
                          c.What + " behind " + backlog + " key-offs: " + c.Parameter + " " + value);
                }
            }
        }

        // Across a re-creation in the middle of the backlog, too.
        var old = new OrvikContext(48000, 256, 1);
        for (int i = 0; i < 300; ++i) old.KeyOff(100);
        old.KeyOn(69, 100);
        old.SetParameter("freq", 1000f);
        ProcessDc(old);
        using (var next = new OrvikContext(48000, 256, 1)) {
            next.Resume(old.Retire());
            Drain(next);
            Check(next.GetParameter("freq") == 1000f, "a re-creation keeps the order: " + next.GetParameter("freq"));
        }
    }

    // A schedule full of far-future key-ons: a key-on due now still sounds
    // at the next callback, and what cannot be kept is refused at the call.
    static void DueEventsNeverWaitBehindLaterOnes()
    {
        const int block = 256;
        using (var context = new OrvikContext(48000, block, 4)) {
            long ahead = 10 * 48000;
            int accepted = 0;
            for (int i = 0; i < 1024; ++i) accepted += context.KeyOnAtFrame(ahead, 40 + i % 24, 100) ? 1 : 0;
            Check(accepted == context.QueueCapacity, accepted + " scheduled key-ons taken");
            ProcessDc(context);
            Check(context.KeyOn(72, 100), "a key-on now is taken");
            Check(ProcessDc(context) > 0f, "and sounds at the next callback");
            AdvanceClock(1.0);
            ProcessDc(context);
            Check(context.DroppedEvents == 0, "nothing dropped as stale: " + context.DroppedEvents);
            long refused = context.RefusedEvents;
            Check(!context.KeyOnAtFrame(ahead, 50, 100) && context.RefusedEvents == refused + 1,
                  "one more scheduled key-on is refused at the call");
        }

        // A frame absurdly far ahead is refused rather than holding a place
        // until the session ends; the limit is the caller's to move.
        using (var context = new OrvikContext(48000, block, 4)) {
            var cases = new[] {
                new { Frame = 59L * 48000, Taken = true },
                new { Frame = 61L * 48000, Taken = false },
                new { Frame = OrvikContext.MaxFrame, Taken = false },
                new { Frame = long.MaxValue, Taken = false },
            };
            foreach (var c in cases) {
                Check(context.KeyOnAtFrame(c.Frame, 60, 100) == c.Taken && context.SetParameterAtFrame(c.Frame, "volume", -3f) == c.Taken &&
                          context.KeyOffAtFrame(c.Frame, 60) == c.Taken && context.AllNotesOffAtFrame(c.Frame) == c.Taken &&
                          context.ControlChangeAtFrame(c.Frame, 123, 0) == c.Taken,
                      "frame " + c.Frame + (c.Taken ? " taken" : " refused"));
            }
            context.MaxScheduleAheadSeconds = double.PositiveInfinity;
            Check(context.KeyOnAtFrame(3600L * 48000, 60, 100), "no limit: an hour ahead is taken");
        }
    }

    // Unclamped values survive Retire and Resume exactly, applied or not.
    static void UnclampedValuesSurviveRecreation()
    {
        foreach (bool applied in new[] { true, false }) {
            var old = new OrvikContext(48000, 256, 2);
            int volume = old.FindParameter("volume"), freq = old.FindParameter("freq");
            old.SetParameterUnclamped(volume, 6f);
            old.SetParameterUnclamped(freq, 30000f);
            if (applied) ProcessDc(old);
            using (var next = new OrvikContext(48000, 256, 3)) {
                next.Resume(old.Retire());
                ProcessDc(next);
                string where = applied ? "applied before: " : "still waiting: ";
                Check(next.GetParameter(volume) == 6f, where + "volume " + next.GetParameter(volume));
                Check(next.GetParameter(freq) == 30000f, where + "freq " + next.GetParameter(freq));
            }
        }
    }

    // The settings a script tunes the context with survive a re-creation
    // of the component's context, over the component's own when those were
    // not edited since.
    static void ContextSettingsSurviveRecreation()
    {
        SynthDriver driver = NewSynth(2);
        OrvikSynth synth = driver.Synth;
        driver.Send("OnEnable");
        synth.Context.MaxEventsPerCallback = 8;
        synth.Context.StaleKeyOnSeconds = double.PositiveInfinity;
        synth.Context.MaxScheduleAheadSeconds = 600;
        synth.Context.SetRelease(1.5f);
        synth.Context.SetVelocity(false);
        var steps = new[] {
            new { What = "a new output device", Make = (Action)(() => AudioSettings.StandInChangeConfiguration(true)) },
            new { What = "another voice count", Make = (Action)(() => {
                synth.voices = 3;
                driver.Send("OnValidate");
            }) },
            new { What = "disable and enable", Make = (Action)(() => {
                driver.Send("OnDisable");
                driver.Send("OnEnable");
            }) },
        };
        foreach (var step in steps) {
            step.Make();
            OrvikContext c = synth.Context;
            Check(c.MaxEventsPerCallback == 8 && double.IsPositiveInfinity(c.StaleKeyOnSeconds) &&
                      c.MaxScheduleAheadSeconds == 600 && !c.MessagesEnabled && c.Release == 1.5f && !c.Velocity,
                  step.What + ": " + c.MaxEventsPerCallback + " events a callback, stale after " + c.StaleKeyOnSeconds +
                      " s, " + c.MaxScheduleAheadSeconds + " s ahead, release " + c.Release + " s, velocity " +
                      c.Velocity);
        }
        driver.Send("OnDisable");
        driver.Send("OnDestroy");
    }
}
