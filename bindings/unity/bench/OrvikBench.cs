// What the component costs per frame beside the native call it wraps, in
// effect and tone mode, for a few voice and channel counts. Both sides run
// on the same buffers, refilled before every call outside the timed part,
// so that the signal never decays and only the call itself is timed. Their
// calls alternate, one callback each in turn, so that a busy spell on a
// shared machine falls on both alike; the best of five rounds is shown.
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
    const int Rate = 48000, Frames = 1024, Rounds = 5;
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
                    for (int round = 0; round < Rounds; ++round) {
                        double[] pair = Round(tone, voices, channels, callbacks);
                        native = Math.Min(native, pair[0]);
                        component = Math.Min(component, pair[1]);
                    }
                    Report(tone, voices, channels, native, component);
                }
            }
        }
        return 0;
    }

    static void Report(bool tone, int voices, int channels, double native, double component)
    {
        double ratio = component / native, target = Target(voices);
        string verdict = double.IsNaN(target) ? "" :
            string.Format(CultureInfo.InvariantCulture, "{0:F2} {1}", target, ratio <= target ? "met" : "MISSED");
        Console.WriteLine(string.Format(CultureInfo.InvariantCulture,
            "{0,-7} {1,6} {2,8} {3,17:F3} {4,20:F3} {5,7:F3}  {6}", tone ? "tone" : "effect", voices, channels,
            native, component, ratio, verdict));
    }

    // The most the component may cost beside the native call: its own work
    // is per callback, so it must vanish against a few voices' DSP.
    static double Target(int voices)
    {
        return voices == 1 ? 1.15 : voices == 16 ? 1.05 : double.NaN;
    }

    // One round: ns/frame of the native call and of the component.
    static double[] Round(bool tone, int voices, int channels, int callbacks)
    {
        using (var native = new NativeSide(tone, voices, channels))
        using (var component = new ComponentSide(tone, voices, channels)) {
            long nativeTicks = 0, componentTicks = 0;
            for (int n = -callbacks / 10; n < callbacks; ++n) {
                long a = native.Callback(), b = component.Callback();
                if (n < 0) continue;
                nativeTicks += a;
                componentTicks += b;
            }
            return new[] { NsPerFrame(nativeTicks, callbacks), NsPerFrame(componentTicks, callbacks) };
        }
    }

    // A source the effect mode's buffer is refilled from: a plain sweep that
    // never reaches a denormal.
    static float[] Source(int channels)
    {
        var source = new float[Frames * channels];
        for (int i = 0; i < source.Length; ++i) source[i] = 0.25f + 0.5f * (i % 97) / 97f;
        return source;
    }

    static double NsPerFrame(long ticks, int callbacks)
    {
        return ticks * 1e9 / Stopwatch.Frequency / ((double)callbacks * Frames);
    }

    // The native call as a host would make it: in place for an effect, from
    // a constant input of ones for a tone; with the component's release time
    // and velocity gain, so that only the component's own work differs.
    sealed class NativeSide : IDisposable
    {
        readonly IntPtr context;
        readonly bool tone;
        readonly int channels;
        readonly float[] source, data, ones;

        public NativeSide(bool tone, int voices, int channels)
        {
            this.tone = tone;
            this.channels = channels;
            context = OrvikNative.Orvik_contextNew(Frames, voices);
            OrvikNative.Orvik_setMessagesEnabled(context, false);
            OrvikNative.Orvik_setReleaseTime(context, OrvikContext.DefaultRelease);
            OrvikNative.Orvik_setVelocityGain(context, true);
            OrvikNative.Orvik_contextInit(context, Rate);
            for (int v = 0; v < voices; ++v) OrvikNative.Orvik_keyOn(context, 0, 40 + v, 100);
            source = Source(channels);
            data = new float[source.Length];
            ones = new float[source.Length];
            for (int i = 0; i < ones.Length; ++i) ones[i] = 1f;
        }

        public unsafe long Callback()
        {
            Array.Copy(source, data, source.Length);
            fixed (float* d = data, o = ones) {
                IntPtr input = tone ? (IntPtr)o : (IntPtr)d;
                long start = Stopwatch.GetTimestamp();
                OrvikNative.Orvik_process(context, input, (IntPtr)d, Frames, channels);
                return Stopwatch.GetTimestamp() - start;
            }
        }

        public void Dispose() { OrvikNative.Orvik_delete(context); }
    }

    // The component driven as the engine drives it, dspTime moving by one
    // callback each time.
    sealed class ComponentSide : IDisposable
    {
        readonly OrvikSynth synth = new OrvikSynth();
        readonly Action<float[], int> filter;
        readonly int channels;
        readonly float[] source, data;
        long frame;

        public ComponentSide(bool tone, int voices, int channels)
        {
            this.channels = channels;
            synth.voices = voices;
            synth.tone = tone;
            Send("OnEnable");
            for (int v = 0; v < voices; ++v) synth.KeyOn(40 + v, 100);
            filter = (Action<float[], int>)Delegate.CreateDelegate(typeof(Action<float[], int>), synth,
                                                                   Method("OnAudioFilterRead"));
            source = Source(channels);
            data = new float[source.Length];
        }

        public long Callback()
        {
            Array.Copy(source, data, source.Length);
            AudioSettings.StandInDspTime = (double)frame / Rate;
            frame += Frames;
            long start = Stopwatch.GetTimestamp();
            filter(data, channels);
            return Stopwatch.GetTimestamp() - start;
        }

        public void Dispose()
        {
            Send("OnDisable");
            Send("OnDestroy");
        }

        static MethodInfo Method(string name)
        {
            return typeof(OrvikSynth).GetMethod(name, BindingFlags.Instance | BindingFlags.NonPublic);
        }

        void Send(string message) { Method(message).Invoke(synth, null); }
    }
}
