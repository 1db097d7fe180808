// The component's script API as a game developer writes against it: calls
// that read as what they do, settings that apply when a script sets them,
// a destroyed component that keeps nothing, the reasons behind each false
// return, and a device change under notes scheduled before it.
using System;
using System.Collections.Generic;
using System.Linq;
using System.Text.RegularExpressions;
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

static partial class OrvikTests
{
    // A script's setting applies when it is set, as an AudioSource's volume
    // does: to the running context at once (the sound of the next callback
    // shows it), with no Inspector and no re-enable.
    static void SettingsApplyWhenSet()
    {
        var callbacks = new[] { SynthBlock, SynthBlock * 12 };
        var cases = new[] {
            new { What = "release = 1", Set = (Action<OrvikSynth>)(s => s.release = 1f), Velocity = 100,
                  Native = (Action<IntPtr>)(r => OrvikNative.Orvik_setReleaseTime(r, 1f)) },
            new { What = "velocity = false", Set = (Action<OrvikSynth>)(s => s.velocity = false), Velocity = 64,
                  Native = (Action<IntPtr>)(r => OrvikNative.Orvik_setVelocityGain(r, false)) },
        };
        foreach (var c in cases) {
            SynthDriver driver = NewSynth(2);
            OrvikSynth synth = driver.Synth;
            driver.Send("OnEnable");
            OrvikContext running = synth.Context;
            c.Set(synth);
            long frame = 0;
            synth.KeyOn(69, c.Velocity);
            float[] output = RunCallbacks(driver, ref frame, callbacks, 2, 1f, n => {
                if (n == 0) synth.KeyOff(69);
            });
            float[] byHand = RenderByHand(SynthRate, SynthBlock, 2, callbacks, new Timed(0, c.Native),
                                          KeyOnAt(0, 69, c.Velocity), KeyOffAt(SynthBlock, 69));
            Check(synth.Context == running && output.SequenceEqual(byHand), c.What + ": heard from the next callback");
            driver.Send("OnDisable");
            driver.Send("OnDestroy");
        }

        SynthDriver d = NewSynth(4);
        OrvikSynth synthNow = d.Synth;
        d.Send("OnEnable");
        synthNow.voices = 8;
        Check(synthNow.Context.Voices == 8 && synthNow.voices == 8, "voices = 8: the context has " + synthNow.Context.Voices);
        synthNow.allocatorMessages = true;
        Check(synthNow.Context.MessagesEnabled, "allocatorMessages = true: on in the running context");
        synthNow.tone = false;
        float[] input = Noise(SynthBlock * 2, 3);
        float[] data = (float[])input.Clone();
        synthNow.KeyOn(69, 127);
        d.Filter(data, 2);
        Check(!data.SequenceEqual(RenderByHand(SynthRate, SynthBlock, 8, new[] { SynthBlock }, KeyOnAt(0, 69, 127))),
              "tone = false: the next callback modulates the source instead of the tone");

        // A refused value keeps the one in use, reads it back and says so
        // once; one beyond the range reads back as taken.
        UnityEngine.Debug.StandInWarnings.Clear();
        synthNow.release = 0.3f;
        synthNow.release = float.NaN;
        synthNow.release = -2f;
        Check(synthNow.release == 0.3f && synthNow.Context.Release == 0.3f, "a refused release keeps 0.3: " + synthNow.release);
        synthNow.release = 25f;
        Check(synthNow.release == OrvikContext.MaxRelease && synthNow.Context.Release == OrvikContext.MaxRelease,
              "a release beyond the longest reads back as taken: " + synthNow.release);
        synthNow.voices = 0;
        Check(synthNow.voices == 8 && synthNow.Context.Voices == 8, "voices = 0 refused: " + synthNow.voices);
        var warnings = UnityEngine.Debug.StandInWarnings;
        Check(warnings.Count == 2 && warnings.Any(w => w.Contains("\"Release\" cannot be NaN") && w.Contains("stays 0.3")) &&
                  warnings.Any(w => w.Contains("\"Voices\" cannot be 0")),
              "one warning per refused setting: " + string.Join("; ", warnings));

        // From another thread: a setting applies there; a refusal's warning
        // waits for the main thread.
        UnityEngine.Debug.StandInWarnings.Clear();
        bool refused = false;
        var worker = new System.Threading.Thread(() => {
            synthNow.velocity = false;
            refused = !synthNow.KeyOn(300, 100);
        });
        worker.Start();
        worker.Join();
        Check(!synthNow.Context.Velocity && !synthNow.velocity, "a worker thread's setting applies");
        Check(refused && warnings.Count == 0, "nothing written from the worker: " + string.Join("; ", warnings));
        d.Send("Update");
        Check(warnings.Count == 1 && warnings[0].Contains("0 .. 127"), "told at the next Update: " + string.Join("; ", warnings));
        var counter = new System.Threading.Thread(() => synthNow.voices = 6);
        counter.Start();
        counter.Join();
        Check(synthNow.voices == 6 && synthNow.Context.Voices == 8, "a worker's voice count waits for the main thread");
        d.Send("Update");
        Check(synthNow.Context.Voices == 6, "and applies at the next Update: " + synthNow.Context.Voices);
        d.Send("OnDisable");
        d.Send("OnDestroy");

        // Scenes saved with the public fields of before load into the fields
        // behind the properties, which the Inspector shows under the same labels.
        var serialized = new[] {
            new { Property = "voices", Field = "m_Voices", Old = "voices" },
            new { Property = "tone", Field = "m_Tone", Old = "generateTone" },
            new { Property = "release", Field = "m_Release", Old = "release" },
            new { Property = "velocity", Field = "m_Velocity", Old = "velocity" },
            new { Property = "initialParameters", Field = "m_InitialParameters", Old = "initialParameters" },
            new { Property = "allocatorMessages", Field = "m_AllocatorMessages", Old = "allocatorMessages" },
        };
        foreach (var s in serialized) {
            var field = typeof(OrvikSynth).GetField(s.Field, System.Reflection.BindingFlags.Instance |
                                                             System.Reflection.BindingFlags.NonPublic);
            var property = typeof(OrvikSynth).GetProperty(s.Property);
            var former = field == null ? null : (UnityEngine.Serialization.FormerlySerializedAsAttribute)Attribute.GetCustomAttribute(
                field, typeof(UnityEngine.Serialization.FormerlySerializedAsAttribute));
            Check(property != null && property.CanWrite && field != null &&
                      Attribute.IsDefined(field, typeof(SerializeField)) && former != null && former.oldName == s.Old,
                  s.Property + ": a property over the serialized " + s.Field + ", formerly \"" + s.Old + "\"");
        }
        Check(typeof(OrvikSynth).GetFields(System.Reflection.BindingFlags.Public | System.Reflection.BindingFlags.Instance |
                                          System.Reflection.BindingFlags.DeclaredOnly).Length == 0, "no public field beside the properties");
    }
}

