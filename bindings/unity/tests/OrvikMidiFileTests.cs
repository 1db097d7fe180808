// The MIDI file reader on files made here: what it keeps and in what order,
// every event's frame against times computed here from the ticks and
// tempos written, each division kind, and the files it refuses, with the
// byte where each goes wrong.
using System;
using System.Collections.Generic;
using System.Linq;
using Orvik;

static partial class OrvikTests
{
    // Standard MIDI File bytes, written by hand.
    static class Smf
    {
        public static byte[] File(int format, int division, params byte[][] tracks)
        {
            var bytes = new List<byte>(Chunk("MThd", Word(format).Concat(Word(tracks.Length)).Concat(Word(division)).ToArray()));
            foreach (byte[] track in tracks) bytes.AddRange(Chunk("MTrk", track));
            return bytes.ToArray();
        }

        public static byte[] Chunk(string tag, byte[] body)
        {
            var bytes = new List<byte>(tag.Select(c => (byte)c));
            bytes.AddRange(new[] { (byte)(body.Length >> 24), (byte)(body.Length >> 16), (byte)(body.Length >> 8),
                                   (byte)body.Length });
            bytes.AddRange(body);
            return bytes.ToArray();
        }

        static byte[] Word(int value) { return new[] { (byte)(value >> 8), (byte)value }; }

        // A variable-length quantity, most significant group first.
        public static byte[] Number(long value)
        {
            var groups = new List<byte> { (byte)(value & 0x7F) };
            for (value >>= 7; value > 0; value >>= 7) groups.Insert(0, (byte)(0x80 | (value & 0x7F)));
            return groups.ToArray();
        }

        // A track from delta times and the bytes after each.
        public static byte[] Track(params object[] deltaThenBytes)
        {
            var bytes = new List<byte>();
            for (int i = 0; i < deltaThenBytes.Length; i += 2) {
                bytes.AddRange(Number((int)deltaThenBytes[i]));
                bytes.AddRange(((int[])deltaThenBytes[i + 1]).Select(b => (byte)b));
            }
            return bytes.ToArray();
        }

        public static int[] Tempo(int micros) { return new[] { 0xFF, 0x51, 3, micros >> 16, (micros >> 8) & 0xFF, micros & 0xFF }; }
        public static readonly int[] End = { 0xFF, 0x2F, 0 };

        // Ticks per frame in the low byte, minus the frame rate in the high.
        public static int Smpte(int fps, int ticksPerFrame) { return ((-fps & 0xFF) << 8) | ticksPerFrame; }
    }

    // The frame of a time of numerator / denominator seconds at a rate,
    // rounded half up, in exact decimal integers.
    static long ExpectedFrame(decimal numerator, decimal denominator, int rate)
    {
        decimal twice = 2m * numerator * rate + denominator;
        return (long)((twice - twice % (2m * denominator)) / (2m * denominator));
    }

    // ppq 96; a tempo track (500000 µs, 400000 µs at tick 150 while notes
    // sound, 1000000 µs at tick 300) and two note tracks, running status
    // through note-ons of velocity 0, messages it drops, system exclusive
    // and meta events between.
    static byte[] TempoChangesFile()
    {
        byte[] tempos = Smf.Track(0, Smf.Tempo(500000), 150, Smf.Tempo(400000), 150, Smf.Tempo(1000000), 100, Smf.End);
        byte[] lead = Smf.Track(0, new[] { 0xFF, 0x03, 4, 'L', 'e', 'a', 'd' },
                                0, new[] { 0xC0, 5 },                   // program change: dropped
                                10, new[] { 0x90, 60, 100 },
                                0, new[] { 64, 90 },                    // running status
                                140, new[] { 60, 0 },                   // velocity 0: a note-off
                                0, new[] { 0xB0, 64, 127 },
                                0, new[] { 0xD0, 33 },                  // channel pressure: dropped
                                20, new[] { 0xE0, 0x00, 0x50 },         // the wheel at 0x50 << 7
                                0, new[] { 0xF0, 3, 0x7E, 0x7F, 0xF7 }, // system exclusive, skipped
                                100, new[] { 0x80, 64, 40 },
                                30, new[] { 0xA0, 64, 10 },             // poly pressure: dropped
                                0, new[] { 0xB0, 64, 0 },
                                0, Smf.End);
        byte[] bass = Smf.Track(160, new[] { 0x91, 36, 80 },
                                0, new[] { 0xF7, 2, 1, 2 },             // an escape, skipped
                                140, new[] { 0x81, 36, 0 },
                                70, Smf.End);
        return Smf.File(1, 96, tempos, lead, bass);
    }

