// Tests of the C# side against the real libOrvikPlugin_osc.so, loaded by
// name through P/Invoke as the engine's scripting runtime loads it.
//
//   mono OrvikTests.exe [TEST...]    runs the named tests, or all of them
//   mono OrvikTests.exe --list       prints every test's name, one a line,
//                                    and "without-library" after the name of
//                                    one to run where the library cannot be
//                                    found, "with-render-tool" after one
//                                    that runs orvik_render (ORVIK_RENDER)
//
// The library is found on LD_LIBRARY_PATH; ORVIK_EXPORT_MAP and
// ORVIK_HEADER name the export list and the C header the binding is
// checked against.
using System;
using System.Collections.Generic;
using System.IO;
using System.Linq;
using System.Reflection;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;
using System.Text;
using System.Text.RegularExpressions;
using System.Threading;
using Orvik;

static partial class OrvikTests
{
    static int checkFailures;

    // The clock key-ons age by: it moves only when a test moves it, so that
    // no test depends on how fast the machine runs it.
    static long fakeNow;

    static void Check(bool condition, string what, [CallerFilePath] string file = "",
                      [CallerLineNumber] int line = 0)
    {
        if (condition) return;
        ++checkFailures;
        Console.Error.WriteLine(Path.GetFileName(file) + ":" + line + ": check failed: " + what);
    }

    const long ClockFrequency = 1000000;

    static void AdvanceClock(double seconds)
    {
        Interlocked.Add(ref fakeNow, (long)(seconds * ClockFrequency));
    }

    static void CheckNear(float actual, float expected, float tolerance, string what,
                          [CallerFilePath] string file = "", [CallerLineNumber] int line = 0)
    {
        Check(Math.Abs(actual - expected) <= tolerance,
              what + ": " + actual.ToString("R") + " instead of " + expected.ToString("R"), file, line);
    }