static partial class OrvikTests
{
    // Held notes and a note scheduled before an output device change at
    // another rate, in both directions: the held ones are struck again at
    // the new context's first frame, the scheduled one starts on its
    // dspTime's frame at the new rate, however the component's own counter
    // stood. Callbacks of 1024 frames, the engine's usual buffer: longer
    // than the two rates' frame counts differ by at the change.
    static void DeviceChangeKeepsEveryEventsDspTime()
    {
        const int callback = 1024;
        const double change = 0.1, scheduled = 0.2;
        foreach (var rates in new[] { new[] { 48000, 44100 }, new[] { 44100, 48000 } }) {
            int from = rates[0], to = rates[1];
            string where = from + " Hz to " + to + " Hz: ";
            AudioSettings.StandInSampleRate = from;
            AudioSettings.StandInBufferLength = callback;
            AudioSettings.StandInDspTime = 0;
            UnityEngine.Debug.StandInWarnings.Clear();
            var driver = new SynthDriver();
            OrvikSynth synth = driver.Synth;
            driver.Send("OnEnable");
            synth.KeyOn(60, 100);
            synth.KeyOn(64, 100);
            Check(synth.KeyOnAtDspTime(scheduled, 67, 110), where + "a note scheduled at 0.2 s");
            long frame = 0;
            RunCallbacks(driver, ref frame, new[] { callback, callback, callback, callback });

            AudioSettings.StandInSampleRate = to;
            AudioSettings.StandInDspTime = change;
            AudioSettings.StandInChangeConfiguration(true);
            Check(synth.Context.SampleRate == to, where + "a context at the new rate");
            frame = (long)Math.Round(change * to);
            var callbacks = Enumerable.Repeat(callback, 6).ToArray();
            float[] output = RunCallbacks(driver, ref frame, callbacks);
            long start = (long)Math.Round(change * to), onset = (long)Math.Round(scheduled * to);
            float[] byHand = RenderByHand(to, callback, 4, callbacks, KeyOnAt(0, 60, 100), KeyOnAt(0, 64, 100),
                                          KeyOnAt(onset - start, 67, 110));
            Check(output.SequenceEqual(byHand), where + "the held notes go on, the scheduled one starts at frame " + onset);
            driver.Send("OnDisable");
            driver.Send("OnDestroy");
        }
        AudioSettings.StandInSampleRate = SynthRate;
    }

