// The plug-in as a component: add it to a GameObject with a playing
// AudioSource (a clip is not needed) and call KeyOn / KeyOff from scripts,
// now or at an AudioSettings.dspTime.
//
// The DSP multiplies its input by the oscillator. With "Generate Tone" on,
// the component feeds it a constant input of ones so that notes sound as
// plain tones; with it off, the oscillator modulates whatever the
// AudioSource plays. The DSP has two channels: with more, the others pass
// through unchanged as an effect, and are silent with "Generate Tone".
//
// Notes end and follow their velocity, with a tone and as an effect alike:
// "Release" fades a released note out, "Velocity" makes a soft note sound
// softer (the native library's defaults do neither, as it always behaved).
//
// The component keeps its state when its context is made again (a new
// output device, another voice count, disable and enable): parameter values
// and settings carry over exactly, notes held are struck again, scheduled
// events keep their time, and a source that was playing plays again.
//
// Threads: OnAudioFilterRead runs on the audio thread, the engine messages
// on the main thread. Notes and parameters go through OrvikContext's queue,
// so the public methods below may be called from any thread.
using System;
using System.Collections.Generic;
using System.Collections.ObjectModel;
using System.Globalization;
using System.Threading;
using UnityEngine;

namespace Orvik
{
    /// <summary>
    /// A polyphonic oscillator on the AudioSource of its GameObject, played from scripts. Every
    /// method may be called from any thread; a false return means the call changed nothing.
    /// </summary>
    [AddComponentMenu("Audio/Orvik Synth")]
    [RequireComponent(typeof(AudioSource))]
    [DisallowMultipleComponent]
    public sealed class OrvikSynth : MonoBehaviour
    {
        /// <summary>A parameter value the Inspector sets.</summary>
        [Serializable]
        public struct ParameterValue
        {
            /// <summary>Path ("/Polyphonic/Voices/Oscillator/volume") or label ("volume").</summary>
            [Tooltip("Path (\"/Polyphonic/Voices/Oscillator/volume\") or label (\"volume\")")]
            public string name;

            /// <summary>The value, in the parameter's unit; clamped to its range.</summary>
            public float value;
        }

        /// <summary>Notes that can sound at once, 1 .. 256; a change makes the context again, keeping its state.</summary>
        [Tooltip("Notes that can sound at once; a change makes the context again, keeping its state")]
        [Range(1, 32)]
        public int voices = 4;

        /// <summary>Whether the DSP hears a constant 1 (notes sound as tones) rather than the AudioSource.</summary>
        [Tooltip("Feed the DSP a constant 1 so that notes sound as tones, instead of modulating the AudioSource's sound")]
        public bool generateTone = true;

        /// <summary>
        /// Seconds in which a released note fades out by 60 dB, after which its voice is free;
        /// 0 .. 10 (more is taken as 10). 0 lets it sound on while the input does, as the native
        /// library does by default: with "Generate Tone", for ever. A negative or non-finite value
        /// (only a script can set one) is refused with a warning, and the time stays as it was.
        /// Applies when edited in the Inspector.
        /// </summary>
        [Tooltip("Seconds in which a released note fades out by 60 dB; 0 lets it sound on while the input does")]
        [Range(0f, OrvikContext.MaxRelease)]
        public float release = OrvikContext.DefaultRelease;

        /// <summary>
        /// Whether a note's velocity sets its loudness (velocity / 127); off, every velocity sounds
        /// the same, as the native library does by default. Applies when edited in the Inspector.
        /// </summary>
        [Tooltip("A note's velocity sets its loudness; off, every velocity sounds the same")]
        public bool velocity = true;

        /// <summary>Parameter values, set when the component starts and whenever edited in the Inspector.</summary>
        [Tooltip("Parameter values, set when the component starts and whenever edited here")]
        public ParameterValue[] initialParameters = new ParameterValue[0];

        /// <summary>Whether the voice allocator prints its lines (from the audio thread: for debugging).</summary>
        [Tooltip("Print the voice allocator's lines (voice steals, unmatched key-offs); written from the audio thread, for debugging only")]
        public bool allocatorMessages = false;

        // Swapped on the main thread, read once per callback on the audio thread.
        volatile OrvikContext context;
        bool enabledNow;

