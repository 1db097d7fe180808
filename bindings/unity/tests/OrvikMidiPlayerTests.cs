// The MIDI player: the schedule's events on their frames (against frames
// computed here from the file's ticks and tempos), handed over no earlier
// than the look-ahead; loops; stop and the file's end releasing what the
// file started; tempo; a stalled game. Then the component on an OrvikSynth,
// heard: its output equals native calls made by hand at those frames.
using System;
using System.Collections.Generic;
using System.Linq;
using System.Reflection;
using Orvik;
using UnityEngine;

static partial class OrvikTests
{
    // What a schedule hands over, one line per event, as orvik_render's
    // --events writes them: "48000f on 60 100", "off", "cc", "pitchbend".
    sealed class MidiRecorder : IOrvikMidiTarget
    {
        public readonly List<string> Lines = new List<string>();
        public readonly List<long> Frames = new List<long>();
        public bool RefuseKeyOns;

        bool Add(long frame, string what)
        {
            Lines.Add(frame + "f " + what);
            Frames.Add(frame);
            return true;
        }

        public bool KeyOn(long frame, int channel, int pitch, int velocity)
        {
            return !RefuseKeyOns && Add(frame, "on " + pitch + " " + velocity);
        }

        public bool KeyOff(long frame, int channel, int pitch, int velocity) { return Add(frame, "off " + pitch); }

        public bool ControlChange(long frame, int channel, int controller, int value)
        {
            return Add(frame, "cc " + controller + " " + value);
        }

        public bool PitchBend(long frame, int channel, int value) { return Add(frame, "pitchbend " + value); }
    }

    static string MidiLine(long frame, OrvikMidiFile.Event e)
    {
        switch (e.Kind) {
        case OrvikMidiFile.EventKind.NoteOn: return frame + "f on " + e.Data1 + " " + e.Data2;
        case OrvikMidiFile.EventKind.NoteOff: return frame + "f off " + e.Data1;
        case OrvikMidiFile.EventKind.ControlChange: return frame + "f cc " + e.Data1 + " " + e.Data2;
        default: return frame + "f pitchbend " + e.Data2;
        }
    }

    const int MidiRate = 48000;

    // Advances from `now` to `until` in uneven steps, each shorter than
    // the look-ahead, checking that nothing comes earlier than it may.
    static long AdvanceInSteps(OrvikMidiSchedule schedule, MidiRecorder recorder, long now, long until, long ahead)
    {
        long[] steps = { ahead * 7 / 10, ahead / 3, 64, ahead - 1, 1 };
        for (int n = 0; now < until; ++n) {
            schedule.Advance(now, ahead);
            Check(recorder.Frames.All(f => f < now + ahead), "nothing beyond the look-ahead at " + now);
            now += steps[n % steps.Length];
        }
        return now;
    }

    static void MidiScheduleEventsOnTheirFrames()
    {
        OrvikMidiFile file = OrvikMidiFile.Read(TempoChangesFile());
        long start = 3L * MidiRate + 17, ahead = 4800;
        var recorder = new MidiRecorder();
        var schedule = new OrvikMidiSchedule(file, MidiRate, recorder);
        schedule.Start(start);
        long end = start + ExpectedFrame(TempoChangesTime(400), 96m * 1000000m, MidiRate);
        var expected = new List<string>();
        for (int i = 0; i < file.EventCount; ++i) {
            expected.Add(MidiLine(start + ExpectedFrame(TempoChangesTime(file[i].Tick), 96m * 1000000m, MidiRate), file[i]));
        }
        // At the end: the pedal is up and the notes released already; the
        // wheel, left off centre, is centred.
        expected.Add(end + "f pitchbend 8192");
        AdvanceInSteps(schedule, recorder, start - 3000, end + 10000, ahead);
        Check(recorder.Lines.SequenceEqual(expected), "events on their frames:\n" + string.Join("\n", recorder.Lines));
        Check(!schedule.Playing, "done at the end");
    }

