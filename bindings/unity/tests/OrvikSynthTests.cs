// The component as the engine drives it (through the stand-in): state kept
// across re-creations, Inspector edits, scheduling on dspTime, surround
// channels, the full queue, the allocator's messages, a missing library.
using System;
using System.IO;
using System.Linq;
using System.Reflection;
using System.Runtime.InteropServices;
using System.Text;
using Orvik;
using UnityEngine;

static partial class OrvikTests
{
    const int SynthRate = 48000, SynthBlock = 256;

    static SynthDriver NewSynth(int voices)
    {
        AudioSettings.StandInSampleRate = SynthRate;
        AudioSettings.StandInBufferLength = SynthBlock;
        UnityEngine.Debug.StandInWarnings.Clear();
        var driver = new SynthDriver();
        driver.Synth.voices = voices;
        return driver;
    }

    // Callbacks of the given lengths from dsp frame `frame` on, the stand-in's
    // dspTime set to each one's first frame; the output, interleaved.
    // `after(n)` runs after the n-th callback.
    static float[] RunCallbacks(SynthDriver driver, ref long frame, int[] callbacks, int channels = 2,
                                float input = 0f, Action<int> after = null)
    {
        var output = new float[callbacks.Sum() * channels];
        int at = 0;
        for (int n = 0; n < callbacks.Length; ++n) {
            int length = callbacks[n];
            AudioSettings.StandInDspTime = (double)frame / AudioSettings.StandInSampleRate;
            float[] data = Filled(length * channels, input);
            driver.Filter(data, channels);
            Array.Copy(data, 0, output, at, data.Length);
            at += data.Length;
            frame += length;
            if (after != null) after(n);
        }
        return output;
    }

    static void SynthKeepsStateAcrossRecreation()
    {
        SynthDriver driver = NewSynth(3);
        OrvikSynth synth = driver.Synth;
        synth.initialParameters = new[] { new OrvikSynth.ParameterValue { name = "volume", value = -6f } };
        driver.Send("OnEnable");
        long frame = 2 * SynthRate;
        Check(synth.SetParameter("volume", -12f), "a script's write over the Inspector's");
        synth.KeyOn(69, 127);
        synth.KeyOn(72, 100);
        synth.KeyOff(72);
        RunCallbacks(driver, ref frame, new[] { SynthBlock });
        // Scheduled 300 frames after the next callback starts: it falls after
        // the first re-creation.
        Check(synth.KeyOnAtDspTime((double)(frame + 300) / SynthRate, 76, 90), "a key-on scheduled ahead");

        var steps = new[] {
            new { What = "a new output device", Voices = 3, Make = (Action)(() => AudioSettings.StandInChangeConfiguration(true)) },
            new { What = "another voice count", Voices = 5, Make = (Action)(() => {
                synth.voices = 5;
                driver.Send("OnValidate");
            }) },
            new { What = "disable and enable", Voices = 5, Make = (Action)(() => {
                driver.Send("OnDisable");
                driver.Send("OnEnable");
            }) },
        };
        var callbacks = new[] { SynthBlock, SynthBlock, SynthBlock };
        bool first = true;
        foreach (var step in steps) {
            OrvikContext before = synth.Context;
            step.Make();
            string where = step.What + ": ";
            Check(before.IsDisposed && synth.Context != null && synth.Context.Voices == step.Voices,
                  where + "a new context with " + step.Voices + " voices");
            Check(synth.GetParameter("volume") == -12f, where + "the volume kept: " + synth.GetParameter("volume"));
            float[] output = RunCallbacks(driver, ref frame, callbacks);
            // The released note stays released; the held one and the one
            // scheduled (held by now, after the first step) are struck again.
            float[] byHand = first
                ? RenderByHand(SynthRate, SynthBlock, step.Voices, callbacks, VolumeAt(0, -12f), KeyOnAt(0, 69, 127),
                               KeyOnAt(300, 76, 90))
                : RenderByHand(SynthRate, SynthBlock, step.Voices, callbacks, VolumeAt(0, -12f), KeyOnAt(0, 69, 127),
                               KeyOnAt(0, 76, 90));
            Check(output.SequenceEqual(byHand), where + "the notes held go on, the scheduled one at its frame");
            first = false;
        }

        // An Inspector edit applies; a later re-creation keeps a script's
        // later write rather than the Inspector's value.
        driver.Inspect("m_InitialParameters", new[] { new OrvikSynth.ParameterValue { name = "volume", value = -3f } });
        Check(synth.GetParameter("volume") == -3f, "the edited value: " + synth.GetParameter("volume"));
        synth.SetParameter("volume", -20f);
        driver.Inspect("m_Voices", 2);
        Check(synth.Context.Voices == 2 && synth.GetParameter("volume") == -20f,
              "the script's value through a re-creation: " + synth.GetParameter("volume"));
        Check(UnityEngine.Debug.StandInWarnings.Count == 0, "no warning: " + string.Join("; ", UnityEngine.Debug.StandInWarnings));
        driver.Send("OnDisable");
        driver.Send("OnDestroy");
    }