    // Kind, channel, data, tick of each event of TempoChangesFile, merged.
    static readonly object[][] TempoChangesEvents = {
        new object[] { OrvikMidiFile.EventKind.NoteOn, 0, 60, 100, 10L },
        new object[] { OrvikMidiFile.EventKind.NoteOn, 0, 64, 90, 10L },
        new object[] { OrvikMidiFile.EventKind.NoteOff, 0, 60, 0, 150L },
        new object[] { OrvikMidiFile.EventKind.ControlChange, 0, 64, 127, 150L },
        new object[] { OrvikMidiFile.EventKind.NoteOn, 1, 36, 80, 160L },
        new object[] { OrvikMidiFile.EventKind.PitchBend, 0, 0, 0x50 << 7, 170L },
        new object[] { OrvikMidiFile.EventKind.NoteOff, 0, 64, 40, 270L },
        new object[] { OrvikMidiFile.EventKind.ControlChange, 0, 64, 0, 300L },
        new object[] { OrvikMidiFile.EventKind.NoteOff, 1, 36, 0, 300L },
    };

    // Microseconds times 96 at a tick of TempoChangesFile: the tempo map
    // summed here, segment by segment.
    static decimal TempoChangesTime(long tick)
    {
        decimal time = Math.Min(tick, 150) * 500000m;
        if (tick > 150) time += (Math.Min(tick, 300) - 150) * 400000m;
        if (tick > 300) time += (tick - 300) * 1000000m;
        return time;
    }

    static void MidiFileKeepsEventsInTimeOrder()
    {
        OrvikMidiFile file = OrvikMidiFile.Read(TempoChangesFile());
        Check(file.Format == 1 && file.TrackCount == 3 && file.TicksPerQuarter == 96 && file.FramesPerSecond == 0,
              "format 1, three tracks, 96 ticks a quarter");
        Check(file.EventCount == TempoChangesEvents.Length, file.EventCount + " events kept");
        for (int i = 0; i < Math.Min(file.EventCount, TempoChangesEvents.Length); ++i) {
            OrvikMidiFile.Event e = file[i];
            object[] x = TempoChangesEvents[i];
            Check(e.Kind == (OrvikMidiFile.EventKind)x[0] && e.Channel == (int)x[1] && e.Data1 == (int)x[2] &&
                  e.Data2 == (int)x[3] && e.Tick == (long)x[4],
                  "event " + i + ": " + e.Kind + " " + e.Channel + " " + e.Data1 + " " + e.Data2 + " at " + e.Tick);
        }
        // Equal ticks keep the track's order, then the order in the track.
        byte[] tie = Smf.File(1, 96, Smf.Track(5, new[] { 0x90, 1, 1 }, 0, new[] { 0x90, 2, 1 }),
                              Smf.Track(5, new[] { 0x90, 3, 1 }, 0, new[] { 0x90, 4, 1 }),
                              Smf.Track(0, new[] { 0x90, 5, 1 }, 5, new[] { 0x90, 6, 1 }));
        OrvikMidiFile tied = OrvikMidiFile.Read(tie);
        string order = string.Join(" ", Enumerable.Range(0, tied.EventCount).Select(i => tied[i].Data1));
        Check(order == "5 1 2 3 4 6", "ties in track order, then in place: " + order);
    }