    // ppq 96 at 600000 µs: 60 from 0 to 48, 62 from 48 on, never released,
    // the pedal down at 60, the wheel at 0 at 70; the end at 96.
    static byte[] HeldNotesFile()
    {
        return Smf.File(0, 96, Smf.Track(0, Smf.Tempo(600000), 0, new[] { 0x90, 60, 100 }, 48, new[] { 0x80, 60, 0 },
                                         0, new[] { 0x90, 62, 90 }, 12, new[] { 0xB0, 64, 100 }, 10, new[] { 0xE0, 0, 0 },
                                         26, Smf.End));
    }

    static void MidiScheduleLoopsAndStops()
    {
        OrvikMidiFile file = OrvikMidiFile.Read(HeldNotesFile());
        long pass = file.EndFrame(MidiRate), start = 1000, ahead = 2000;
        Check(pass == 28800, "a pass of 0.6 s: " + pass);
        var recorder = new MidiRecorder();
        var schedule = new OrvikMidiSchedule(file, MidiRate, recorder);
        schedule.Loop = true;
        schedule.Start(start);
        // Two passes and a quarter: pass 3's first key-on.
        long now = AdvanceInSteps(schedule, recorder, start, start + 2 * pass + pass / 4, ahead);
        var expected = new List<string>();
        for (int p = 0; p < 3; ++p) {
            for (int i = 0; i < file.EventCount; ++i) {
                long frame = start + p * pass + file.FrameOf(i, MidiRate);
                if (frame < schedule.Horizon) expected.Add(MidiLine(frame, file[i]));
            }
        }
        Check(recorder.Lines.SequenceEqual(expected), "each pass where the last ends:\n" + string.Join("\n", recorder.Lines));
        // Stop: after the last event handed over, the notes held released
        // (62 struck in two passes, 60 in the third), the pedal lifted and the
        // wheel centred.
        int before = recorder.Lines.Count;
        long last = recorder.Frames.Max();
        schedule.Stop(now);
        long stop = Math.Max(now, last);
        var released = new[] { stop + "f off 60", stop + "f off 62", stop + "f off 62", stop + "f cc 64 0", stop + "f pitchbend 8192" };
        Check(recorder.Lines.Skip(before).SequenceEqual(released),
              "stop releases what it struck:\n" + string.Join("\n", recorder.Lines.Skip(before)));
        schedule.Advance(now + pass, ahead);
        schedule.Stop(now + pass);
        Check(recorder.Lines.Count == before + released.Length && !schedule.Playing, "nothing after the stop");

        // Without the loop the file's end releases the same way.
        var once = new MidiRecorder();
        schedule = new OrvikMidiSchedule(file, MidiRate, once);
        schedule.Start(0);
        schedule.Advance(0, 2 * pass);
        Check(once.Lines.Skip(file.EventCount).SequenceEqual(new[] { pass + "f off 62", pass + "f cc 64 0", pass + "f pitchbend 8192" }) &&
              !schedule.Playing, "the end releases: " + string.Join(", ", once.Lines.Skip(file.EventCount)));

        // A key-on the target refused is counted, and not released.
        var refusing = new MidiRecorder { RefuseKeyOns = true };
        schedule = new OrvikMidiSchedule(file, MidiRate, refusing);
        schedule.Start(0);
        schedule.Advance(0, pass / 2 + 1);
        schedule.Stop(pass / 2 + 1);
        Check(schedule.Refused == 2 && !refusing.Lines.Any(l => l.Contains("off 62")), "refused: " + schedule.Refused);
    }