    // fd 1 into a file while `body` runs: the library writes its lines with
    // C's stdout, past the managed Console.
    [DllImport("libc", EntryPoint = "open")] static extern int COpen(string path, int flags, int mode);
    [DllImport("libc", EntryPoint = "dup")] static extern int CDup(int fd);
    [DllImport("libc", EntryPoint = "dup2")] static extern int CDup2(int from, int to);
    [DllImport("libc", EntryPoint = "close")] static extern int CClose(int fd);

    static string NativeOutputOf(Action body)
    {
        string path = Path.GetTempFileName();
        Console.Out.Flush();
        int saved = CDup(1);
        int file = COpen(path, 1 | 64 | 512, 420);  // O_WRONLY | O_CREAT | O_TRUNC, 0644
        CDup2(file, 1);
        CClose(file);
        try {
            body();
        } finally {
            CDup2(saved, 1);
            CClose(saved);
        }
        string text = File.ReadAllText(path);
        File.Delete(path);
        return text;
    }

    static void SynthInspectorEditsAndMessages()
    {
        SynthDriver driver = NewSynth(1);
        OrvikSynth synth = driver.Synth;
        synth.initialParameters = new[] { new OrvikSynth.ParameterValue { name = "volume", value = -6f } };
        driver.Send("OnEnable");
        long frame = 0;
        // One voice: a second key-on steals, an unmatched key-off is reported.
        Action stealAndMiss = () => {
            synth.KeyOn(60, 100);
            synth.KeyOn(62, 100);
            synth.KeyOff(99);
            RunCallbacks(driver, ref frame, new[] { SynthBlock });
        };
        using (var context = new OrvikContext(SynthRate, 64, 1)) {
            string alone = NativeOutputOf(() => {
                context.KeyOn(60, 100);
                context.KeyOn(62, 100);
                context.Process(new float[128], 2);
            });
            Check(alone == "", "a context's messages are off from the start: \"" + alone + "\"");
        }
        string quiet = NativeOutputOf(stealAndMiss);
        Check(quiet == "", "no allocator lines by default: \"" + quiet + "\"");
        synth.allocatorMessages = true;
        string told = NativeOutputOf(stealAndMiss);
        Check(told.Contains("Steal") && told.Contains("Playing pitch = 99 not found"),
              "the lines once turned on: \"" + told + "\"");

        var edited = new[] {
            new OrvikSynth.ParameterValue { name = "volume", value = -9f },
            new OrvikSynth.ParameterValue { name = "loudness", value = 1f },
        };
        driver.Inspect("m_InitialParameters", edited.Clone());
        Check(synth.GetParameter("volume") == -9f, "an edited value applies");
        Check(UnityEngine.Debug.StandInWarnings.Count == 1 && UnityEngine.Debug.StandInWarnings[0].Contains("loudness"),
              "one warning for the unknown name");
        driver.Send("OnValidate");
        Check(UnityEngine.Debug.StandInWarnings.Count == 1, "not repeated while unchanged");
        edited[0].value = float.NaN;
        driver.Inspect("m_InitialParameters", edited.Clone());
        Check(synth.GetParameter("volume") == -9f && UnityEngine.Debug.StandInWarnings.Count == 2,
              "NaN refused, with a warning");
        driver.Send("OnDisable");
        driver.Send("OnDestroy");
    }