    static int Main(string[] args)
    {
        var tests = new SortedDictionary<string, Action>(StringComparer.Ordinal) {
            { "BindingDeclaresEveryExport", BindingDeclaresEveryExport },
            { "BindingMatchesTheHeader", BindingMatchesTheHeader },
            { "ParameterLookupByName", ParameterLookupByName },
            { "Utf8Texts", Utf8Texts },
            { "SetAndGetParameters", SetAndGetParameters },
            { "InPlaceProcessingKnownSamples", InPlaceProcessingKnownSamples },
            { "ProcessSlicesLongBuffers", ProcessSlicesLongBuffers },
            { "NotesAndAllNotesOff", NotesAndAllNotesOff },
            { "DisposeTwiceAndFinaliser", DisposeTwiceAndFinaliser },
            { "CheckedInput", CheckedInput },
            { "ParameterWritesCoalesce", ParameterWritesCoalesce },
            { "RingOrderWrapAndRefusal", RingOrderWrapAndRefusal },
            { "CallbackBudgetAndStaleKeyOns", CallbackBudgetAndStaleKeyOns },
            { "SampleAccurateEvents", SampleAccurateEvents },
            { "RetireAndResume", RetireAndResume },
            { "CallOrderBehindABacklog", CallOrderBehindABacklog },
            { "DueEventsNeverWaitBehindLaterOnes", DueEventsNeverWaitBehindLaterOnes },
            { "UnclampedValuesSurviveRecreation", UnclampedValuesSurviveRecreation },
            { "ContextSettingsSurviveRecreation", ContextSettingsSurviveRecreation },
            { "CallbacksAllocateNothing", CallbacksAllocateNothing },
            { "StressEventsWhileProcessing", StressEventsWhileProcessing },
            { "SynthComponentLifecycle", SynthComponentLifecycle },
            { "SynthComponentDisabledWhileAudioRuns", SynthComponentDisabledWhileAudioRuns },
            { "SynthKeepsStateAcrossRecreation", SynthKeepsStateAcrossRecreation },
            { "SynthInspectorEditsAndMessages", SynthInspectorEditsAndMessages },
            { "SynthSchedulesOnDspTime", SynthSchedulesOnDspTime },
            { "SynthSurroundChannels", SynthSurroundChannels },
            { "SynthQueueFullWarnsOnce", SynthQueueFullWarnsOnce },
            { "SamplePlaysOnTime", SamplePlaysOnTime },
            { "SynthKeepsWritesMadeWhileDisabled", SynthKeepsWritesMadeWhileDisabled },
            { "KeyOnVelocityZeroIsKeyOff", KeyOnVelocityZeroIsKeyOff },
            { "SynthPlaysAgainAfterDeviceChange", SynthPlaysAgainAfterDeviceChange },
            { "SynthControllersUnclampedAndParameters", SynthControllersUnclampedAndParameters },
            { "SynthFrameCounterBesideDspTime", SynthFrameCounterBesideDspTime },
            { "SynthDueNotesNeverWaitBehindFarOnes", SynthDueNotesNeverWaitBehindFarOnes },
            { "VoiceCountLimit", VoiceCountLimit },
            { "SynthSchedulesRightAfterEnable", SynthSchedulesRightAfterEnable },
            { "MixerBindingDeclaresEveryExport", MixerBindingDeclaresEveryExport },
            { "MixerTicksFromDspTime", MixerTicksFromDspTime },
            { "MixerRefusals", MixerRefusals },
            { "MixerNotesReachTheEffectAtTheirSample", MixerNotesReachTheEffectAtTheirSample },
            { "MixerNotesWaitForTheirEffect", MixerNotesWaitForTheirEffect },
            { "MixerRefusalsTellTheirCause", MixerRefusalsTellTheirCause },
            { "NotesEndAndFollowTheirVelocity", NotesEndAndFollowTheirVelocity },
            { "BuzzContextPlaysItsLibrary", BuzzContextPlaysItsLibrary },
            { "SynthComponentPicksTheInstrument", SynthComponentPicksTheInstrument },
            { "FadedVoicesAreFree", FadedVoicesAreFree },
            { "ReleaseValuesRefusedAndClamped", ReleaseValuesRefusedAndClamped },
            { "NoteSettingsSurviveRetire", NoteSettingsSurviveRetire },
            { "SynthReleaseAndVelocity", SynthReleaseAndVelocity },
            { "MidiFileKeepsEventsInTimeOrder", MidiFileKeepsEventsInTimeOrder },
            { "MidiFileFramesAreExact", MidiFileFramesAreExact },
            { "MidiFileRefusals", MidiFileRefusals },
            { "MidiFileNeverReadsPastTheEnd", MidiFileNeverReadsPastTheEnd },
            { "MidiScheduleEventsOnTheirFrames", MidiScheduleEventsOnTheirFrames },
            { "MidiScheduleLoopsAndStops", MidiScheduleLoopsAndStops },
            { "MidiScheduleTempo", MidiScheduleTempo },
            { "MidiScheduleAfterAStall", MidiScheduleAfterAStall },
            { "MidiPlayerPlaysOnTheSynth", MidiPlayerPlaysOnTheSynth },
            { "MidiPlayerPlaysOnTheMixer", MidiPlayerPlaysOnTheMixer },
            { "PedalAndWheelAtTheirFrames", PedalAndWheelAtTheirFrames },
            { "PedalAndWheelSurviveRecreation", PedalAndWheelSurviveRecreation },
            { "KeyOffReadsAsWritten", KeyOffReadsAsWritten },
            { "SettingsApplyWhenSet", SettingsApplyWhenSet },
            { "DeviceChangeKeepsEveryEventsDspTime", DeviceChangeKeepsEveryEventsDspTime },
            { "DestroyedComponentKeepsNothing", DestroyedComponentKeepsNothing },
            { "FirstCallbackAllocatesNothing", FirstCallbackAllocatesNothing },
            { "EveryRefusalHasItsReason", EveryRefusalHasItsReason },
            { "EveryPublicMethodSaysItsParametersAndReturns", EveryPublicMethodSaysItsParametersAndReturns },
        };
        // Run only by name, in a process that cannot find the library.
        var withoutLibrary = new Dictionary<string, Action> {
            { "SynthComponentWithoutLibrary", SynthComponentWithoutLibrary },
        };
        // Run only by name, where the build made the render tool.
        var withRenderTool = new Dictionary<string, Action> {
            { "MidiFramesMatchTheRenderTool", MidiFramesMatchTheRenderTool },
        };
        OrvikContext.Clock = () => Interlocked.Read(ref fakeNow);
        OrvikContext.ClockFrequency = ClockFrequency;
        if (args.Length == 1 && args[0] == "--list") {
            foreach (string name in tests.Keys) Console.WriteLine(name);
            foreach (string name in withoutLibrary.Keys) Console.WriteLine(name + " without-library");
            foreach (string name in withRenderTool.Keys) Console.WriteLine(name + " with-render-tool");
            return 0;
        }
        foreach (var entry in withoutLibrary.Concat(withRenderTool)) {
            if (args.Contains(entry.Key)) tests[entry.Key] = entry.Value;
        }
        IEnumerable<string> selected = args.Length > 0 ? args : tests.Keys.ToArray();
        int passed = 0, failed = 0;
        foreach (string name in selected) {
            Action test;
            if (!tests.TryGetValue(name, out test)) {
                Console.Error.WriteLine("unknown test " + name);
                ++failed;
                continue;
            }
            checkFailures = 0;
            try {
                test();
            } catch (Exception e) {
                Console.Error.WriteLine(name + " threw " + e);
                ++checkFailures;
            }
            Console.WriteLine((checkFailures == 0 ? "[  PASSED  ] " : "[  FAILED  ] ") + name);
            if (checkFailures == 0) ++passed; else ++failed;
        }
        Console.WriteLine(passed + " passed, " + failed + " failed");
        return failed == 0 ? 0 : 1;
    }