    static void MidiScheduleTempo()
    {
        OrvikMidiFile file = OrvikMidiFile.Read(TempoChangesFile());
        long start = 500, ahead = 1000;
        // Twice as fast from the start: every frame halved, rounded half up.
        var recorder = new MidiRecorder();
        var schedule = new OrvikMidiSchedule(file, MidiRate, recorder);
        schedule.SetTempo(2.0);
        schedule.Start(start);
        AdvanceInSteps(schedule, recorder, start, start + file.EndFrame(MidiRate), ahead);
        var expected = Enumerable.Range(0, file.EventCount)
                           .Select(i => MidiLine(start + (file.FrameOf(i, MidiRate) + 1) / 2, file[i])).ToList();
        Check(recorder.Lines.Take(file.EventCount).SequenceEqual(expected),
              "at twice the speed:\n" + string.Join("\n", recorder.Lines));

        // Slowed to 0.75 half way: what was handed over stays, the rest
        // follows from the horizon on at the new speed.
        recorder = new MidiRecorder();
        schedule = new OrvikMidiSchedule(file, MidiRate, recorder);
        schedule.Start(start);
        long now = AdvanceInSteps(schedule, recorder, start, start + 40000, ahead);
        long horizon = schedule.Horizon;
        int handed = recorder.Lines.Count;
        foreach (double wrong in new[] { 0.0, -1.0, double.NaN, double.PositiveInfinity }) schedule.SetTempo(wrong);
        Check(schedule.Tempo == 1.0, "a tempo not above 0 and finite changes nothing");
        schedule.SetTempo(0.75);
        AdvanceInSteps(schedule, recorder, now, start + 2 * file.EndFrame(MidiRate), ahead);
        expected = Enumerable.Range(0, file.EventCount).Select(i => {
            long f = start + file.FrameOf(i, MidiRate);
            if (f >= horizon) f = horizon + (long)Math.Floor((f - horizon) / 0.75 + 0.5);
            return MidiLine(f, file[i]);
        }).ToList();
        Check(handed > 0 && handed < file.EventCount && recorder.Lines.Take(file.EventCount).SequenceEqual(expected),
              "slower from the horizon on:\n" + string.Join("\n", recorder.Lines));
    }

    // A game that stalls for longer than the look-ahead: the timeline moves
    // on by the stall, so the first event missed comes at once and the rest
    // keep their rhythm.
    static void MidiScheduleAfterAStall()
    {
        OrvikMidiFile file = OrvikMidiFile.Read(TempoChangesFile());
        var recorder = new MidiRecorder();
        var schedule = new OrvikMidiSchedule(file, MidiRate, recorder);
        schedule.Start(0);
        long stalled = file.FrameOf(3, MidiRate) + 100;  // four events missed
        schedule.Advance(stalled, 1);
        schedule.Advance(stalled + 1, file.EndFrame(MidiRate));
        long shift = stalled - file.FrameOf(0, MidiRate);
        var expected = Enumerable.Range(0, file.EventCount)
                           .Select(i => MidiLine(file.FrameOf(i, MidiRate) + shift, file[i]))
                           .ToList();
        Check(recorder.Lines.Take(file.EventCount).SequenceEqual(expected),
              "moved on by the stall:\n" + string.Join("\n", recorder.Lines));
    }

    sealed class MidiPlayerDriver
    {
        public readonly OrvikMidiPlayer Player = new OrvikMidiPlayer();
        public readonly Action Update;

        public MidiPlayerDriver()
        {
            Update = (Action)Delegate.CreateDelegate(typeof(Action), Player,
                                                     typeof(OrvikMidiPlayer).GetMethod("Update", BindingFlags.Instance | BindingFlags.NonPublic));
        }

        public void Send(string message)
        {
            typeof(OrvikMidiPlayer).GetMethod(message, BindingFlags.Instance | BindingFlags.NonPublic).Invoke(Player, null);
        }
    }