    // Once destroyed, every call returns false and keeps nothing: no write
    // waits for an enable that never comes.
    static void DestroyedComponentKeepsNothing()
    {
        foreach (bool everEnabled in new[] { true, false }) {
            SynthDriver driver = NewSynth(2);
            OrvikSynth synth = driver.Synth;
            if (everEnabled) {
                driver.Send("OnEnable");
                synth.SetParameter("volume", -3f);
                driver.Send("OnDisable");
            }
            driver.Send("OnDestroy");
            string where = everEnabled ? "destroyed after play: " : "destroyed before any enable: ";
            var calls = new[] {
                new { What = "SetParameter", Call = (Func<bool>)(() => synth.SetParameter("volume", -12f)) },
                new { What = "SetParameterUnclamped", Call = (Func<bool>)(() => synth.SetParameterUnclamped("volume", 3f)) },
                new { What = "SetParameterAtDspTime", Call = (Func<bool>)(() => synth.SetParameterAtDspTime(1.0, "volume", -6f)) },
                new { What = "KeyOn", Call = (Func<bool>)(() => synth.KeyOn(60, 100)) },
                new { What = "KeyOnAtDspTime", Call = (Func<bool>)(() => synth.KeyOnAtDspTime(1.0, 60, 100)) },
                new { What = "KeyOff", Call = (Func<bool>)(() => synth.KeyOff(60)) },
                new { What = "KeyOffAtDspTime", Call = (Func<bool>)(() => synth.KeyOffAtDspTime(1.0, 60)) },
                new { What = "ControlChange", Call = (Func<bool>)(() => synth.ControlChange(123, 0)) },
                new { What = "ControlChangeAtDspTime", Call = (Func<bool>)(() => synth.ControlChangeAtDspTime(1.0, 123, 0)) },
                new { What = "AllNotesOff", Call = (Func<bool>)(() => synth.AllNotesOff()) },
                new { What = "AllNotesOffAtDspTime", Call = (Func<bool>)(() => synth.AllNotesOffAtDspTime(1.0)) },
            };
            foreach (var c in calls) Check(!c.Call(), where + c.What + " returns false");
            synth.release = 2f;
            synth.voices = 3;
            Check(synth.release == OrvikContext.DefaultRelease && synth.voices == 2, where + "settings refused");
            Check(synth.Context == null && synth.GetParameter("volume") != -12f && synth.GetParameter("volume") != 3f,
                  where + "nothing kept: " + synth.GetParameter("volume"));
            var warnings = UnityEngine.Debug.StandInWarnings;
            Check(warnings.Count == 1 && warnings[0].Contains("destroyed"), where + "one warning: " + string.Join("; ", warnings));
        }
    }

