// The player's frames against orvik_render's: the same MIDI files, made
// here, scheduled by the C# player and rendered by the tool (--events writes
// each event as played, a score in frames), at several rates, and the file
// the tool's page shows (ORVIK_MIDI_SAMPLE). The tool is the one this build
// made, named by ORVIK_RENDER.
using System;
using System.Collections.Generic;
using System.Diagnostics;
using System.IO;
using System.Linq;
using Orvik;

static partial class OrvikTests
{
    // A file as a DAW might write one: ppq 480, a tempo track changing tempo
    // often (odd values among them), three tracks of notes, pedal, a
    // controller and bends, with and without running status, text events
    // between, everything from one seed.
    static byte[] ArrangedFile(int seed)
    {
        var random = new Random(seed);
        var tempos = new List<object>();
        for (int i = 0; i < 12; ++i) {
            tempos.Add(i == 0 ? 0 : random.Next(1, 600));
            tempos.Add(Smf.Tempo(random.Next(250000, 1200000)));
        }
        tempos.Add(random.Next(0, 1000));
        tempos.Add(Smf.End);
        var tracks = new List<byte[]> { Smf.Track(tempos.ToArray()) };
        for (int t = 0; t < 3; ++t) {
            var events = new List<object>();
            int status = -1;
            for (int i = 0; i < 60; ++i) {
                int pitch = random.Next(36, 96), choice = random.Next(10);
                int[] message;
                if (choice < 6) {
                    message = new[] { 0x90 | t, pitch, choice < 4 ? random.Next(1, 128) : 0 };
                } else if (choice < 7) {
                    message = new[] { 0x80 | t, pitch, random.Next(128) };
                } else if (choice < 8) {
                    message = new[] { 0xB0 | t, random.Next(2) == 0 ? 64 : 1, random.Next(128) };
                } else if (choice < 9) {
                    message = new[] { 0xE0 | t, random.Next(128), random.Next(128) };
                } else {
                    message = new[] { 0xFF, 0x01, 2, 'h', 'i' };
                }
                bool running = message[0] == status && random.Next(2) == 0;
                events.Add(random.Next(3) == 0 ? 0 : random.Next(1, 200));
                events.Add(running ? message.Skip(1).ToArray() : message);
                status = message[0] < 0xF0 ? message[0] : -1;
            }
            events.Add(0);
            events.Add(Smf.End);
            tracks.Add(Smf.Track(events.ToArray()));
        }
        return Smf.File(1, 480, tracks.ToArray());
    }

    static List<string> RenderedEvents(string render, string directory, byte[] bytes, int rate)
    {
        string score = Path.Combine(directory, "song.mid"), events = Path.Combine(directory, "events.txt");
        System.IO.File.WriteAllBytes(score, bytes);
        var start = new ProcessStartInfo(render, "--score " + score + " --events " + events + " --output " +
                                                     Path.Combine(directory, "song.wav") + " --rate " + rate +
                                                     " --signal dc --tail 0") {
            UseShellExecute = false,
            RedirectStandardError = true,
        };
        using (Process tool = Process.Start(start)) {
            string error = tool.StandardError.ReadToEnd();
            tool.WaitForExit();
            Check(tool.ExitCode == 0, "orvik_render at " + rate + " Hz: " + error);
        }
        return System.IO.File.Exists(events) ? System.IO.File.ReadAllLines(events).ToList() : new List<string>();
    }

    static void MidiFramesMatchTheRenderTool()
    {
        string render = Environment.GetEnvironmentVariable("ORVIK_RENDER");
        Check(!string.IsNullOrEmpty(render) && System.IO.File.Exists(render), "ORVIK_RENDER names the render tool");
        if (string.IsNullOrEmpty(render) || !System.IO.File.Exists(render)) return;
        string directory = Path.Combine(Path.GetTempPath(), "orvik-midi-" + Guid.NewGuid().ToString("N"));
        Directory.CreateDirectory(directory);
        var files = new List<KeyValuePair<string, byte[]>> {
            new KeyValuePair<string, byte[]>("tempo changes, format 1", TempoChangesFile()),
            new KeyValuePair<string, byte[]>("held notes, format 0", HeldNotesFile()),
            new KeyValuePair<string, byte[]>("arranged, seed 1", ArrangedFile(1)),
            new KeyValuePair<string, byte[]>("arranged, seed 2", ArrangedFile(2)),
        };
        string sample = Environment.GetEnvironmentVariable("ORVIK_MIDI_SAMPLE");
        Check(sample != null && System.IO.File.Exists(sample), "ORVIK_MIDI_SAMPLE names the render tool's MIDI file");
        if (sample != null && System.IO.File.Exists(sample)) {
            files.Add(new KeyValuePair<string, byte[]>("the render tool's page", System.IO.File.ReadAllBytes(sample)));
        }
        foreach (int fps in new[] { 24, 25, 29, 30 }) {
            files.Add(new KeyValuePair<string, byte[]>(
                "SMPTE " + fps, Smf.File(0, Smf.Smpte(fps, 80),
                                         Smf.Track(3, new[] { 0x90, 60, 90 }, 1001, new[] { 0xE0, 0, 0x30 }, 77,
                                                   new[] { 0x80, 60, 0 }, 0, Smf.End))));
        }
        int compared = 0, events = 0;
        long largestError = 0;
        try {
            foreach (var f in files) {
                OrvikMidiFile file = OrvikMidiFile.Read(f.Value);
                foreach (int rate in new[] { 8000, 44100, 48000, 96000, 192000 }) {
                    var recorder = new MidiRecorder();
                    var schedule = new OrvikMidiSchedule(file, rate, recorder);
                    schedule.Start(0);
                    schedule.Advance(0, file.EndFrame(rate) + 1);
                    List<string> played = recorder.Lines.Take(file.EventCount).ToList();
                    List<string> rendered = RenderedEvents(render, directory, f.Value, rate);
                    Check(played.Count == rendered.Count && played.Count == file.EventCount,
                          f.Key + " at " + rate + " Hz: " + played.Count + " events played, " + rendered.Count + " rendered");
                    for (int i = 0; i < Math.Min(played.Count, rendered.Count); ++i) {
                        string[] a = played[i].Split(new[] { 'f' }, 2), b = rendered[i].Split(new[] { 'f' }, 2);
                        Check(a[1] == b[1], f.Key + " at " + rate + " Hz, event " + i + ": " + played[i] + " / " + rendered[i]);
                        largestError = Math.Max(largestError, Math.Abs(long.Parse(a[0]) - long.Parse(b[0])));
                    }
                    ++compared;
                    events += played.Count;
                }
            }
        } finally {
            Directory.Delete(directory, true);
        }
        Console.WriteLine("MIDI frames against orvik_render: " + files.Count + " files at 5 rates, " + compared +
                          " renders, " + events + " events, largest frame error " + largestError);
        Check(largestError == 0, "every event on the render's frame");
    }
}