    // The component on an OrvikSynth, from a TextAsset, looped, then
    // stopped in the second pass: heard, every event on its frame, and the
    // stop releasing what the file left held.
    static void MidiPlayerPlaysOnTheSynth()
    {
        // 60 and 67 released under the pedal, which lifts at tick 150; the
        // wheel moved and never centred; 72 never released.
        byte[] bytes = Smf.File(1, 96, Smf.Track(0, Smf.Tempo(250000), 96, Smf.Tempo(125000), 96, Smf.End),
                                Smf.Track(10, new[] { 0x90, 60, 100 }, 20, new[] { 0xB0, 64, 127 }, 20, new[] { 0x90, 67, 70 },
                                          30, new[] { 0xE0, 0, 0x50 }, 20, new[] { 0x80, 60, 0 }, 40, new[] { 0x80, 67, 0 },
                                          0, new[] { 0x90, 72, 127 }, 10, new[] { 0xB0, 64, 0 }));
        OrvikMidiFile file = OrvikMidiFile.Read(bytes);
        SynthDriver synthDriver = NewSynth(4);
        synthDriver.Send("OnEnable");
        var driver = new MidiPlayerDriver();
        OrvikMidiPlayer player = driver.Player;
        player.synth = synthDriver.Synth;
        player.scheduleAheadSeconds = 0.02f;
        player.playOnStart = false;
        player.midiFile = new TextAsset { StandInBytes = bytes };
        player.loop = true;
        Check(player.File != null && player.File.EventCount == file.EventCount, "loaded from the TextAsset");
        driver.Send("Start");
        Check(!player.IsPlaying, "not playing on Start without PlayOnStart");

        long first = 5L * SynthRate + 3, start = first + 700, pass = file.EndFrame(SynthRate);
        AudioSettings.StandInDspTime = (double)first / SynthRate;
        Check(player.PlayAtDspTime((double)start / SynthRate) && player.IsPlaying, "playing");
        int[] callbacks = Enumerable.Repeat(SynthBlock, 100).Concat(new[] { 100, 333, 1024, 1024 }).ToArray();
        long ahead = (long)Math.Ceiling((double)player.scheduleAheadSeconds * SynthRate);
        var output = new List<float>();
        long frame = first, stopNow = 0, horizon = 0, allocated = 0;
        for (int n = 0; n < callbacks.Length; ++n) {
            AudioSettings.StandInDspTime = (double)frame / SynthRate;
            if (n == 85) {
                stopNow = frame;
                player.Stop();
            } else {
                long before = GC.GetAllocatedBytesForCurrentThread();
                driver.Update();
                // Once each kind of event has been handed over (the runtime's
                // first calls may allocate), playing allocates nothing.
                if (n >= 50) allocated += GC.GetAllocatedBytesForCurrentThread() - before;
                if (n < 85) horizon = frame + ahead;
            }
            float[] data = Filled(callbacks[n] * 2, 0f);
            synthDriver.Filter(data, 2);
            output.AddRange(data);
            frame += callbacks[n];
        }
        Check(!player.IsPlaying, "stopped");
        Check(allocated == 0, allocated + " bytes allocated by Update while playing");

        // Every event before the horizon, pass after pass, as native calls.
        var events = new List<Timed>();
        long last = 0;
        int secondPass = 0;
        for (int p = 0; start + p * pass < horizon; ++p) {
            for (int i = 0; i < file.EventCount; ++i) {
                OrvikMidiFile.Event e = file[i];
                long at = start + p * pass + file.FrameOf(i, SynthRate);
                if (at >= horizon) break;
                last = at;
                if (p == 1) ++secondPass;
                switch (e.Kind) {
                case OrvikMidiFile.EventKind.NoteOn: events.Add(KeyOnAt(at - first, e.Data1, e.Data2)); break;
                case OrvikMidiFile.EventKind.NoteOff: events.Add(KeyOffAt(at - first, e.Data1)); break;
                case OrvikMidiFile.EventKind.ControlChange: events.Add(ControllerAt(at - first, e.Data1, e.Data2)); break;
                default: events.Add(WheelAt(at - first, e.Data2)); break;
                }
            }
        }
        // Stopped after the second pass's key-on of 60 and pedal: 60 and the
        // first pass's 72 are held, the pedal down, the wheel off centre.
        Check(secondPass == 2, "the stop comes after two events of the second pass: " + secondPass);
        long stop = Math.Max(stopNow, last) - first;
        events.AddRange(new[] { KeyOffAt(stop, 60), KeyOffAt(stop, 72), ControllerAt(stop, 64, 0), WheelAt(stop, 8192) });
        float[] byHand = RenderByHand(SynthRate, SynthBlock, 4, callbacks, events.ToArray());
        Check(output.SequenceEqual(byHand), "every event at its frame, and the stop releasing what the file held");
        Check(player.RefusedEvents == 0, "nothing refused");

        // Settings a player cannot take keep the one in use.
        UnityEngine.Debug.StandInWarnings.Clear();
        player.tempo = 1.5f;
        player.tempo = float.NaN;
        player.tempo = 0f;
        player.scheduleAheadSeconds = 100f;
        float longest = player.scheduleAheadSeconds;
        player.scheduleAheadSeconds = float.NaN;
        Check(player.tempo == 1.5f && UnityEngine.Debug.StandInWarnings.Count(w => w.Contains("\"Tempo\"")) == 2,
              "a tempo not above 0 and finite refused with a warning: " + player.tempo);
        Check(longest == OrvikMidiPlayer.MaxScheduleAheadSeconds &&
              player.scheduleAheadSeconds == OrvikMidiPlayer.DefaultScheduleAheadSeconds,
              "the look-ahead at most 10 s, NaN the default: " + longest + ", " + player.scheduleAheadSeconds);

        // A file that is not one: refused with its byte, and nothing to play.
        UnityEngine.Debug.StandInErrors.Clear();
        Check(!player.Load(new byte[] { 0x4D, 0x54 }) && player.File == null && !player.Play(), "no file, no play");
        Check(UnityEngine.Debug.StandInErrors.Count == 1 && UnityEngine.Debug.StandInErrors[0].Contains("byte 0"),
              "one error naming the byte: " + string.Join("; ", UnityEngine.Debug.StandInErrors));
        synthDriver.Send("OnDisable");
        synthDriver.Send("OnDestroy");
    }