    // Every declaration resolves to an export of the same name and every
    // export is declared: each is called once, harmlessly, on no context.
    static void BindingDeclaresEveryExport()
    {
        string map = Environment.GetEnvironmentVariable("ORVIK_EXPORT_MAP");
        Check(map != null && File.Exists(map), "ORVIK_EXPORT_MAP names the export list");
        if (map == null || !File.Exists(map)) return;
        var exported = new SortedSet<string>(
            Regex.Matches(File.ReadAllText(map), @"^\s+([A-Za-z_][A-Za-z0-9_]*);", RegexOptions.Multiline)
                .Cast<Match>().Select(m => m.Groups[1].Value));
        exported.Remove("local");

        var declared = new SortedSet<string>();
        foreach (MethodInfo method in typeof(OrvikNative).GetMethods(BindingFlags.Public | BindingFlags.Static)) {
            var import = (DllImportAttribute)Attribute.GetCustomAttribute(method, typeof(DllImportAttribute));
            if (import == null) continue;
            Check(import.Value == OrvikNative.Library, method.Name + " imports from " + import.Value);
            declared.Add(import.EntryPoint ?? method.Name);
            object[] arguments = method.GetParameters()
                .Select(p => p.ParameterType.IsValueType ? Activator.CreateInstance(p.ParameterType) : null)
                .ToArray();
            object result = method.Invoke(null, arguments);
            // The two constructors made real objects: give them back.
            if (method.Name == "Orvik_contextNew") {
                Check((IntPtr)result != IntPtr.Zero, "a context from Orvik_contextNew(0, 0)");
                OrvikNative.Orvik_delete((IntPtr)result);
            } else if (method.Name == "newmydspSIG0") {
                Check((IntPtr)result != IntPtr.Zero, "a generator from newmydspSIG0");
                OrvikNative.deletemydspSIG0((IntPtr)result);
            }
        }
        Check(declared.SetEquals(exported),
              "declared [" + string.Join(" ", declared) + "] exported [" + string.Join(" ", exported) + "]");
    }

    // A native context set up as OrvikContext sets up its own, so that the
    // two are compared like with like: messages off, notes that end and
    // follow their velocity, the sustain pedal and a bend range of 2, as the
    // wrapper's defaults make them.
    static IntPtr NativeLikeTheWrapper(int rate, int block, int voices)
    {
        IntPtr raw = OrvikNative.Orvik_contextNew(block, voices);
        OrvikNative.Orvik_setMessagesEnabled(raw, false);
        OrvikNative.Orvik_setReleaseTime(raw, OrvikContext.DefaultRelease);
        OrvikNative.Orvik_setVelocityGain(raw, true);
        OrvikNative.Orvik_setSustainPedal(raw, true);
        OrvikNative.Orvik_setPitchBendRange(raw, OrvikContext.DefaultPitchBendRange);
        OrvikNative.Orvik_contextInit(raw, rate);
        return raw;
    }

    // The C types of the header and the C# types each may be declared as:
    // a context or generator as a pointer, a buffer as a pointer or a float
    // array, a name passed in as UTF-8 bytes, a text handed back as a
    // pointer (see StringAt).
    static readonly Dictionary<string, Type[]> csharpTypesOf = new Dictionary<string, Type[]> {
        { "void", new[] { typeof(void) } },
        { "int", new[] { typeof(int) } },
        { "float", new[] { typeof(float) } },
        { "bool", new[] { typeof(bool) } },
        { "OrvikContext*", new[] { typeof(IntPtr) } },
        { "mydspSIG0*", new[] { typeof(IntPtr) } },
        { "float*", new[] { typeof(IntPtr), typeof(float[]) } },
        { "const char*", new[] { typeof(IntPtr), typeof(byte[]) } },
    };