        // What the last context left, for the next one to go on from, and
        // the settings it was made with.
        OrvikContextState retired;
        ContextSettings madeWith;
        // The Inspector's values as last applied: later edits apply one by one.
        ParameterValue[] appliedValues;
        // Writes made while no context runs, applied when one starts.
        readonly object keptGate = new object();
        readonly List<KeptWrite> kept = new List<KeptWrite>();
        long refusedBefore;
        int refusalWarned;

        AudioSource source;
        bool sourcePlaying;

        // The audio thread's own: a constant input for the tone, and the
        // frame counter that numbers the callbacks.
        volatile float[] ones = new float[0];
        long nextFrame;
        bool anchored;

        // Once the library failed to load, it stays missing for the session.
        static bool libraryMissing;
        static int libraryErrorLogged;
        static volatile ReadOnlyCollection<OrvikParameter> knownParameters =
            new ReadOnlyCollection<OrvikParameter>(new OrvikParameter[0]);

        struct KeptWrite
        {
            public string Name;
            public float Value;
            public bool Unclamped;
        }

        // What a context is made with: a setting that needs a new context
        // when it changes goes in NeedsNewContext, one that applies to the
        // running context in ApplyTo; each new setting is one field here.
        struct ContextSettings
        {
            public int Voices;
            public bool Messages;
            public float Release;
            public bool Velocity;

            public static ContextSettings Of(OrvikSynth synth)
            {
                return new ContextSettings {
                    Voices = Math.Max(synth.voices, 1),
                    Messages = synth.allocatorMessages,
                    Release = synth.release,
                    Velocity = synth.velocity,
                };
            }

            static string Seconds(float value) { return value.ToString(CultureInfo.InvariantCulture); }

            public bool NeedsNewContext(ContextSettings running) { return Voices != running.Voices; }

            // Every setting to a first context; afterwards those edited since
            // `last`, so that a script's change to the running context is
            // carried over like its parameter writes rather than undone.
            public void ApplyTo(OrvikContext c, ContextSettings last, bool all)
            {
                if (all || Messages != last.Messages) c.SetMessagesEnabled(Messages);
                if ((all || !Release.Equals(last.Release)) && !c.SetRelease(Release)) {
                    Debug.LogWarning("OrvikSynth: \"Release\" cannot be " + Seconds(Release) + " s (0 .. " +
                                     Seconds(OrvikContext.MaxRelease) + "); it stays " + Seconds(c.Release) + " s");
                }
                if (all || Velocity != last.Velocity) c.SetVelocity(Velocity);
            }
        }

        /// <summary>The running context, null while the component is disabled.</summary>
        public OrvikContext Context { get { return context; } }

        /// <summary>
        /// Every parameter, by index: the running context's, or while disabled those of the last
        /// context made in this session (empty before the first).
        /// </summary>
        public ReadOnlyCollection<OrvikParameter> Parameters
        {
            get {
                OrvikContext c = context;
                return c != null ? c.Parameters : knownParameters;
            }
        }

        /// <summary>Events refused (a full queue, a time too far ahead), over every context so far.</summary>
        public long RefusedEvents
        {
            get {
                OrvikContext c = context;
                return Interlocked.Read(ref refusedBefore) + (c != null ? c.RefusedEvents : 0);
            }
        }

        /// <summary>
        /// Starts a note (MIDI pitch and velocity, 0 .. 127) at the next callback; velocity 0 is a
        /// key-off, as in MIDI. False while disabled, for values out of range, or a full queue.
        /// </summary>
        public bool KeyOn(int pitch, int velocity)
        {
            OrvikContext c = context;
            return c != null && Taken(c, c.KeyOn(pitch, velocity));
        }

        /// <summary>
        /// KeyOn at a dspTime (seconds; one in the past plays at once). False also for a time
        /// that is not finite or more than MaxScheduleAheadSeconds ahead.
        /// </summary>
        public bool KeyOnAtDspTime(double dspTime, int pitch, int velocity)
        {
            OrvikContext c = context;
            long frame;
            return c != null && FrameOf(c.SampleRate, dspTime, out frame) && Taken(c, c.KeyOnAtFrame(frame, pitch, velocity));
        }

        /// <summary>Releases a note at the next callback. False as for KeyOn.</summary>
        public bool KeyOff(int pitch, int velocity = 0)
        {
            OrvikContext c = context;
            return c != null && Taken(c, c.KeyOff(pitch, velocity));
        }

        /// <summary>KeyOff at a dspTime (seconds). False as for KeyOn at a dspTime.</summary>
        public bool KeyOffAtDspTime(double dspTime, int pitch, int velocity = 0)
        {
            OrvikContext c = context;
            long frame;
            return c != null && FrameOf(c.SampleRate, dspTime, out frame) && Taken(c, c.KeyOffAtFrame(frame, pitch, velocity));
        }