    static void MidiFileFramesAreExact()
    {
        OrvikMidiFile file = OrvikMidiFile.Read(TempoChangesFile());
        long largestError = 0;
        foreach (int rate in new[] { 1, 8000, 22050, 44100, 48000, 96000, 192000, 768000 }) {
            for (int i = 0; i < file.EventCount; ++i) {
                long expected = ExpectedFrame(TempoChangesTime(file[i].Tick), 96m * 1000000m, rate);
                largestError = Math.Max(largestError, Math.Abs(file.FrameOf(i, rate) - expected));
            }
            Check(file.EndFrame(rate) == ExpectedFrame(TempoChangesTime(400), 96m * 1000000m, rate),
                  "the end at the latest end of track, at " + rate + " Hz");
        }
        Check(largestError == 0, "every frame exact; largest error " + largestError);
        Check(Math.Abs(file.SecondsOf(2) - 150 * 0.5 / 96) < 1e-12 && Math.Abs(file.EndSeconds - 235.0 / 96) < 1e-12,
              "seconds: " + file.SecondsOf(2) + ", end " + file.EndSeconds);

        // Half a frame rounds up: 5 µs ticks at 100 kHz are 0.5 frame each.
        byte[] halves = Smf.File(0, 1, Smf.Track(0, Smf.Tempo(5), 1, new[] { 0x90, 60, 1 }, 2, new[] { 60, 0 },
                                                 2, new[] { 60, 1 }));
        OrvikMidiFile half = OrvikMidiFile.Read(halves);
        string frames = string.Join(" ", Enumerable.Range(0, half.EventCount).Select(i => half.FrameOf(i, 100000)));
        Check(frames == "1 2 3", "0.5, 1.5 and 2.5 frames round up: " + frames);

        // SMPTE: ticks over frames a second times ticks a frame, 29 being
        // 30000/1001; its tempo events change nothing.
        foreach (int fps in new[] { 24, 25, 29, 30 }) {
            foreach (int perFrame in new[] { 1, 40, 255 }) {
                byte[] smpte = Smf.File(0, Smf.Smpte(fps, perFrame),
                                        Smf.Track(0, Smf.Tempo(250000), 7, new[] { 0x90, 60, 1 }, 993, new[] { 0x80, 60, 0 },
                                                  0, Smf.Tempo(100), 12345, new[] { 0x90, 61, 1 }, 1, Smf.End));
                OrvikMidiFile f = OrvikMidiFile.Read(smpte);
                decimal perSecond = fps == 29 ? 30000m * perFrame : fps * (decimal)perFrame;
                decimal scale = fps == 29 ? 1001m : 1m;
                bool exact = f.FramesPerSecond == fps && f.TicksPerFrame == perFrame && f.TicksPerQuarter == 0;
                foreach (int rate in new[] { 44100, 48000, 768000 }) {
                    for (int i = 0; i < f.EventCount; ++i) {
                        exact &= f.FrameOf(i, rate) == ExpectedFrame(f[i].Tick * scale, perSecond, rate);
                    }
                    exact &= f.EndFrame(rate) == ExpectedFrame(13346 * scale, perSecond, rate);
                }
                Check(exact, "SMPTE " + fps + " fps, " + perFrame + " ticks a frame: every frame exact");
            }
        }
        bool refused = false;
        try {
            file.FrameOf(0, 768001);
        } catch (ArgumentOutOfRangeException) {
            refused = true;
        }
        Check(refused, "no frame above the highest rate");
    }