    // The component on the mixer's "Orvik Synth" by its Instance number: the
    // effect's output equals that of the same events sent to it directly at
    // their dspTimes, the file's end releasing what it held.
    static void MidiPlayerPlaysOnTheMixer()
    {
        AudioSettings.StandInSampleRate = SynthRate;
        OrvikMixerSynth.UseOutputSampleRate();
        OrvikMidiFile file = OrvikMidiFile.Read(HeldNotesFile());
        long start = 3L * SynthRate + 40, pass = file.EndFrame(SynthRate);
        const int instance = 5, block = 256, blocks = 140;
        Func<Action<long>, float[]> render = beforeBlock => {
            var output = new List<float>();
            using (var effect = new MixerSynthEffect(block)) {
                effect.SetParameter(0, instance);
                effect.Render(0, 64);
                for (int n = 0; n < blocks; ++n) {
                    long tick = start - 1000 + n * block;
                    beforeBlock(tick);
                    output.AddRange(effect.Render(tick, block));
                }
            }
            return output.ToArray();
        };
        var driver = new MidiPlayerDriver();
        OrvikMidiPlayer player = driver.Player;
        player.playOnStart = false;
        player.mixerInstance = instance;
        player.Load(file);
        float[] played = render(tick => {
            AudioSettings.StandInDspTime = (double)tick / SynthRate;
            if (tick == start - 1000) Check(player.PlayAtDspTime((double)start / SynthRate), "playing on the mixer");
            driver.Send("Update");
        });
        Check(!player.IsPlaying && player.RefusedEvents == 0, "played to the end, nothing refused");
        float[] direct = render(tick => {
            if (tick != start - 1000) return;
            for (int i = 0; i < file.EventCount; ++i) {
                OrvikMidiFile.Event e = file[i];
                double at = (double)(start + file.FrameOf(i, SynthRate)) / SynthRate;
                switch (e.Kind) {
                case OrvikMidiFile.EventKind.NoteOn: OrvikMixerSynth.KeyOnAtDspTime(instance, at, e.Data1, e.Data2); break;
                case OrvikMidiFile.EventKind.NoteOff: OrvikMixerSynth.KeyOffAtDspTime(instance, at, e.Data1); break;
                case OrvikMidiFile.EventKind.ControlChange: OrvikMixerSynth.ControlChangeAtDspTime(instance, at, e.Data1, e.Data2); break;
                default: OrvikMixerSynth.PitchBendAtDspTime(instance, at, e.Data2); break;
                }
            }
            double end = (double)(start + pass) / SynthRate;
            OrvikMixerSynth.KeyOffAtDspTime(instance, end, 62);
            OrvikMixerSynth.ControlChangeAtDspTime(instance, end, 64, 0);
            OrvikMixerSynth.PitchBendAtDspTime(instance, end, 8192);
        });
        Check(played.Any(v => v != 0f) && played.SequenceEqual(direct), "the mixer hears the file's events at their samples");
    }
}