        /// <summary>A MIDI controller (0 .. 127, value 0 .. 127) at the next callback; 120 and 123 release every voice.</summary>
        public bool ControlChange(int controller, int value)
        {
            OrvikContext c = context;
            return c != null && Taken(c, c.ControlChange(controller, value));
        }

        /// <summary>ControlChange at a dspTime (seconds). False as for KeyOn at a dspTime.</summary>
        public bool ControlChangeAtDspTime(double dspTime, int controller, int value)
        {
            OrvikContext c = context;
            long frame;
            return c != null && FrameOf(c.SampleRate, dspTime, out frame) &&
                   Taken(c, c.ControlChangeAtFrame(frame, controller, value));
        }

        /// <summary>Releases every voice, or silences them at once when hard. False while disabled or for a full queue.</summary>
        public bool AllNotesOff(bool hard = false)
        {
            OrvikContext c = context;
            return c != null && Taken(c, c.AllNotesOff(hard));
        }

        /// <summary>AllNotesOff at a dspTime (seconds). False as for KeyOn at a dspTime.</summary>
        public bool AllNotesOffAtDspTime(double dspTime, bool hard = false)
        {
            OrvikContext c = context;
            long frame;
            return c != null && FrameOf(c.SampleRate, dspTime, out frame) && Taken(c, c.AllNotesOffAtFrame(frame, hard));
        }

        /// <summary>
        /// Writes a parameter (path or label) at the next callback, clamped to its range. While
        /// disabled the value is kept and applies when the component is enabled (before the first
        /// enable, the name is checked then, with a warning). False for an unknown name, a value
        /// that is not finite, or without the native library.
        /// </summary>
        public bool SetParameter(string name, float value)
        {
            return Write(name, value, false);
        }

        /// <summary>SetParameter with the value as given, outside the range too (it must be finite).</summary>
        public bool SetParameterUnclamped(string name, float value)
        {
            return Write(name, value, true);
        }

        /// <summary>
        /// A clamped write at a dspTime (seconds). False while disabled, for an unknown name, a
        /// value or time that is not finite, a time too far ahead, or a full queue.
        /// </summary>
        public bool SetParameterAtDspTime(double dspTime, string name, float value)
        {
            OrvikContext c = context;
            long frame;
            return c != null && FrameOf(c.SampleRate, dspTime, out frame) && Taken(c, c.SetParameterAtFrame(frame, name, value));
        }

        /// <summary>
        /// The parameter's value (see OrvikContext.GetParameter). While disabled, the value it
        /// will have on enable: one written meanwhile, else the last context's, else its
        /// default. 0 for an unknown name.
        /// </summary>
        public float GetParameter(string name)
        {
            lock (keptGate) {
                OrvikContext c = context;
                if (c != null) return c.GetParameter(name);
                ReadOnlyCollection<OrvikParameter> table = knownParameters;
                foreach (OrvikParameter p in table) {
                    if (p.Path != name && p.Label != name) continue;
                    for (int i = kept.Count - 1; i >= 0; --i) {
                        if (kept[i].Name == p.Path || kept[i].Name == p.Label) return kept[i].Value;
                    }
                    float value;
                    return retired != null && retired.TryGetValue(p.Label, p.Index, out value) ? value : p.Init;
                }
                // Before the first context, only the names written are known.
                for (int i = kept.Count - 1; i >= 0; --i) {
                    if (kept[i].Name == name) return kept[i].Value;
                }
                return 0f;
            }
        }

        bool Write(string name, float value, bool unclamped)
        {
            lock (keptGate) {
                OrvikContext c = context;
                if (c != null) return unclamped ? c.SetParameterUnclamped(name, value) : c.SetParameter(name, value);
                if (libraryMissing || name == null || float.IsNaN(value) || float.IsInfinity(value) || !Known(name)) {
                    return false;
                }
                kept.RemoveAll(w => w.Name == name);
                kept.Add(new KeptWrite { Name = name, Value = Clamped(name, value, unclamped), Unclamped = unclamped });
                return true;
            }
        }

        // Before any context was made every name is taken, and checked when one starts.
        static bool Known(string name)
        {
            ReadOnlyCollection<OrvikParameter> table = knownParameters;
            if (table.Count == 0) return true;
            foreach (OrvikParameter p in table) {
                if (p.Path == name || p.Label == name) return true;
            }
            return false;
        }