    // The header's prototypes, by name: the return type, then each parameter's.
    static Dictionary<string, string[]> HeaderPrototypes(string header)
    {
        var prototypes = new Dictionary<string, string[]>();
        var prototype = new Regex(@"^ORVIK_EXPORT ([\w \*]+?) ?\b(\w+)\(([^)]*)\) ORVIK_NOEXCEPT;", RegexOptions.Multiline);
        foreach (Match m in prototype.Matches(File.ReadAllText(header))) {
            var types = new List<string> { m.Groups[1].Value.Trim() };
            string parameters = m.Groups[3].Value.Trim();
            if (parameters != "void") {
                foreach (string p in parameters.Split(',')) {
                    // The type is what comes before the parameter's name.
                    string declared = Regex.Replace(p.Trim(), @"\s+", " ");
                    types.Add(declared.Substring(0, declared.LastIndexOf(' ')).Replace(" *", "*"));
                }
            }
            prototypes[m.Groups[2].Value] = types.ToArray();
        }
        return prototypes;
    }

    static bool MarshalsAsOneByte(ParameterInfo parameter)
    {
        var marshal = (MarshalAsAttribute)Attribute.GetCustomAttribute(parameter, typeof(MarshalAsAttribute));
        return marshal != null && marshal.Value == UnmanagedType.U1;
    }

    // Each declaration has its prototype's parameters, in number and type,
    // and its return type; a bool, one byte in C, is marshalled as one byte
    // rather than the default four.
    static void BindingMatchesTheHeader()
    {
        string header = Environment.GetEnvironmentVariable("ORVIK_HEADER");
        Check(header != null && File.Exists(header), "ORVIK_HEADER names the C header");
        if (header == null || !File.Exists(header)) return;
        Dictionary<string, string[]> prototypes = HeaderPrototypes(header);
        Check(prototypes.ContainsKey("Orvik_process") && prototypes["Orvik_process"].Length == 6,
              "the header's prototypes read, one over two lines among them");
        foreach (MethodInfo method in typeof(OrvikNative).GetMethods(BindingFlags.Public | BindingFlags.Static)) {
            var import = (DllImportAttribute)Attribute.GetCustomAttribute(method, typeof(DllImportAttribute));
            if (import == null) continue;
            string name = import.EntryPoint ?? method.Name;
            string[] c;
            if (!prototypes.TryGetValue(name, out c)) {
                Check(false, name + " has no prototype in the header");
                continue;
            }
            ParameterInfo[] parameters = method.GetParameters();
            Check(parameters.Length == c.Length - 1, name + ": " + parameters.Length + " parameters, the header " + (c.Length - 1));
            var pairs = new[] { method.ReturnParameter }.Concat(parameters).Zip(c, (p, type) => new { P = p, C = type });
            foreach (var pair in pairs) {
                string what = name + (pair.P.Position < 0 ? " returns " : " parameter " + pair.P.Name + " is ");
                Type[] allowed;
                Check(csharpTypesOf.TryGetValue(pair.C, out allowed) && allowed.Contains(pair.P.ParameterType),
                      what + pair.P.ParameterType.Name + " for C's " + pair.C);
                if (pair.C == "bool") Check(MarshalsAsOneByte(pair.P), what + "a bool marshalled as one byte");
            }
        }
    }