    // The tone's input is made before the first callback for the engine's
    // buffer in its speaker mode's channels: no callback of that size
    // allocates, the first included. A longer one grows it once on the
    // audio thread, counted and told from the main thread.
    static void FirstCallbackAllocatesNothing()
    {
        var modes = new[] {
            new { Mode = AudioSpeakerMode.Mono, Channels = 1 },
            new { Mode = AudioSpeakerMode.Stereo, Channels = 2 },
            new { Mode = AudioSpeakerMode.Mode5point1, Channels = 6 },
            new { Mode = AudioSpeakerMode.Mode7point1, Channels = 8 },
        };
        foreach (var m in modes) {
            AudioSettings.StandInSpeakerMode = m.Mode;
            SynthDriver driver = NewSynth(4);
            OrvikSynth synth = driver.Synth;
            driver.Send("OnEnable");
            synth.KeyOn(60, 100);
            var data = new float[SynthBlock * m.Channels];
            long before = GC.GetAllocatedBytesForCurrentThread();
            driver.Filter(data, m.Channels);
            long first = GC.GetAllocatedBytesForCurrentThread() - before;
            Check(first == 0 && synth.TonesGrown == 0 && Peak(data) > 0f,
                  m.Mode + ": the first callback allocated " + first + " bytes, grew " + synth.TonesGrown);

            var longer = new float[3 * SynthBlock * m.Channels];
            driver.Filter(longer, m.Channels);
            before = GC.GetAllocatedBytesForCurrentThread();
            driver.Filter(longer, m.Channels);
            driver.Filter(data, m.Channels);
            long after = GC.GetAllocatedBytesForCurrentThread() - before;
            Check(synth.TonesGrown == 1 && after == 0, m.Mode + ": a longer callback grew it once (" + synth.TonesGrown +
                  "), then nothing allocated (" + after + " bytes)");
            var warnings = UnityEngine.Debug.StandInWarnings;
            Check(warnings.Count == 0, m.Mode + ": nothing written from the audio thread");
            driver.Send("Update");
            Check(warnings.Count == 1 && warnings[0].Contains("longer than the DSP buffer"),
                  m.Mode + ": told once from the main thread: " + string.Join("; ", warnings));
            driver.Send("OnDisable");
            driver.Send("OnDestroy");
        }
        AudioSettings.StandInSpeakerMode = AudioSpeakerMode.Stereo;
    }
}

static partial class OrvikTests
{
    // Every false return, and each write that is taken yet may not do what
    // it seems to, is told: one warning per cause and component, naming the
    // parameter and why; the same cause again adds none.
    static void EveryRefusalHasItsReason()
    {
        SynthDriver driver = NewSynth(4);
        OrvikSynth synth = driver.Synth;
        var warnings = UnityEngine.Debug.StandInWarnings;
        Check(!synth.KeyOn(60, 100) && warnings.Count == 1 && warnings[0].Contains("disabled"),
              "before the first enable: " + string.Join("; ", warnings));
        driver.Send("OnEnable");
        double now = AudioSettings.StandInDspTime;
        var cases = new[] {
            new { What = "pitch 128", Taken = false, Call = (Func<bool>)(() => synth.KeyOn(128, 100)), Says = new[] { "0 .. 127" } },
            new { What = "a NaN time", Taken = false, Call = (Func<bool>)(() => synth.KeyOnAtDspTime(double.NaN, 60, 100)),
                  Says = new[] { "not a finite number" } },
            new { What = "100 s ahead", Taken = false, Call = (Func<bool>)(() => synth.KeyOffAtDspTime(now + 100, 60)),
                  Says = new[] { "more than 60 s ahead" } },
            new { What = "a wrong case", Taken = false, Call = (Func<bool>)(() => synth.SetParameter("Volume", -6f)),
                  Says = new[] { "no parameter \"Volume\"", "case-sensitive: \"volume\"?", "Panic, freq, volume" } },
            new { What = "a NaN value", Taken = false, Call = (Func<bool>)(() => synth.SetParameterUnclamped("volume", float.NaN)),
                  Says = new[] { "NaN for \"volume\"", "finite" } },
            new { What = "\"freq\" with 4 voices", Taken = true, Call = (Func<bool>)(() => synth.SetParameter("freq", 440f)),
                  Says = new[] { "\"freq\" with 4 voices changes no note", "each note's pitch" } },
            new { What = "volume 0.5", Taken = true, Call = (Func<bool>)(() => synth.SetParameter("volume", 0.5f)),
                  Says = new[] { "\"volume\" takes -96 .. 0 dB: 0.5 was taken as 0 dB", "the loudest", "-6 dB" } },
        };
        foreach (var c in cases) {
            warnings.Clear();
            bool taken = c.Call();
            bool again = c.Call();
            Check(taken == c.Taken && again == c.Taken, c.What + ": " + (c.Taken ? "taken" : "refused"));
            Check(warnings.Count == 1 && c.Says.All(s => warnings[0].Contains(s)),
                  c.What + ": one warning saying " + string.Join(", ", c.Says) + ": " + string.Join("; ", warnings));
        }
        Check(synth.GetParameter("volume") == 0f, "volume 0.5 is 0 dB");

        warnings.Clear();
        int capacity = synth.Context.QueueCapacity;
        for (int i = 0; i <= capacity; ++i) synth.KeyOn(40 + i % 40, 100);
        Check(!synth.KeyOn(60, 100) && warnings.Count == 1 && warnings[0].Contains("queue is full"),
              "a full queue: " + string.Join("; ", warnings));
        driver.Send("OnDisable");
        driver.Send("OnDestroy");

        // Units from the DSP's own description, for a script to show.
        foreach (int voices in new[] { 1, 4 }) {
            using (var context = new OrvikContext(SynthRate, SynthBlock, voices)) {
                string units = string.Join(" ", context.Parameters.Select(p => p.Label + ":" + p.Unit).ToArray());
                Check(units == (voices == 1 ? "freq:Hz volume:dB" : "Panic: freq:Hz volume:dB"), voices + " voices: " + units);
            }
        }
    }
}