    static void SynthSchedulesOnDspTime()
    {
        foreach (int[] callbacks in new[] { new[] { 256, 256, 256 }, new[] { 1024, 512 } }) {
            int first = callbacks[0];
            foreach (int k in new[] { 0, 1, 100, first - 1, first + 5 }) {
                SynthDriver driver = NewSynth(4);
                OrvikSynth synth = driver.Synth;
                driver.Send("OnEnable");
                long start = 3 * SynthRate + 17;
                Func<long, double> dsp = f => (double)(start + f) / SynthRate;
                synth.KeyOnAtDspTime(dsp(k), 69, 127);
                synth.SetParameterAtDspTime(dsp(k + 40), "volume", -6f);
                synth.KeyOffAtDspTime(dsp(k + 90), 69);
                synth.KeyOnAtDspTime(dsp(k + 91), 72, 100);
                synth.AllNotesOffAtDspTime(dsp(k + 200), true);
                // Past, within the stale limit: at the first frame.
                synth.KeyOnAtDspTime(dsp(-100), 60, 80);
                long frame = start;
                float[] output = RunCallbacks(driver, ref frame, callbacks);
                // At one frame, in the order posted.
                float[] byHand = RenderByHand(SynthRate, SynthBlock, 4, callbacks, KeyOnAt(k, 69, 127),
                                              VolumeAt(k + 40, -6f),
                                              new Timed(k + 90, c => OrvikNative.Orvik_keyOff(c, 0, 69, 0)),
                                              KeyOnAt(k + 91, 72, 100),
                                              new Timed(k + 200, c => OrvikNative.Orvik_allNotesOff(c, true)),
                                              KeyOnAt(0, 60, 80));
                Check(output.SequenceEqual(byHand),
                      "callbacks " + string.Join("+", callbacks) + ", events from frame " + k + " on, at their frames");
                Check(!synth.KeyOnAtDspTime(double.NaN, 60, 100) && !synth.KeyOffAtDspTime(double.PositiveInfinity, 60),
                      "no event at a time that is not finite");
                driver.Send("OnDisable");
                driver.Send("OnDestroy");
            }
        }
    }

    // As an effect the channels past the DSP's two keep the AudioSource's
    // sound; with "Tone" they are silent.
    static void SynthSurroundChannels()
    {
        const int channels = 6, frames = 700;
        foreach (bool tone in new[] { false, true }) {
            SynthDriver driver = NewSynth(2);
            driver.Synth.tone = tone;
            driver.Send("OnEnable");
            driver.Synth.KeyOn(69, 127);
            AudioSettings.StandInDspTime = 0;
            float[] input = Noise(frames * channels, 6);
            float[] data = (float[])input.Clone();
            driver.Filter(data, channels);

            float[] stereo = tone ? Filled(frames * 2, 1f) : Channels(input, channels, 0, 2);
            IntPtr raw = NativeLikeTheWrapper(SynthRate, SynthBlock, 2);
            OrvikNative.Orvik_keyOn(raw, 0, 69, 127);
            var part = new float[SynthBlock * 2];
            for (int done = 0; done < frames; done += SynthBlock) {
                int count = Math.Min(SynthBlock, frames - done);
                Array.Copy(stereo, done * 2, part, 0, count * 2);
                OrvikNative.Orvik_process(raw, part, part, count, 2);
                Array.Copy(part, 0, stereo, done * 2, count * 2);
            }
            OrvikNative.Orvik_delete(raw);

            string where = tone ? "with Tone: " : "as an effect: ";
            Check(Channels(data, channels, 0, 2).SequenceEqual(stereo), where + "the first two channels processed");
            float[] others = Channels(data, channels, 2, channels - 2);
            Check(tone ? others.All(s => s == 0f) : others.SequenceEqual(Channels(input, channels, 2, channels - 2)),
                  where + (tone ? "the others silent" : "the others unchanged"));
            driver.Send("OnDisable");
            driver.Send("OnDestroy");
        }
    }

    static void SynthQueueFullWarnsOnce()
    {
        SynthDriver driver = NewSynth(4);
        OrvikSynth synth = driver.Synth;
        driver.Send("OnEnable");
        int capacity = synth.Context.QueueCapacity, accepted = 0;
        for (int i = 0; i < capacity + 10; ++i) accepted += synth.KeyOn(40 + i % 40, 100) ? 1 : 0;
        Check(accepted == capacity && synth.RefusedEvents == 10, accepted + " taken, " + synth.RefusedEvents + " refused");
        Check(UnityEngine.Debug.StandInWarnings.Count == 1 && UnityEngine.Debug.StandInWarnings[0].Contains("full"),
              "one warning: " + string.Join("; ", UnityEngine.Debug.StandInWarnings));
        Check(synth.SetParameter("volume", -6f), "parameter writes still go in");
        AudioSettings.StandInChangeConfiguration(false);
        Check(synth.RefusedEvents == 10, "the count kept over a re-creation");
        driver.Send("OnDisable");
        driver.Send("OnDestroy");
    }