    static void ParameterLookupByName()
    {
        var cases = new[] {
            new { Voices = 1, Paths = new[] { "/Oscillator/freq", "/Oscillator/volume" },
                  Labels = new[] { "freq", "volume" },
                  Minima = new[] { 20f, -96f }, Maxima = new[] { 24000f, 0f }, Inits = new[] { 1000f, -24f } },
            new { Voices = 4,
                  Paths = new[] { "/Polyphonic/Voices/Panic", "/Polyphonic/Voices/Oscillator/freq",
                                  "/Polyphonic/Voices/Oscillator/volume" },
                  Labels = new[] { "Panic", "freq", "volume" },
                  Minima = new[] { 0f, 20f, -96f }, Maxima = new[] { 1f, 24000f, 0f },
                  Inits = new[] { 0f, 1000f, -24f } },
        };
        foreach (var c in cases) {
            using (var context = new OrvikContext(48000, 256, c.Voices)) {
                string where = c.Voices + " voice(s): ";
                Check(context.ParameterCount == c.Paths.Length, where + "count " + context.ParameterCount);
                for (int i = 0; i < context.ParameterCount && i < c.Paths.Length; ++i) {
                    OrvikParameter p = context.Parameters[i];
                    Check(p.Index == i && p.Path == c.Paths[i] && p.Label == c.Labels[i],
                          where + i + " is " + p.Path + " " + p.Label);
                    Check(p.Min == c.Minima[i] && p.Max == c.Maxima[i] && p.Init == c.Inits[i],
                          where + p.Label + " range " + p.Min + " .. " + p.Max + " init " + p.Init);
                    Check(context.FindParameter(c.Paths[i]) == i, where + "by path " + c.Paths[i]);
                    Check(context.FindParameter(c.Labels[i]) == i, where + "by label " + c.Labels[i]);
                    Check(context.GetParameter(i) == c.Inits[i], where + p.Label + " starts at its init");
                }
                foreach (string unknown in new[] { "", "Volume", "/volume", "volume ", "volumé", null }) {
                    Check(context.FindParameter(unknown) == -1, where + "no parameter \"" + unknown + "\"");
                }
            }
        }
    }

    static void Utf8Texts()
    {
        const string text = "/Grüße/ボリューム/ü";
        byte[] bytes = OrvikNative.Utf8Z(text);
        Check(bytes.Length == Encoding.UTF8.GetByteCount(text) + 1 && bytes[bytes.Length - 1] == 0,
              "one NUL after the UTF-8 bytes");
        IntPtr native = Marshal.AllocHGlobal(bytes.Length);
        try {
            Marshal.Copy(bytes, 0, native, bytes.Length);
            Check(OrvikNative.StringAt(native) == text, "the text decoded as UTF-8");
        } finally {
            Marshal.FreeHGlobal(native);
        }
        Check(OrvikNative.StringAt(IntPtr.Zero) == null, "null for a null pointer");
        Check(OrvikNative.GetParamPath(IntPtr.Zero, 0) == null, "null for no context");
    }

    static void SetAndGetParameters()
    {
        using (var context = new OrvikContext(48000, 64, 4)) {
            int volume = context.FindParameter("volume");
            var block = new float[64 * 2];
            Check(context.SetParameter(volume, -6f), "volume written");
            Check(context.GetParameter(volume) == -6f, "the written value while it waits");
            context.Process(block, 2);
            Check(context.GetParameter("volume") == -6f, "the native value once applied");
            Check(context.SetParameterUnclamped(volume, 5f), "volume by index, unclamped");
            context.Process(block, 2);
            Check(context.GetParameter(volume) == 5f, "stored unclamped");
            foreach (int index in new[] { -1, 3, 99 }) {
                Check(!context.SetParameter(index, 1f) && !context.SetParameterUnclamped(index, 1f),
                      "no write to index " + index);
                Check(context.GetParameter(index) == 0f, "index " + index + " reads 0");
            }
            Check(!context.SetParameter("nothing", 1f), "no write to an unknown name");
        }
        // A single voice's frequency slider is the voice's own: a key-on
        // moves it, and the value read back is the native one.
        using (var context = new OrvikContext(48000, 64, 1)) {
            context.SetParameter("freq", 300f);
            context.KeyOn(81, 127);
            Check(context.GetParameter("freq") == 300f, "written, not yet applied");
            context.Process(new float[128], 2);
            Check(context.GetParameter("freq") == 880f, "the key-on's frequency after the block");
        }
    }

    // The oscillator's first samples at 48 kHz, 1000 Hz, -24 dB, DC input.
    static readonly float[] firstSamples = { 8.2592e-09f, 4.9514e-08f, 1.4842e-07f };

    static void CheckFirstSamples(float[] stereo, string what)
    {
        for (int k = 0; k < firstSamples.Length; ++k) {
            CheckNear(stereo[2 * k], firstSamples[k], firstSamples[k] * 1e-4f, what + " sample " + k);
            Check(stereo[2 * k] == stereo[2 * k + 1], what + " both channels alike at " + k);
        }
    }

    static float[] Filled(int length, float value)
    {
        var buffer = new float[length];
        for (int i = 0; i < length; ++i) buffer[i] = value;
        return buffer;
    }

