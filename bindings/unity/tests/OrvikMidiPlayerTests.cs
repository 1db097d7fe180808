// The MIDI player: the schedule's events on their frames (against frames
// computed here from the file's ticks and tempos), handed over no earlier
// than the look-ahead; loops; stop and the file's end releasing what the
// file started; tempo; a stalled game.
using System;
using System.Collections.Generic;
using System.Linq;
using Orvik;

static partial class OrvikTests
{
    // What a schedule hands over, one line per event: "frame kind data1 data2".
    sealed class MidiRecorder : IOrvikMidiTarget
    {
        public readonly List<string> Lines = new List<string>();
        public readonly List<long> Frames = new List<long>();
        public bool RefuseKeyOns;

        bool Add(long frame, string what)
        {
            Lines.Add(frame + " " + what);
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

        public bool PitchBend(long frame, int channel, int value) { return Add(frame, "bend " + value); }
    }

    static string MidiLine(long frame, OrvikMidiFile.Event e)
    {
        switch (e.Kind) {
        case OrvikMidiFile.EventKind.NoteOn: return frame + " on " + e.Data1 + " " + e.Data2;
        case OrvikMidiFile.EventKind.NoteOff: return frame + " off " + e.Data1;
        case OrvikMidiFile.EventKind.ControlChange: return frame + " cc " + e.Data1 + " " + e.Data2;
        default: return frame + " bend " + e.Data2;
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
        expected.Add(end + " bend 8192");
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
        var released = new[] { stop + " off 60", stop + " off 62", stop + " off 62", stop + " cc 64 0", stop + " bend 8192" };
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
        Check(once.Lines.Skip(file.EventCount).SequenceEqual(new[] { pass + " off 62", pass + " cc 64 0", pass + " bend 8192" }) &&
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
}
