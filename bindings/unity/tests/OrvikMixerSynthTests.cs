// OrvikMixerSynth against the real libAudioPluginOrvik: the test plays the
// engine's part just far enough to make an "Orvik Synth" through the
// library's definitions, so that notes have an effect to reach.
using System;
using System.Collections.Generic;
using System.IO;
using System.Linq;
using System.Reflection;
using System.Runtime.InteropServices;
using System.Text.RegularExpressions;
using Orvik;
using UnityEngine;

static partial class OrvikTests
{
    [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
    delegate int StateCallback(IntPtr state);

    [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
    delegate int ProcessCallback(IntPtr state, float[] input, [In, Out] float[] output, uint length, int inChannels,
                                 int outChannels);

    [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
    delegate int SetFloatCallback(IntPtr state, int index, float value);

    // One "Orvik Synth" made as the engine makes it, through an 80-byte
    // state, on a 64-bit host (the layout's offsets for 8-byte pointers).
    sealed class MixerSynthEffect : IDisposable
    {
        const int StateSize = 80, CurrDspTick = 8, DspBufferSize = 64, HostApiVersion = 68;
        const int Create = 64, Release = 72, Process = 88, SetFloat = 112;
        public readonly IntPtr State = Marshal.AllocHGlobal(StateSize);
        readonly IntPtr definition;

        public MixerSynthEffect(int blockSize)
        {
            Check(IntPtr.Size == 8, "the Mono tests run on a 64-bit host");
            IntPtr array;
            int count = OrvikMixerNative.UnityGetAudioEffectDefinitions(out array);
            for (int i = 0; i < count; ++i) {
                IntPtr candidate = Marshal.ReadIntPtr(array, i * IntPtr.Size);
                if (Marshal.PtrToStringAnsi(candidate + 32) == "Orvik Synth") definition = candidate;
            }
            Check(definition != IntPtr.Zero, "the library defines \"Orvik Synth\"");
            Marshal.Copy(new byte[StateSize], 0, State, StateSize);
            Marshal.WriteInt32(State, 0, StateSize);
            Marshal.WriteInt32(State, 4, 48000);
            Marshal.WriteInt32(State, DspBufferSize, blockSize);
            Marshal.WriteInt32(State, HostApiVersion, 0x010402);
            Check(Callback<StateCallback>(Create)(State) == 0, "create");
        }

        T Callback<T>(int offset) where T : class
        {
            return Marshal.GetDelegateForFunctionPointer(Marshal.ReadIntPtr(definition, offset), typeof(T)) as T;
        }

        public void SetParameter(int index, float value)
        {
            Check(Callback<SetFloatCallback>(SetFloat)(State, index, value) == 0, "setfloatparameter");
        }

        // Stereo frames from the engine's sample `tick` on.
        public float[] Render(long tick, int frames)
        {
            Marshal.WriteInt64(State, CurrDspTick, tick);
            var output = new float[frames * 2];
            Check(Callback<ProcessCallback>(Process)(State, new float[frames * 2], output, (uint)frames, 2, 2) == 0,
                  "process");
            return output;
        }

        public void Dispose()
        {
            Callback<StateCallback>(Release)(State);
            Marshal.FreeHGlobal(State);
        }
    }

    // Every declaration resolves to an export of the same name and every
    // export is declared; each is called once, on an instance nobody holds.
    static void MixerBindingDeclaresEveryExport()
    {
        string map = Environment.GetEnvironmentVariable("ORVIK_MIXER_EXPORT_MAP");
        Check(map != null && File.Exists(map), "ORVIK_MIXER_EXPORT_MAP names the mixer's export list");
        if (map == null || !File.Exists(map)) return;
        var exported = new SortedSet<string>(
            Regex.Matches(File.ReadAllText(map), @"^\s+([A-Za-z_][A-Za-z0-9_]*);", RegexOptions.Multiline)
                .Cast<Match>().Select(m => m.Groups[1].Value));
        var declared = new SortedSet<string>();
        foreach (MethodInfo method in typeof(OrvikMixerNative).GetMethods(BindingFlags.Public | BindingFlags.Static)) {
            var import = (DllImportAttribute)Attribute.GetCustomAttribute(method, typeof(DllImportAttribute));
            if (import == null) continue;
            Check(import.Value == OrvikMixerNative.Library, method.Name + " imports from " + import.Value);
            declared.Add(import.EntryPoint ?? method.Name);
        }
        Check(declared.SetEquals(exported),
              "declared [" + string.Join(" ", declared) + "] exported [" + string.Join(" ", exported) + "]");
        Check(!OrvikMixerNative.Orvik_mixerKeyOn(-1, 0, 60, 100), "key-on for instance -1");
        Check(!OrvikMixerNative.Orvik_mixerKeyOff(-1, 0, 60), "key-off for instance -1");
        Check(!OrvikMixerNative.Orvik_mixerCtrlChange(-1, 0, 123, 0), "controller for instance -1");
        Check(!OrvikMixerNative.Orvik_mixerAllNotesOff(-1, 0, true), "all-notes-off for instance -1");
        IntPtr definitions;
        Check(OrvikMixerNative.UnityGetAudioEffectDefinitions(out definitions) == 2 && definitions != IntPtr.Zero,
              "two effect definitions");
    }

    static void MixerTicksFromDspTime()
    {
        var cases = new[] {
            new { Time = 0.0, Rate = 48000, Taken = true, Ticks = 0UL },
            new { Time = 1.0, Rate = 48000, Taken = true, Ticks = 48000UL },
            new { Time = 0.5, Rate = 44100, Taken = true, Ticks = 22050UL },
            new { Time = 1.0 / 48000 * 0.4, Rate = 48000, Taken = true, Ticks = 0UL },
            new { Time = 1.0 / 48000 * 0.6, Rate = 48000, Taken = true, Ticks = 1UL },
            new { Time = 86400.0 * 365, Rate = 192000, Taken = true, Ticks = 6054912000000UL },
            new { Time = -3.0, Rate = 48000, Taken = true, Ticks = 0UL },
            new { Time = 1e300, Rate = 48000, Taken = true, Ticks = OrvikMixerSynth.MaxTick },
            new { Time = double.NaN, Rate = 48000, Taken = false, Ticks = 0UL },
            new { Time = double.PositiveInfinity, Rate = 48000, Taken = false, Ticks = 0UL },
            new { Time = double.NegativeInfinity, Rate = 48000, Taken = false, Ticks = 0UL },
            new { Time = 1.0, Rate = 0, Taken = false, Ticks = 0UL },
        };
        foreach (var c in cases) {
            ulong ticks;
            bool taken = OrvikMixerSynth.TryTicks(c.Time, c.Rate, out ticks);
            Check(taken == c.Taken && ticks == c.Ticks,
                  c.Time.ToString("R") + " s at " + c.Rate + " Hz: " + taken + " " + ticks);
        }
    }

    static void MixerRefusals()
    {
        AudioSettings.StandInSampleRate = 48000;
        OrvikMixerSynth.UseOutputSampleRate();
        Check(OrvikMixerSynth.KeyOn(0, 60, 100), "no effect holds instance 0 yet: queued for the first that does");
        using (var effect = new MixerSynthEffect(256)) {
            var refused = new[] {
                new { What = "pitch 128", Taken = OrvikMixerSynth.KeyOn(0, 128, 100) },
                new { What = "pitch -1", Taken = OrvikMixerSynth.KeyOnAtDspTime(0, 1.0, -1, 100) },
                new { What = "velocity 128", Taken = OrvikMixerSynth.KeyOn(0, 60, 128) },
                new { What = "key-off pitch 200", Taken = OrvikMixerSynth.KeyOff(0, 200) },
                new { What = "controller 128", Taken = OrvikMixerSynth.ControlChange(0, 128, 0) },
                new { What = "controller value 300", Taken = OrvikMixerSynth.ControlChangeAtDspTime(0, 0.5, 7, 300) },
                new { What = "a NaN time", Taken = OrvikMixerSynth.KeyOnAtDspTime(0, double.NaN, 60, 100) },
                new { What = "an infinite time", Taken = OrvikMixerSynth.AllNotesOffAtDspTime(0, double.PositiveInfinity, true) },
                new { What = "instance 64", Taken = OrvikMixerSynth.KeyOn(64, 60, 100) },
            };
            foreach (var r in refused) Check(!r.Taken, r.What + " is refused");
            var accepted = new[] {
                new { What = "key-on now", Taken = OrvikMixerSynth.KeyOn(0, 60, 100) },
                new { What = "velocity 0, a key-off", Taken = OrvikMixerSynth.KeyOnAtDspTime(0, 2.0, 60, 0) },
                new { What = "key-off", Taken = OrvikMixerSynth.KeyOffAtDspTime(0, 2.0, 61) },
                new { What = "controller", Taken = OrvikMixerSynth.ControlChange(0, 123, 0) },
                new { What = "all notes off", Taken = OrvikMixerSynth.AllNotesOffAtDspTime(0, -1.0, false) },
            };
            foreach (var a in accepted) Check(a.Taken, a.What + " is accepted");
        }
        Check(OrvikMixerSynth.KeyOn(0, 60, 100), "a released effect's number queues for the next");
    }

    // A note at dspTime 1 s is sample 48000: in the block from 47900 it
    // starts at frame 100, and not a sample earlier.
    static void MixerNotesReachTheEffectAtTheirSample()
    {
        AudioSettings.StandInSampleRate = 48000;
        OrvikMixerSynth.UseOutputSampleRate();
        using (var effect = new MixerSynthEffect(1024)) {
            effect.SetParameter(0, 12f);  // Instance, taken at the next block
            effect.Render(0, 64);
            Check(OrvikMixerSynth.KeyOnAtDspTime(12, 1.0, 69, 127), "a key-on at 1 s");
            float[] output = effect.Render(47900, 256);
            int first = Array.FindIndex(output, s => s != 0f) / 2;
            Check(first >= 100 && first < 104, "the note starts at frame 100 (first sample not 0 at " + first + ")");
        }
    }

    // Notes for an "Instance" no effect holds yet are taken and wait: a
    // script sets the number and plays a chord in the same frame, and the
    // chord sounds from the effect's first frame, a note already due
    // included; one scheduled later starts on its sample, no earlier.
    static void MixerNotesWaitForTheirEffect()
    {
        AudioSettings.StandInSampleRate = 48000;
        OrvikMixerSynth.UseOutputSampleRate();
        Func<int, bool, float[]> chord = (instance, third) => {
            bool taken = OrvikMixerSynth.KeyOn(instance, 60, 100) && OrvikMixerSynth.KeyOnAtDspTime(instance, 0.0, 64, 100) &&
                         (!third || OrvikMixerSynth.KeyOnAtDspTime(instance, 200.0 / 48000, 67, 100));
            Check(taken, "notes for number " + instance + ", which no effect holds yet, are taken");
            using (var effect = new MixerSynthEffect(512)) {
                effect.SetParameter(0, instance);
                return effect.Render(0, 512);
            }
        };
        float[] withThird = chord(21, true), withoutThird = chord(22, false);
        int differs = Enumerable.Range(0, 512).First(f => withThird[2 * f] != withoutThird[2 * f] || f == 511);
        Check(withThird[0] != 0f, "the chord sounds from the effect's first frame");
        Check(differs == 200, "the note scheduled at sample 200 starts there: the outputs part at frame " + differs);
    }

    // Each refusal of the mixer's calls is told once, with its cause, from
    // the main thread.
    static void MixerRefusalsTellTheirCause()
    {
        AudioSettings.StandInSampleRate = 48000;
        OrvikMixerSynth.UseOutputSampleRate();
        var warnings = UnityEngine.Debug.StandInWarnings;
        var cases = new[] {
            new { What = "instance 64", Call = (Func<bool>)(() => OrvikMixerSynth.KeyOn(64, 60, 100)),
                  Says = new[] { "no \"Instance\" 64", "0 .. 63" } },
            new { What = "pitch 128", Call = (Func<bool>)(() => OrvikMixerSynth.KeyOffAtDspTime(3, 1.0, 128)),
                  Says = new[] { "0 .. 127" } },
            new { What = "a NaN time", Call = (Func<bool>)(() => OrvikMixerSynth.ControlChangeAtDspTime(3, double.NaN, 123, 0)),
                  Says = new[] { "not a finite number" } },
        };
        foreach (var c in cases) {
            warnings.Clear();
            Check(!c.Call() && !c.Call(), c.What + " refused");
            Check(warnings.Count == 1 && c.Says.All(s => warnings[0].Contains(s)),
                  c.What + ": one warning saying " + string.Join(", ", c.Says) + ": " + string.Join("; ", warnings));
        }

        // A number's queue fills while no effect plays it; an all-notes-off
        // still gets through.
        warnings.Clear();
        int taken = 0;
        for (int i = 0; i < 1100; ++i) taken += OrvikMixerSynth.KeyOn(30, 40 + i % 40, 100) ? 1 : 0;
        Check(taken == 1024, taken + " of 1100 taken by a queue of 1024");
        Check(OrvikMixerSynth.AllNotesOff(30, true), "an all-notes-off gets through a full queue");
        Check(warnings.Count == 1 && warnings[0].Contains("queue is full"), "one warning: " + string.Join("; ", warnings));

        // Once a block has been played, an event past the horizon is refused.
        using (var effect = new MixerSynthEffect(256)) {
            effect.SetParameter(0, 31f);
            effect.Render(0, 256);
            warnings.Clear();
            AudioSettings.StandInDspTime = 0;
            Check(!OrvikMixerSynth.KeyOnAtDspTime(31, 100.0, 60, 100), "100 s ahead refused");
            Check(warnings.Count == 1 && warnings[0].Contains("more than 60 s ahead"), "told: " + string.Join("; ", warnings));
        }
    }
}