        static float Clamped(string name, float value, bool unclamped)
        {
            if (unclamped) return value;
            foreach (OrvikParameter p in knownParameters) {
                if (p.Path == name || p.Label == name) return Math.Min(Math.Max(value, p.Min), p.Max);
            }
            return value;
        }

        // The context's frames are numbered as dspTime counts them.
        static bool FrameOf(int sampleRate, double dspTime, out long frame)
        {
            frame = 0;
            if (double.IsNaN(dspTime) || double.IsInfinity(dspTime)) return false;
            double f = Math.Round(dspTime * sampleRate);
            frame = f <= 0 ? 0 : f >= OrvikContext.MaxFrame ? OrvikContext.MaxFrame : (long)f;
            return true;
        }

        bool Taken(OrvikContext c, bool taken)
        {
            if (!taken && c.RefusedEvents > 0 && Interlocked.Exchange(ref refusalWarned, 1) == 0) {
                Debug.LogWarning("OrvikSynth: an event was refused: the queue is full (" + c.QueueCapacity +
                                 " events) or its time is more than " + c.MaxScheduleAheadSeconds +
                                 " s ahead; notes and scheduled changes are refused until the audio thread " +
                                 "catches up. RefusedEvents counts them.");
            }
            return taken;
        }

        void OnEnable()
        {
            enabledNow = true;
            source = GetComponent<AudioSource>();
            Update();
            AudioSettings.OnAudioConfigurationChanged += OnAudioConfigurationChanged;
            StartContext();
        }

        // Also runs when play mode stops, before the scene goes away. The
        // handler is static state: leaving it subscribed would keep this
        // object alive into the next play session.
        void OnDisable()
        {
            enabledNow = false;
            AudioSettings.OnAudioConfigurationChanged -= OnAudioConfigurationChanged;
            StopContext();
        }

        void OnDestroy()
        {
            StopContext();
            lock (keptGate) retired = null;
            appliedValues = null;
        }

        // Whether the source plays, as last seen on the main thread: the
        // engine may have stopped it by the time a device change is told.
        void Update()
        {
            sourcePlaying = source != null && source.isPlaying;
        }

        // A new output device may bring another rate and buffer size.
        void OnAudioConfigurationChanged(bool deviceWasChanged)
        {
            bool wasPlaying = sourcePlaying || (source != null && source.isPlaying);
            Restart();
            if (wasPlaying && source != null && !source.isPlaying) source.Play();
            Update();
        }

        // Inspector edits in play mode: a new voice count makes the context
        // again; edited values and settings apply.
        void OnValidate()
        {
            if (!enabledNow) return;
            OrvikContext c = context;
            ContextSettings wanted = ContextSettings.Of(this);
            if (c == null || wanted.NeedsNewContext(madeWith)) {
                Restart();
                return;
            }
            wanted.ApplyTo(c, madeWith, false);
            madeWith = wanted;
            ApplyInspectorValues(c);
        }

        void OnAudioFilterRead(float[] data, int channels)
        {
            OrvikContext c = context;
            if (c == null || channels < 1) {
                // Without the library this is a pass-through; otherwise the
                // context is being replaced, for one callback.
                if (!libraryMissing) Array.Clear(data, 0, data.Length);
                return;
            }
            long firstFrame = FirstFrame(c.SampleRate, data.Length / channels);
            bool processed = generateTone ? c.Process(Ones(data.Length), data, channels, firstFrame)
                                          : c.Process(data, channels, firstFrame);
            // False only when the context was disposed after we read it: the
            // component is going away.
            if (!processed && generateTone) Array.Clear(data, 0, data.Length);
        }

        // The callback's first frame on the component's own counter, which
        // counts the frames processed. It follows dspTime only when the two
        // disagree by more than a callback (a new device, a pause): a
        // platform whose dspTime does not move between two callbacks, or
        // moves early, still gets every event at its frame.
        long FirstFrame(int sampleRate, int frames)
        {
            long dspFrame;
            FrameOf(sampleRate, AudioSettings.dspTime, out dspFrame);
            if (!anchored || Math.Abs(dspFrame - nextFrame) > frames) {
                nextFrame = dspFrame;
                anchored = true;
            }
            long first = nextFrame;
            nextFrame = Math.Min(nextFrame + frames, OrvikContext.MaxFrame);
            return first;
        }