    static void InPlaceProcessingKnownSamples()
    {
        // Through the wrapper; the key-on sets 440 Hz, the write after it
        // 1000 Hz: the samples also show the events kept their order.
        float[] wrapped = Filled(2 * 3, 1f);
        using (var context = new OrvikContext(48000, 256, 1)) {
            context.KeyOn(69, 127);
            context.SetParameter("freq", 1000f);
            Check(context.Process(wrapped, 2), "processed");
        }
        CheckFirstSamples(wrapped, "wrapper");

        // Straight through the binding, one pinned array as input and output.
        IntPtr raw = NativeLikeTheWrapper(48000, 256, 1);
        try {
            Check(OrvikNative.Orvik_getSampleRate(raw) == 48000, "rate");
            Check(OrvikNative.Orvik_getNumInputChannels(raw) == 2 && OrvikNative.Orvik_getNumOutputChannels(raw) == 2,
                  "two channels each way");
            OrvikNative.Orvik_keyOn(raw, 0, 69, 127);
            OrvikNative.Orvik_setParameterValue(raw, OrvikNative.GetParamIndex(raw, "freq"), 1000f);
            float[] direct = Filled(2 * 3, 1f);
            OrvikNative.Orvik_process(raw, direct, direct, 3, 2);
            CheckFirstSamples(direct, "binding");
            Check(direct.SequenceEqual(wrapped), "wrapper and binding agree to the bit");
        } finally {
            OrvikNative.Orvik_delete(raw);
        }
    }

    // A buffer longer than the block size, and not a multiple of it, comes
    // out as the native blocks would make it, every frame processed. With
    // more than two channels the DSP's two are processed and the others
    // left as they came.
    static void ProcessSlicesLongBuffers()
    {
        const int block = 256, frames = 1000;
        foreach (int channels in new[] { 1, 2, 6 }) {
            float[] input = Noise(frames * channels, channels);
            float[] sliced = (float[])input.Clone();
            using (var context = new OrvikContext(48000, block, 2)) {
                context.KeyOn(60, 100);
                context.Process(sliced, channels);
            }
            int dspChannels = Math.Min(channels, 2);
            float[] expected = Channels(input, channels, 0, dspChannels);
            IntPtr raw = NativeLikeTheWrapper(48000, block, 2);
            try {
                OrvikNative.Orvik_keyOn(raw, 0, 60, 100);
                var part = new float[block * dspChannels];
                for (int done = 0; done < frames; done += block) {
                    int count = Math.Min(block, frames - done);
                    Array.Copy(expected, done * dspChannels, part, 0, count * dspChannels);
                    OrvikNative.Orvik_process(raw, part, part, count, dspChannels);
                    Array.Copy(part, 0, expected, done * dspChannels, count * dspChannels);
                }
            } finally {
                OrvikNative.Orvik_delete(raw);
            }
            string where = channels + " channel(s): ";
            Check(Channels(sliced, channels, 0, dspChannels).SequenceEqual(expected), where + "the native blocks' output");
            Check(Channels(sliced, channels, 2, channels - dspChannels)
                      .SequenceEqual(Channels(input, channels, 2, channels - dspChannels)),
                  where + "the other channels as they came");
            int last = (frames - 1) * channels;
            Check(sliced[last] != input[last] && sliced[last] != 0f, where + "the last frame processed, and sounding");
        }
    }

    // Deterministic noise in -1 .. 1, different in every channel.
    static float[] Noise(int length, int seed)
    {
        var random = new Random(seed);
        var buffer = new float[length];
        for (int i = 0; i < length; ++i) buffer[i] = (float)(random.NextDouble() * 2 - 1);
        return buffer;
    }

    // `count` channels from `first` on, of an interleaved buffer.
    static float[] Channels(float[] interleaved, int channels, int first, int count)
    {
        int frames = interleaved.Length / channels;
        var picked = new float[frames * count];
        for (int f = 0; f < frames; ++f) {
            for (int c = 0; c < count; ++c) picked[f * count + c] = interleaved[f * channels + first + c];
        }
        return picked;
    }

    static float Peak(float[] buffer)
    {
        float peak = 0f;
        foreach (float s in buffer) peak = Math.Max(peak, Math.Abs(s));
        return peak;
    }

    static float ProcessDc(OrvikContext context, int frames = 256)
    {
        float[] buffer = Filled(frames * 2, 1f);
        context.Process(buffer, 2);
        return Peak(buffer);
    }