    // Run with no library to be found: one error naming the library and the
    // platform, then every callback leaves the audio as it came.
    static void SynthComponentWithoutLibrary()
    {
        bool missing = false;
        try {
            OrvikNative.Orvik_getParamCount(IntPtr.Zero);
        } catch (DllNotFoundException) {
            missing = true;
        }
        Check(missing, "this test needs a process that cannot load " + OrvikNative.Library);
        if (!missing) return;

        for (int n = 0; n < 2; ++n) {
            SynthDriver driver = NewSynth(4);
            driver.Send("OnEnable");
            Check(driver.Synth.Context == null && !driver.Synth.KeyOn(60, 100) && !driver.Synth.SetParameter("volume", 0f),
                  "no context, no events");
            foreach (bool tone in new[] { true, false }) {
                driver.Synth.tone = tone;
                foreach (int channels in new[] { 2, 6 }) {
                    float[] input = Noise(512 * channels, channels);
                    float[] data = (float[])input.Clone();
                    driver.Filter(data, channels);
                    Check(data.SequenceEqual(input), channels + " channels, tone " + tone + ": passed through");
                }
            }
            driver.Send("OnValidate");
            driver.Send("OnDisable");
            driver.Send("OnDestroy");
        }
        var errors = UnityEngine.Debug.StandInErrors;
        Check(errors.Count == 1 && errors[0].Contains(OrvikNative.Library) && errors[0].Contains("LinuxEditor"),
              "one error naming the library and the platform: " + string.Join("; ", errors));

        // The mixer's calls refuse, rather than throw, and say why once.
        UnityEngine.Debug.StandInWarnings.Clear();
        Check(!OrvikMixerSynth.KeyOn(0, 60, 100) && !OrvikMixerSynth.AllNotesOffAtDspTime(0, 1.0),
              "no mixer library: its calls refused");
        var warnings = UnityEngine.Debug.StandInWarnings;
        Check(warnings.Count == 1 && warnings[0].Contains(OrvikMixerNative.Library),
              "one warning naming the mixer library: " + string.Join("; ", warnings));
    }

    // The package's sample, driven frame by frame: it makes its own source
    // and synth, its phrase starts at the dspTime it scheduled, to the frame,
    // and a key plays a note.
    static void SamplePlaysOnTime()
    {
        AudioSettings.StandInSampleRate = SynthRate;
        AudioSettings.StandInBufferLength = SynthBlock;
        AudioSettings.StandInDspTime = 1.0;
        var gameObject = new GameObject("sample");
        OrvikSamplePlayer player = gameObject.AddComponent<OrvikSamplePlayer>();
        AudioSource source = gameObject.GetComponent<AudioSource>();
        Check(source != null && source.isPlaying && gameObject.GetComponent<OrvikSynth>() != null,
              "a playing source and a synth of its own");
        var driver = new SynthDriver(gameObject.GetComponent<OrvikSynth>());
        MethodInfo update = typeof(OrvikSamplePlayer).GetMethod("Update", BindingFlags.Instance | BindingFlags.NonPublic);
        long frame = SynthRate;
        var output = new float[0];
        for (int n = 0; n < 100; ++n) {  // 100 callbacks of 512 frames, a game frame each
            update.Invoke(player, null);
            output = output.Concat(RunCallbacks(driver, ref frame, new[] { 512 })).ToArray();
        }
        // The first step: 0.1 s after the player started.
        int onset = (int)(player.scheduleAheadSeconds * SynthRate);
        Check(output[2 * onset] != 0f && output.Take(2 * onset).All(s => s == 0f),
              "the first note from frame " + onset + " exactly");
        long notes = driver.Synth.Context.AppliedEvents;
        Check(notes >= 6, "the phrase goes on: " + notes + " events");

        Input.StandInKeysDown.Add(KeyCode.A);
        update.Invoke(player, null);
        Input.StandInKeysDown.Clear();
        Check(driver.Synth.Context.PendingEvents >= 1, "a key played");
        UnityEngine.Object.DestroyImmediate(gameObject);
        Check(driver.Synth.Context == null, "the synth gone with its GameObject");
    }
}