        // The tone's constant input, grown (once) for a longer callback.
        float[] Ones(int length)
        {
            float[] input = ones;
            if (input.Length >= length) return input;
            input = new float[length];
            for (int i = 0; i < length; ++i) input[i] = 1f;
            ones = input;
            return input;
        }

        void Restart()
        {
            StopContext();
            StartContext();
        }

        void StartContext()
        {
            if (libraryMissing) return;
            int bufferLength, bufferCount;
            AudioSettings.GetDSPBufferSize(out bufferLength, out bufferCount);
            // The block size only bounds one native call: Process slices longer
            // callbacks, so a callback of another length is processed whole too.
            int blockSize = bufferLength > 0 ? bufferLength : 1024;
            ContextSettings settings = ContextSettings.Of(this);
            OrvikContext created;
            try {
                created = new OrvikContext(AudioSettings.outputSampleRate, blockSize, settings.Voices);
            } catch (DllNotFoundException e) {
                LibraryMissing(e);
                return;
            } catch (EntryPointNotFoundException e) {
                LibraryMissing(e);
                return;
            } catch (BadImageFormatException e) {
                LibraryMissing(e);
                return;
            } catch (ArgumentOutOfRangeException e) {
                Debug.LogError("OrvikSynth: voices must be 1 .. " + OrvikContext.MaxVoices + ", not " + voices +
                               " (" + e.Message + "); the component is silent until it is");
                return;
            }
            // Ones for an 8-channel callback of the engine's length, made
            // here so that the audio thread need not.
            Ones(blockSize * 8);
            knownParameters = created.Parameters;
            // After what the last context carried: the Inspector's edits win.
            bool first = retired == null;
            created.Resume(retired);
            // Events scheduled before the first callback are judged against
            // the engine's time, however long the component was disabled.
            long now;
            if (FrameOf(created.SampleRate, AudioSettings.dspTime, out now) && now > created.FrameClock) {
                created.AnchorFrameClock(now);
            }
            settings.ApplyTo(created, madeWith, first);
            madeWith = settings;
            ApplyInspectorValues(created);
            lock (keptGate) {
                ApplyKept(created);
                retired = null;
                context = created;
            }
        }

        void ApplyKept(OrvikContext c)
        {
            foreach (KeptWrite w in kept) {
                bool taken = w.Unclamped ? c.SetParameterUnclamped(w.Name, w.Value) : c.SetParameter(w.Name, w.Value);
                if (!taken) Debug.LogWarning("OrvikSynth: no parameter \"" + w.Name + "\" for the value " + w.Value);
            }
            kept.Clear();
        }

        // Dispose waits for a Process running on the audio thread; a callback
        // that read the old context after that finds it disposed.
        void StopContext()
        {
            // Under the lock: a reader sees the running context or what it
            // left, never neither.
            lock (keptGate) {
                OrvikContext old = context;
                if (old == null) return;
                context = null;
                retired = old.Retire();
                Interlocked.Add(ref refusedBefore, old.RefusedEvents);
            }
        }

        // Every value the first time; afterwards those edited since, so that
        // values set from scripts are not overwritten by the Inspector's.
        void ApplyInspectorValues(OrvikContext c)
        {
            ParameterValue[] values = initialParameters ?? new ParameterValue[0];
            for (int i = 0; i < values.Length; ++i) {
                ParameterValue p = values[i];
                if (appliedValues != null && i < appliedValues.Length && appliedValues[i].name == p.name &&
                    appliedValues[i].value.Equals(p.value)) {
                    continue;
                }
                if (c.FindParameter(p.name) < 0) {
                    Debug.LogWarning("OrvikSynth: no parameter \"" + p.name + "\"");
                } else if (!c.SetParameter(p.name, p.value)) {
                    Debug.LogWarning("OrvikSynth: \"" + p.name + "\" cannot be " + p.value);
                }
            }
            appliedValues = (ParameterValue[])values.Clone();
        }

        static void LibraryMissing(Exception e)
        {
            libraryMissing = true;
            if (Interlocked.Exchange(ref libraryErrorLogged, 1) != 0) return;
            Debug.LogError("OrvikSynth: the native library \"" + OrvikNative.Library + "\" could not be loaded on " +
                           Application.platform + " (" + e.GetType().Name + ": " + e.Message +
                           "). The package has it for Windows, Linux and macOS editors and players, Android " +
                           "and iOS; until it loads, the component passes audio through unchanged.");
        }
    }
}