    static void NotesAndAllNotesOff()
    {
        using (var context = new OrvikContext(48000, 256, 4)) {
            Check(ProcessDc(context) == 0f, "silent before any note");
            context.KeyOn(60, 100);
            context.KeyOn(64, 100);
            Check(ProcessDc(context) > 0f, "notes sound");
            context.AllNotesOff(false);
            Check(ProcessDc(context) > 0f, "released voices fade out, sounding at first");
            context.AllNotesOff(true);
            Check(ProcessDc(context) == 0f, "hard all-notes-off silences at once, fading voices too");

            context.KeyOn(67, 127);
            context.KeyOff(67);
            Check(ProcessDc(context) > 0f, "a released note fades out");
            ProcessDc(context, (int)(OrvikContext.DefaultRelease * 48000));
            Check(ProcessDc(context) == 0f, "and is silent after the release time");
            context.ControlChange(123, 0);
            context.AllNotesOff(true);
            Check(ProcessDc(context) == 0f, "silent again");

            // Panic is a parameter of the voice group: it stops the voices.
            context.KeyOn(69, 127);
            Check(ProcessDc(context) > 0f, "a note after panic sounds");
            context.SetParameter("Panic", 1f);
            Check(ProcessDc(context) == 0f, "panic stops it");
            Check(context.AppliedEvents == 10, "every event applied: " + context.AppliedEvents);
        }
    }

    static void DisposeTwiceAndFinaliser()
    {
        int before = OrvikContext.LiveContexts;
        var context = new OrvikContext(48000, 64, 2);
        Check(OrvikContext.LiveContexts == before + 1, "one more native context");
        context.Dispose();
        context.Dispose();
        Check(context.IsDisposed, "disposed");
        Check(OrvikContext.LiveContexts == before, "deleted once: " + OrvikContext.LiveContexts);
        float[] buffer = Filled(128, 0.5f);
        Check(!context.Process(buffer, 2) && buffer.All(s => s == 0.5f), "no processing after Dispose");
        Check(!context.KeyOn(60, 100) && !context.SetParameter(0, 1f) && !context.AllNotesOff(),
              "no events after Dispose");

        // A context nobody disposes is deleted by the finaliser. It is made on
        // a thread that has ended, so no stack slot can still hold it.
        var maker = new Thread(() => new OrvikContext(48000, 64, 2).KeyOn(60, 100));
        maker.Start();
        maker.Join();
        Check(OrvikContext.LiveContexts == before + 1, "abandoned, not yet finalised");
        for (int i = 0; i < 10 && OrvikContext.LiveContexts != before; ++i) {
            GC.Collect();
            GC.WaitForPendingFinalizers();
        }
        Check(OrvikContext.LiveContexts == before, "the finaliser deleted it: " + OrvikContext.LiveContexts);
    }

    // The component, driven as the engine drives it: its message methods
    // are private, so they are called through reflection.
    sealed class SynthDriver
    {
        public readonly OrvikSynth Synth;
        readonly Action<float[], int> filter;

        public SynthDriver() : this(new OrvikSynth()) {}

        // A component made elsewhere (by AddComponent, say).
        public SynthDriver(OrvikSynth synth)
        {
            Synth = synth;
            filter = (Action<float[], int>)Delegate.CreateDelegate(typeof(Action<float[], int>), Synth,
                                                                    Method("OnAudioFilterRead"));
        }

        static MethodInfo Method(string name)
        {
            return typeof(OrvikSynth).GetMethod(name, BindingFlags.Instance | BindingFlags.NonPublic);
        }

        public void Send(string message) { Method(message).Invoke(Synth, null); }

        // What the Inspector does: writes a serialized field, then OnValidate.
        public void Inspect(string field, object value)
        {
            typeof(OrvikSynth).GetField(field, BindingFlags.Instance | BindingFlags.NonPublic).SetValue(Synth, value);
            Send("OnValidate");
        }

        public object Serialized(string field)
        {
            return typeof(OrvikSynth).GetField(field, BindingFlags.Instance | BindingFlags.NonPublic).GetValue(Synth);
        }
        public void Filter(float[] data, int channels) { filter(data, channels); }
    }

