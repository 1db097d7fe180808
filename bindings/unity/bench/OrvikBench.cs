// What the component costs per frame beside the native call it wraps, in
// effect and tone mode, for a few voice and channel counts. Both sides run
// on the same buffers, refilled before every call outside the timed part,
// so that the signal never decays and only the call itself is timed.
//
//   mono OrvikBench.exe [CALLBACKS]
//
// The engine is the tests' stand-in; the library is found on
// LD_LIBRARY_PATH.
using System;
using System.Diagnostics;
using System.Globalization;
using System.Reflection;
using Orvik;
using UnityEngine;

static class OrvikBench
{
    const int Rate = 48000, Frames = 1024;
    static readonly int[] VoiceCounts = { 1, 16, 64 };
    static readonly int[] ChannelCounts = { 2, 6 };

    static int Main(string[] args)
    {
        int callbacks = args.Length > 0 ? int.Parse(args[0], CultureInfo.InvariantCulture) : 2000;
        AudioSettings.StandInSampleRate = Rate;
        AudioSettings.StandInBufferLength = Frames;
        Console.WriteLine("mode    voices channels   native ns/frame   component ns/frame   ratio  target");
        foreach (bool tone in new[] { false, true }) {
            foreach (int voices in VoiceCounts) {
                foreach (int channels in ChannelCounts) {
                    double native = double.MaxValue, component = double.MaxValue;
                    // Alternating rounds, the best of each: a busy spell on a
                    // shared machine falls on both alike and is then left out.
                    for (int round = 0; round < 5; ++round) {
                        native = Math.Min(native, Native(tone, voices, channels, callbacks));
                        component = Math.Min(component, Component(tone, voices, channels, callbacks));
                    }
                    double ratio = component / native, target = Target(voices);
                    string verdict = double.IsNaN(target) ? "" :
                        string.Format(CultureInfo.InvariantCulture, "{0:F2} {1}", target, ratio <= target ? "met" : "MISSED");
                    Console.WriteLine(string.Format(CultureInfo.InvariantCulture,
                        "{0,-7} {1,6} {2,8} {3,17:F3} {4,20:F3} {5,7:F3}  {6}", tone ? "tone" : "effect", voices,
                        channels, native, component, ratio, verdict));
                }
            }
        }
        return 0;
    }

    // The most the component may cost beside the native call: its own work
    // is per callback, so it must vanish against a few voices' DSP.
    static double Target(int voices)
    {
        return voices == 1 ? 1.15 : voices == 16 ? 1.05 : double.NaN;
    }

    // A source the effect mode's buffer is refilled from: a plain sweep that
    // never reaches a denormal.
    static float[] Source(int channels)
    {
        var source = new float[Frames * channels];
        for (int i = 0; i < source.Length; ++i) source[i] = 0.25f + 0.5f * (i % 97) / 97f;
        return source;
    }

    // The native call as a host would make it: in place for an effect, from
    // a constant input of ones for a tone.
    static double Native(bool tone, int voices, int channels, int callbacks)
    {
        IntPtr context = OrvikNative.Orvik_contextNew(Frames, voices);
        OrvikNative.Orvik_setMessagesEnabled(context, false);
        OrvikNative.Orvik_contextInit(context, Rate);
        for (int v = 0; v < voices; ++v) OrvikNative.Orvik_keyOn(context, 0, 40 + v, 100);
        float[] source = Source(channels);
        var data = new float[source.Length];
        var ones = new float[source.Length];
        for (int i = 0; i < ones.Length; ++i) ones[i] = 1f;
        long ticks = 0;
        unsafe {
            fixed (float* d = data, o = ones) {
                IntPtr output = (IntPtr)d;
                IntPtr input = tone ? (IntPtr)o : output;
                for (int n = -callbacks / 10; n < callbacks; ++n) {
                    Array.Copy(source, data, source.Length);
                    long start = Stopwatch.GetTimestamp();
                    OrvikNative.Orvik_process(context, input, output, Frames, channels);
                    if (n >= 0) ticks += Stopwatch.GetTimestamp() - start;
                }
            }
        }
        OrvikNative.Orvik_delete(context);
        return NsPerFrame(ticks, callbacks);
    }

    // The component driven as the engine drives it, dspTime moving by one
    // callback each time.
    static double Component(bool tone, int voices, int channels, int callbacks)
    {
        var synth = new OrvikSynth();
        synth.voices = voices;
        synth.generateTone = tone;
        Send(synth, "OnEnable");
        for (int v = 0; v < voices; ++v) synth.KeyOn(40 + v, 100);
        var filter = (Action<float[], int>)Delegate.CreateDelegate(typeof(Action<float[], int>), synth,
                                                                   Method("OnAudioFilterRead"));
        float[] source = Source(channels);
        var data = new float[source.Length];
        long ticks = 0, frame = 0;
        for (int n = -callbacks / 10; n < callbacks; ++n) {
            Array.Copy(source, data, source.Length);
            AudioSettings.StandInDspTime = (double)frame / Rate;
            long start = Stopwatch.GetTimestamp();
            filter(data, channels);
            if (n >= 0) ticks += Stopwatch.GetTimestamp() - start;
            frame += Frames;
        }
        Send(synth, "OnDisable");
        Send(synth, "OnDestroy");
        return NsPerFrame(ticks, callbacks);
    }

    static double NsPerFrame(long ticks, int callbacks)
    {
        return ticks * 1e9 / Stopwatch.Frequency / ((double)callbacks * Frames);
    }

    static MethodInfo Method(string name)
    {
        return typeof(OrvikSynth).GetMethod(name, BindingFlags.Instance | BindingFlags.NonPublic);
    }

    static void Send(OrvikSynth synth, string message) { Method(message).Invoke(synth, null); }
}