static partial class OrvikTests
{
    // The documentation's name for a type in a member's id.
    static string DocName(Type type)
    {
        if (type.IsByRef) return DocName(type.GetElementType()) + "@";
        if (type.IsArray) return DocName(type.GetElementType()) + "[]";
        return type.FullName.Replace('+', '.');
    }

    // Every public method of the package's scripts documents each parameter
    // and what it returns; one returning a bool says when it is false (or
    // true), so that a false return never goes unexplained.
    static void EveryPublicMethodSaysItsParametersAndReturns()
    {
        string path = Environment.GetEnvironmentVariable("ORVIK_API_XML");
        Check(path != null && System.IO.File.Exists(path), "ORVIK_API_XML names the scripts' XML documentation");
        if (path == null || !System.IO.File.Exists(path)) return;
        // The compiler's file is a flat list of members: read without an XML library.
        var docs = new Dictionary<string, string>();
        foreach (Match m in Regex.Matches(System.IO.File.ReadAllText(path), "<member name=\"([^\"]+)\">(.*?)</member>",
                                          RegexOptions.Singleline)) {
            docs[m.Groups[1].Value] = m.Groups[2].Value;
        }
        Check(docs.ContainsKey("M:Orvik.OrvikSynth.KeyOn(System.Int32,System.Int32)"), "members found by their ids");
        var flags = System.Reflection.BindingFlags.Public | System.Reflection.BindingFlags.NonPublic |
                    System.Reflection.BindingFlags.Instance | System.Reflection.BindingFlags.Static |
                    System.Reflection.BindingFlags.DeclaredOnly;
        foreach (Type type in typeof(OrvikSynth).Assembly.GetTypes().Where(t => t.Namespace == "Orvik" && t.IsVisible)) {
            var members = type.GetMethods(flags).Where(m => !m.IsSpecialName && (m.IsPublic || m.IsFamily))
                              .Cast<System.Reflection.MethodBase>()
                              .Concat(type.GetConstructors(flags).Where(c => c.IsPublic));
            foreach (System.Reflection.MethodBase method in members) {
                var parameters = method.GetParameters();
                string id = "M:" + DocName(type) + "." + (method.IsConstructor ? "#ctor" : method.Name) +
                            (parameters.Length > 0 ? "(" + string.Join(",", parameters.Select(p => DocName(p.ParameterType)).ToArray()) + ")" : "");
                string doc;
                if (!docs.TryGetValue(id, out doc)) {
                    Check(false, id + " has no documentation");
                    continue;
                }
                foreach (var p in parameters) {
                    Check(doc.Contains("<param name=\"" + p.Name + "\">"), id + " documents " + p.Name);
                }
                var info = method as System.Reflection.MethodInfo;
                if (info == null || info.ReturnType == typeof(void)) continue;
                Match returns = Regex.Match(doc, "<returns>(.*?)</returns>", RegexOptions.Singleline);
                Check(returns.Success, id + " says what it returns");
                if (returns.Success && info.ReturnType == typeof(bool)) {
                    string said = returns.Groups[1].Value;
                    Check(said.IndexOf("false", StringComparison.OrdinalIgnoreCase) >= 0 ||
                              said.IndexOf("true", StringComparison.OrdinalIgnoreCase) >= 0,
                          id + " says when it returns false: " + said);
                }
            }
        }
    }
}