    static void SynthComponentLifecycle()
    {
        UnityEngine.AudioSettings.StandInSampleRate = 48000;
        UnityEngine.AudioSettings.StandInBufferLength = 256;
        int before = OrvikContext.LiveContexts;
        // Play, stop, play again: each session loads the component anew.
        for (int session = 0; session < 2; ++session) {
            var driver = new SynthDriver();
            OrvikSynth synth = driver.Synth;
            synth.voices = 3;
            synth.initialParameters = new[] {
                new OrvikSynth.ParameterValue { name = "volume", value = -6f },
                new OrvikSynth.ParameterValue { name = "loudness", value = 1f },
            };
            string where = "session " + session + ": ";
            UnityEngine.Debug.StandInWarnings.Clear();
            driver.Send("OnEnable");
            OrvikContext context = synth.Context;
            Check(context != null && context.SampleRate == 48000 && context.BlockSize == 256 && context.Voices == 3,
                  where + "a context from the engine's settings");
            Check(synth.GetParameter("volume") == -6f, where + "initial volume");
            Check(UnityEngine.Debug.StandInWarnings.Count == 1 &&
                  UnityEngine.Debug.StandInWarnings[0].Contains("loudness"),
                  where + "a warning for the unknown parameter");
            synth.KeyOn(69, 127);

            // A callback of 1000 frames, more than the DSP buffer: every frame
            // comes out as a native context with the same settings makes it.
            float[] data = Filled(1000 * 2, 0.25f);
            driver.Filter(data, 2);
            float[] expected = Filled(1000 * 2, 1f);
            IntPtr raw = NativeLikeTheWrapper(48000, 256, 3);
            OrvikNative.Orvik_setParameterValue(raw, 2, -6f);
            OrvikNative.Orvik_keyOn(raw, 0, 69, 127);
            var part = new float[256 * 2];
            for (int done = 0; done < 1000; done += 256) {
                int count = Math.Min(256, 1000 - done);
                Array.Copy(expected, done * 2, part, 0, count * 2);
                OrvikNative.Orvik_process(raw, part, part, count, 2);
                Array.Copy(part, 0, expected, done * 2, count * 2);
            }
            OrvikNative.Orvik_delete(raw);
            Check(data.SequenceEqual(expected), where + "the callback processed whole, as a tone");

            // A new output device: a new context at the new rate.
            UnityEngine.AudioSettings.StandInSampleRate = 44100;
            UnityEngine.AudioSettings.StandInChangeConfiguration(true);
            Check(context.IsDisposed && synth.Context != null && synth.Context.SampleRate == 44100,
                  where + "recreated at the new rate");
            Check(synth.GetParameter("volume") == -6f, where + "initial volume again");
            UnityEngine.AudioSettings.StandInSampleRate = 48000;

            driver.Send("OnDisable");
            driver.Send("OnDestroy");
            Check(synth.Context == null && OrvikContext.LiveContexts == before, where + "context deleted");
            Check(UnityEngine.AudioSettings.StandInSubscribers == 0, where + "no handler left behind");
            float[] after = Filled(64, 1f);
            driver.Filter(after, 2);
            Check(after.All(s => s == 0f), where + "silence without a context");
        }
    }

    // The audio thread runs callbacks while the main thread disables and
    // enables the component: no crash, no context left, and no callback
    // lets the constant input through unprocessed.
    static void SynthComponentDisabledWhileAudioRuns()
    {
        UnityEngine.AudioSettings.StandInSampleRate = 48000;
        UnityEngine.AudioSettings.StandInBufferLength = 128;
        int before = OrvikContext.LiveContexts;
        var driver = new SynthDriver();
        driver.Synth.voices = 2;
        bool stop = false, quiet = true;
        long callbacks = 0;
        var audio = new Thread(() => {
            var data = new float[512 * 2];
            while (!Volatile.Read(ref stop)) {
                driver.Filter(data, 2);
                quiet &= Peak(data) < 0.5f;  // the tone is at -24 dB
                ++callbacks;
            }
        });
        audio.Start();
        const int toggles = 300;
        for (int i = 0; i < toggles; ++i) {
            driver.Send("OnEnable");
            driver.Synth.KeyOn(60 + i % 12, 127);
            driver.Send("OnDisable");
        }
        Volatile.Write(ref stop, true);
        audio.Join();
        driver.Send("OnDestroy");
        Console.WriteLine("component: " + toggles + " enable/disable cycles during " + callbacks + " callbacks");
        Check(quiet, "no callback passed the input through");
        Check(OrvikContext.LiveContexts == before, "every context deleted");
    }
}