    static void MidiFileRefusals()
    {
        byte[] note = Smf.Track(0, new[] { 0x90, 60, 1 }, 0, Smf.End);
        byte[] good = Smf.File(1, 96, note, note);
        Func<byte[], int, byte, byte[]> with = (bytes, at, value) => {
            byte[] copy = (byte[])bytes.Clone();
            copy[at] = value;
            return copy;
        };
        Func<byte[], byte[]> oneTrack = body => Smf.File(0, 96, body);
        var manyEvents = new List<object>();
        for (int i = 0; i <= OrvikMidiFile.MaxEvents; ++i) {
            manyEvents.Add(0);
            manyEvents.Add(i == 0 ? new[] { 0x90, 60, 1 } : new[] { 60, 1 });
        }
        // Sixteen of the longest delta times reach 2^32 - 16 ticks; 16 more go past.
        var lateTicks = new List<object>();
        for (int i = 0; i < 16; ++i) {
            lateTicks.Add(0x0FFFFFFF);
            lateTicks.Add(new[] { 0xFF, 0x01, 0 });
        }
        lateTicks.Add(16);
        lateTicks.Add(new[] { 0x90, 1, 1 });
        var cases = new[] {
            new { What = "not a MIDI file", Bytes = new byte[] { 1, 2, 3 }, Error = "byte 0: no MIDI header" },
            new { What = "a header cut short", Bytes = good.Take(11).ToArray(), Error = "byte 4: the chunk claims 6 bytes, the file holds 3 more" },
            new { What = "a header of 5 bytes", Bytes = with(good, 7, 5), Error = "byte 4: the header holds 5 bytes" },
            new { What = "format 2", Bytes = with(good, 9, 2), Error = "byte 8: format 2" },
            new { What = "format 3", Bytes = with(good, 9, 3), Error = "byte 8: unknown format 3" },
            new { What = "too many tracks", Bytes = with(good, 10, 0x10), Error = "byte 10: 4098 tracks" },
            new { What = "0 ticks a quarter", Bytes = with(with(good, 12, 0), 13, 0), Error = "byte 12: 0 ticks per quarter" },
            new { What = "SMPTE at -23 fps", Bytes = with(good, 12, 0xE9), Error = "byte 12: SMPTE division of 23" },
            new { What = "SMPTE, 0 ticks a frame", Bytes = with(with(good, 12, 0xE8), 13, 0), Error = "byte 13: 0 ticks per SMPTE frame" },
            new { What = "a track's length lies", Bytes = with(good, 21, 200), Error = "byte 18: the chunk claims 200 bytes, the file holds 24 more" },
            new { What = "fewer tracks than announced", Bytes = good.Take(30).ToArray(), Error = "byte 30: a chunk header is cut short: 8 bytes needed, 0 left" },
            new { What = "an event cut short", Bytes = oneTrack(Smf.Track(0, new[] { 0x90, 60 })), Error = "byte 23: a channel message is cut short" },
            new { What = "a delta time cut short", Bytes = oneTrack(new byte[] { 0x81 }), Error = "byte 22: a delta time is cut short" },
            new { What = "a delta time of five bytes", Bytes = oneTrack(new byte[] { 0x81, 0x81, 0x81, 0x81, 0x01, 0x90, 1, 1 }), Error = "byte 22: a delta time runs over four bytes" },
            new { What = "a meta event's length lies", Bytes = oneTrack(Smf.Track(0, new[] { 0xFF, 0x01, 9, 'a' })), Error = "byte 23: a meta event claims 9 bytes, the track holds 1 more" },
            new { What = "a system exclusive length lies", Bytes = oneTrack(Smf.Track(0, new[] { 0xF0, 0x7F })), Error = "byte 23: a system exclusive message claims 127 bytes, the track holds 0 more" },
            new { What = "a tempo of two bytes", Bytes = oneTrack(Smf.Track(0, new[] { 0xFF, 0x51, 2, 1, 1 })), Error = "byte 23: a tempo event holds 3 bytes, not 2" },
            new { What = "data with no status", Bytes = oneTrack(Smf.Track(0, new[] { 60, 1 })), Error = "byte 23: a data byte with no status" },
            new { What = "running status after a meta event", Bytes = oneTrack(Smf.Track(0, new[] { 0x90, 60, 1 }, 0, new[] { 0xFF, 0x01, 0 }, 0, new[] { 61, 1 })), Error = "byte 31: a data byte with no status" },
            new { What = "running status after system exclusive", Bytes = oneTrack(Smf.Track(0, new[] { 0x90, 60, 1 }, 0, new[] { 0xF0, 0 }, 0, new[] { 61, 1 })), Error = "byte 30: a data byte with no status" },
            new { What = "a system message", Bytes = oneTrack(Smf.Track(0, new[] { 0xF8 })), Error = "byte 23: status byte 0xF8" },
            new { What = "a status byte as data", Bytes = oneTrack(Smf.Track(0, new[] { 0x90, 60, 0x80 })), Error = "byte 25: a status byte where a data byte belongs" },
            new { What = "a tick too late", Bytes = oneTrack(Smf.Track(lateTicks.ToArray())), Error = "byte 134: a tick beyond 4294967295" },
            new { What = "too many events", Bytes = oneTrack(Smf.Track(manyEvents.ToArray())), Error = "byte 300024: more than 100000 events" },
            new { What = "too large a file", Bytes = new byte[OrvikMidiFile.MaxBytes + 1], Error = "byte 0: the file holds 4194305 bytes" },
        };
        foreach (var c in cases) {
            OrvikMidiFile file;
            string error;
            bool read = OrvikMidiFile.TryRead(c.Bytes, out file, out error);
            Check(!read && file == null && error != null && error.StartsWith("MIDI file, " + c.Error),
                  c.What + ": " + (read ? "read" : error));
            bool thrown = false;
            try {
                OrvikMidiFile.Read(c.Bytes);
            } catch (FormatException e) {
                thrown = e.Message == error;
            }
            Check(thrown, c.What + ": Read throws the same message");
        }
        OrvikMidiFile ok;
        string none;
        Check(OrvikMidiFile.TryRead(good, out ok, out none) && none == null && ok.EventCount == 2, "the file they came from reads");
        // Chunks of other kinds are skipped; bytes after End of Track, and
        // after the last track, are not read.
        byte[] alien = Smf.File(0, 96, Smf.Track(0, new[] { 0x90, 60, 1 }, 0, Smf.End, 0, new[] { 0x90, 61, 1 }));
        alien = alien.Take(14).Concat(Smf.Chunk("XFIH", new byte[] { 1, 2, 3 })).Concat(alien.Skip(14)).Concat(new byte[] { 0x4D }).ToArray();
        Check(OrvikMidiFile.TryRead(alien, out ok, out none) && ok.EventCount == 1, "other chunks and trailing bytes skipped: " + none);
        Check(!OrvikMidiFile.TryRead(null, out ok, out none) && ok == null, "null refused");
    }

    // Every prefix of a file, and every byte of it changed, is read or
    // refused: the reader never reads past the end or throws otherwise.
    static void MidiFileNeverReadsPastTheEnd()
    {
        byte[] whole = TempoChangesFile();
        int read = 0, refused = 0;
        var random = new Random(36);
        for (int n = 0; n <= whole.Length; ++n) {
            var variants = new List<byte[]> { whole.Take(n).ToArray() };
            if (n < whole.Length) {
                byte[] changed = (byte[])whole.Clone();
                changed[n] = (byte)random.Next(256);
                variants.Add(changed);
            }
            foreach (byte[] bytes in variants) {
                try {
                    OrvikMidiFile file;
                    string error;
                    if (OrvikMidiFile.TryRead(bytes, out file, out error)) ++read; else ++refused;
                } catch (Exception e) {
                    Check(false, "byte " + n + ": " + e.GetType().Name);
                }
            }
        }
        Check(refused > 0 && read > 0, read + " read, " + refused + " refused");
    }
}
