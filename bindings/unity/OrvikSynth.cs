// The plug-in as a component: add it to a GameObject with a playing
// AudioSource (a clip is not needed) and call KeyOn / KeyOff from scripts,
// now or at an AudioSettings.dspTime.
//
// The DSP multiplies its input by the oscillator. With "Tone" on, the
// component feeds it a constant input of ones so that notes sound as plain
// tones; with it off, the oscillator modulates whatever the AudioSource
// plays. The DSP has two channels: with more, the others pass through
// unchanged as an effect, and are silent with "Tone".
//
// Notes end and follow their velocity, with a tone and as an effect alike:
// "Release" fades a released note out, "Velocity" makes a soft note sound
// softer (the native library's defaults do neither, as it always behaved).
//
// Settings are properties, as the engine's own components have them: a
// script's `synth.release = 1f` applies when it is set, like an Inspector
// edit. Each keeps its value in a serialized field (m_Release: the engine
// shows it as "Release"), which saved scenes fill; FormerlySerializedAs
// reads scenes saved when the fields were public.
//
// The component keeps its state when its context is made again (a new
// output device, another voice count, disable and enable): parameter values
// and settings carry over exactly, notes held are struck again, scheduled
// events keep their dspTime to the frame, and a source that was playing
// plays again.
//
// Threads: OnAudioFilterRead runs on the audio thread, the engine messages
// on the main thread. Notes and parameters go through OrvikContext's queue,
// so the calls below may be made from any thread unless they say otherwise.
using System;
using System.Collections.Generic;
using System.Collections.ObjectModel;
using System.Globalization;
using System.Threading;
using UnityEngine;
using UnityEngine.Serialization;

namespace Orvik
{
    /// <summary>
    /// A polyphonic oscillator on the AudioSource of its GameObject, played from scripts. A call
    /// that returns false changed nothing, and the reason is told once in the Console (one warning
    /// per cause and component, written from the main thread).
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
            /// <summary>Path ("/Polyphonic/Voices/Oscillator/volume") or label ("volume"), case-sensitive.</summary>
            [Tooltip("Path (\"/Polyphonic/Voices/Oscillator/volume\") or label (\"volume\"), case-sensitive")]
            public string name;

            /// <summary>The value, in the parameter's unit (OrvikParameter.Unit); clamped to its range.</summary>
            public float value;
        }

        [SerializeField]
        [Tooltip("The DSP the notes play: Osc (a sine ring-modulating the input, or a tone) or Buzz (a filtered, enveloped sawtooth-to-square voice); a change makes the context again, keeping its state")]
        OrvikInstrument m_Instrument = OrvikInstrument.Osc;

        const int DefaultVoices = 4;

        [SerializeField, FormerlySerializedAs("voices")]
        [Tooltip("Notes that can sound at once; a change makes the context again, keeping its state")]
        [Range(1, 32)]
        int m_Voices = DefaultVoices;

        [SerializeField, FormerlySerializedAs("generateTone")]
        [Tooltip("Feed the DSP a constant 1 so that notes sound as tones, instead of modulating the AudioSource's sound")]
        bool m_Tone = true;

        [SerializeField, FormerlySerializedAs("release")]
        [Tooltip("Seconds in which a released note fades out by 60 dB; 0 lets it sound on while the input does")]
        [Range(0f, OrvikContext.MaxRelease)]
        float m_Release = OrvikContext.DefaultRelease;

        [SerializeField, FormerlySerializedAs("velocity")]
        [Tooltip("A note's velocity sets its loudness; off, every velocity sounds the same")]
        bool m_Velocity = true;

        [SerializeField]
        [Tooltip("Controller 64 is the sustain pedal: while it is down, released notes sound on")]
        bool m_SustainPedal = true;

        [SerializeField]
        [Tooltip("Semitones the pitch wheel's ends bend; 0: the wheel changes nothing")]
        [Range(0f, OrvikContext.MaxPitchBendRange)]
        float m_PitchBendRange = OrvikContext.DefaultPitchBendRange;

        [SerializeField, FormerlySerializedAs("initialParameters")]
        [Tooltip("Parameter values, set when the component starts and whenever edited here")]
        ParameterValue[] m_InitialParameters = new ParameterValue[0];

        [SerializeField, FormerlySerializedAs("allocatorMessages")]
        [Tooltip("Print the voice allocator's lines (voice steals, unmatched key-offs); written from the audio thread, for debugging only")]
        bool m_AllocatorMessages = false;

        // Swapped on the main thread, read once per callback on the audio thread.
        volatile OrvikContext context;
        bool enabledNow;
        bool destroyed;
        // A new voice count set off the main thread, for Update to apply:
        // making a context reads the engine's settings, a main-thread call.
        volatile bool restartPending;

        // The settings in use (valid values only; the serialized fields may
        // hold a refused one until it is put back), and those the running
        // context was given: a re-creation gives the next one only what was
        // set since, so that a script's change on Context is carried over.
        ContextSettings settings = ContextSettings.Defaults;
        ContextSettings madeWith;
        // What the last context left, for the next one to go on from.
        OrvikContextState retired;
        // The Inspector's values as last applied: later edits apply one by one.
        ParameterValue[] appliedValues;
        // Guards the settings, the context's swaps and the writes made while
        // no context runs (applied when one starts). Never the audio thread's.
        readonly object gate = new object();
        readonly List<KeptWrite> kept = new List<KeptWrite>();
        long refusedBefore;

        readonly OrvikWarnings warnings;

        AudioSource source;
        bool sourcePlaying;

        // The audio thread's own: a constant input for the tone, and the
        // frame counter that numbers the callbacks, anchored to one context.
        volatile float[] ones = new float[0];
        int onesGrown;
        long nextFrame;
        OrvikContext anchoredTo;

        // Once a library failed to load, it stays missing for the session:
        // one bit per instrument.
        static int missingLibraries;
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
            public OrvikInstrument Instrument;
            public int Voices;
            public bool Messages;
            public float Release;
            public bool Velocity;
            public bool SustainPedal;
            public float PitchBendRange;

            public static ContextSettings Defaults
            {
                get {
                    return new ContextSettings { Instrument = OrvikInstrument.Osc, Voices = DefaultVoices,
                                                 Messages = false, Release = OrvikContext.DefaultRelease,
                                                 Velocity = true, SustainPedal = true,
                                                 PitchBendRange = OrvikContext.DefaultPitchBendRange };
                }
            }

            public bool NeedsNewContext(ContextSettings running)
            {
                return Voices != running.Voices || Instrument != running.Instrument;
            }

            // Every setting to a first context; afterwards those changed since `last`.
            public void ApplyTo(OrvikContext c, ContextSettings last, bool all)
            {
                if (all || Messages != last.Messages) c.SetMessagesEnabled(Messages);
                // An instrument with its own envelope ends its notes itself.
                if ((all || !Release.Equals(last.Release)) && !c.EndsItsOwnNotes) c.SetRelease(Release);
                if (all || Velocity != last.Velocity) c.SetVelocity(Velocity);
                if (all || SustainPedal != last.SustainPedal) c.SetSustainPedal(SustainPedal);
                if (all || !PitchBendRange.Equals(last.PitchBendRange)) c.SetPitchBendRange(PitchBendRange);
            }
        }

        // What a warning is about: one of each per component.
        enum Cause
        {
            NotRunning,
            Destroyed,
            NoLibrary,
            OutOfRange,
            ValueNotFinite,
            TimeNotFinite,
            TooFarAhead,
            QueueFull,
            UnknownParameter,
            Clamped,
            GroupFrequency,
            VoicesRefused,
            InstrumentRefused,
            ReleaseRefused,
            BendRangeRefused,
            CallbackGrew,
            Count
        }

        /// <summary>A component as the engine makes one (AddComponent); its fields filled from the scene after.</summary>
        public OrvikSynth()
        {
            warnings = new OrvikWarnings("OrvikSynth", (int)Cause.Count, (cause, subject, value) =>
                                         Describe((Cause)cause, subject, value));
        }

        /// <summary>
        /// The DSP the notes play, each from its own native library: Osc (the default, as scenes
        /// saved before there was a choice play) or Buzz. Setting another makes the context again
        /// at once, keeping its state: the parameters both have keep their values, held notes sound
        /// on (set from another thread than the main one, at the component's next Update); while
        /// disabled, it applies on enable. A value that names no instrument is refused with a
        /// warning and the instrument stays as it was.
        /// </summary>
        public OrvikInstrument instrument
        {
            get { return settings.Instrument; }
            set {
                lock (gate) {
                    if (RefusedDestroyed()) return;
                    if (!Enum.IsDefined(typeof(OrvikInstrument), value)) {
                        warnings.Tell((int)Cause.InstrumentRefused, null, (int)value);
                        m_Instrument = settings.Instrument;
                        return;
                    }
                    m_Instrument = settings.Instrument = value;
                    ApplySettings();
                }
            }
        }

        /// <summary>
        /// Notes that can sound at once, 1 .. 256 (the Inspector offers 1 .. 32). Setting another
        /// count makes the context again at once, keeping its state (set from another thread than
        /// the main one, at the component's next Update); while disabled, it applies on enable. A
        /// count outside 1 .. 256 is refused with a warning and the count stays as it was.
        /// </summary>
        public int voices
        {
            get { return settings.Voices; }
            set {
                lock (gate) {
                    if (RefusedDestroyed()) return;
                    if (value < 1 || value > OrvikContext.MaxVoices) {
                        warnings.Tell((int)Cause.VoicesRefused, null, value);
                        m_Voices = settings.Voices;
                        return;
                    }
                    m_Voices = settings.Voices = value;
                    ApplySettings();
                }
            }
        }

        /// <summary>
        /// Whether the DSP hears a constant 1, so that notes sound as plain tones (the default),
        /// rather than the AudioSource's sound, which they then modulate. From the next callback;
        /// any thread.
        /// </summary>
        public bool tone
        {
            get { return Volatile.Read(ref m_Tone); }
            set { Volatile.Write(ref m_Tone, value); }
        }

        /// <summary>
        /// Seconds in which a released note fades out by 60 dB, after which its voice is free;
        /// 0.05 by default. 0 lets it sound on while the input does, as the native library does
        /// by default: with "Tone", for ever. Above 10 is taken as 10 (and reads back 10); a
        /// negative or non-finite time is refused with a warning and the time stays as it was.
        /// From the next callback; any thread. Not applied to an instrument that ends its own
        /// notes (<see cref="OrvikContext.EndsItsOwnNotes"/>: Buzz), whose "release" parameter is
        /// its release time.
        /// </summary>
        public float release
        {
            get { return settings.Release; }
            set {
                lock (gate) {
                    if (RefusedDestroyed()) return;
                    if (float.IsNaN(value) || float.IsInfinity(value) || value < 0f) {
                        warnings.Tell((int)Cause.ReleaseRefused, null, value);
                        m_Release = settings.Release;
                        return;
                    }
                    m_Release = settings.Release = Math.Min(value, OrvikContext.MaxRelease);
                    ApplySettings();
                }
            }
        }

        /// <summary>
        /// Whether a note's velocity sets its loudness (velocity / 127: 64 sounds about 6 dB below
        /// 127), on by default; off, every velocity sounds the same, as the native library does by
        /// default. From the next callback; any thread.
        /// </summary>
        public bool velocity
        {
            get { return settings.Velocity; }
            set {
                lock (gate) {
                    if (RefusedDestroyed()) return;
                    m_Velocity = settings.Velocity = value;
                    ApplySettings();
                }
            }
        }

        /// <summary>
        /// Whether controller 64 is the sustain pedal, on by default: ControlChange(64, v) with v of
        /// 64 or above holds every note released meanwhile, below 64 lets them go. Off, controller
        /// 64 does nothing, as the native library does by default. From the next callback; any
        /// thread.
        /// </summary>
        public bool sustainPedal
        {
            get { return settings.SustainPedal; }
            set {
                lock (gate) {
                    if (RefusedDestroyed()) return;
                    m_SustainPedal = settings.SustainPedal = value;
                    ApplySettings();
                }
            }
        }

        /// <summary>
        /// Semitones the pitch wheel's ends bend (PitchBend), 2 by default; 0 makes the wheel change
        /// nothing, as the native library does by default. Above 96 is taken as 96 (and reads back
        /// 96); a negative or non-finite range is refused with a warning and the range stays as it
        /// was. From the next callback; any thread.
        /// </summary>
        public float pitchBendRange
        {
            get { return settings.PitchBendRange; }
            set {
                lock (gate) {
                    if (RefusedDestroyed()) return;
                    if (float.IsNaN(value) || float.IsInfinity(value) || value < 0f) {
                        warnings.Tell((int)Cause.BendRangeRefused, null, value);
                        m_PitchBendRange = settings.PitchBendRange;
                        return;
                    }
                    m_PitchBendRange = settings.PitchBendRange = Math.Min(value, OrvikContext.MaxPitchBendRange);
                    ApplySettings();
                }
            }
        }

        /// <summary>
        /// Whether the voice allocator prints its lines (voice steals, unmatched key-offs) on
        /// standard output. They are written from the audio thread: for debugging only. From the
        /// next callback; any thread.
        /// </summary>
        public bool allocatorMessages
        {
            get { return settings.Messages; }
            set {
                lock (gate) {
                    if (RefusedDestroyed()) return;
                    m_AllocatorMessages = settings.Messages = value;
                    ApplySettings();
                }
            }
        }

        /// <summary>
        /// Parameter values set when the component starts; setting the array applies the entries
        /// that changed at once (as an Inspector edit does), so a value a script wrote since
        /// stays unless its entry changed. The getter returns a copy: change it and set it back.
        /// Main thread.
        /// </summary>
        public ParameterValue[] initialParameters
        {
            get {
                lock (gate) return (ParameterValue[])(m_InitialParameters ?? new ParameterValue[0]).Clone();
            }
            set {
                lock (gate) {
                    if (RefusedDestroyed()) return;
                    m_InitialParameters = value != null ? (ParameterValue[])value.Clone() : new ParameterValue[0];
                    OrvikContext c = context;
                    if (c != null) ApplyInspectorValues(c);
                }
            }
        }

        /// <summary>The running context, null while the component is disabled or destroyed.</summary>
        public OrvikContext Context { get { return context; } }

        /// <summary>
        /// Every parameter, by index, with its range and unit: the running context's, or while
        /// disabled those of the last context made in this session (empty before the first).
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

        /// <summary>Starts a note at the next callback; as in MIDI, velocity 0 is a key-off.</summary>
        /// <param name="pitch">MIDI pitch, 0 .. 127 (69 is A4, 440 Hz).</param>
        /// <param name="velocity">MIDI velocity, 0 .. 127; 0 releases the note instead.</param>
        /// <returns>
        /// False, changing nothing, while the component is disabled or destroyed, without the
        /// native library, for a pitch or velocity outside 0 .. 127, or a full queue.
        /// </returns>
        public bool KeyOn(int pitch, int velocity)
        {
            OrvikContext c = Running();
            return c != null && Taken(c.KeyOn(pitch, velocity));
        }

        /// <summary>Starts a note at the frame of a dspTime; one already past plays at the next callback.</summary>
        /// <param name="dspTime">The time on AudioSettings.dspTime's clock, in seconds.</param>
        /// <param name="pitch">MIDI pitch, 0 .. 127.</param>
        /// <param name="velocity">MIDI velocity, 0 .. 127; 0 releases the note instead.</param>
        /// <returns>
        /// False as for KeyOn, and for a time that is not finite or more than
        /// OrvikContext.MaxScheduleAheadSeconds (60 s) ahead.
        /// </returns>
        public bool KeyOnAtDspTime(double dspTime, int pitch, int velocity)
        {
            OrvikContext c = Running();
            return c != null && Taken(c.KeyOnAt(OrvikWhen.AtDspTime(dspTime), pitch, velocity));
        }

        /// <summary>Releases a note at the next callback (the oldest voice playing that pitch).</summary>
        /// <param name="pitch">MIDI pitch, 0 .. 127.</param>
        /// <param name="velocity">MIDI note-off velocity, 0 .. 127; the DSP does not use it.</param>
        /// <returns>False as for KeyOn.</returns>
        public bool KeyOff(int pitch, int velocity = 0)
        {
            OrvikContext c = Running();
            return c != null && Taken(c.KeyOff(pitch, velocity));
        }

        /// <summary>Releases a note at the frame of a dspTime.</summary>
        /// <param name="dspTime">The time on AudioSettings.dspTime's clock, in seconds.</param>
        /// <param name="pitch">MIDI pitch, 0 .. 127.</param>
        /// <param name="velocity">MIDI note-off velocity, 0 .. 127; the DSP does not use it.</param>
        /// <returns>False as for KeyOnAtDspTime.</returns>
        public bool KeyOffAtDspTime(double dspTime, int pitch, int velocity = 0)
        {
            OrvikContext c = Running();
            return c != null && Taken(c.KeyOffAt(OrvikWhen.AtDspTime(dspTime), pitch, velocity));
        }

        /// <summary>A MIDI controller at the next callback; 120 and 123 release every voice.</summary>
        /// <param name="controller">MIDI controller number, 0 .. 127.</param>
        /// <param name="value">Its value, 0 .. 127.</param>
        /// <returns>False as for KeyOn (for a controller or value outside 0 .. 127).</returns>
        public bool ControlChange(int controller, int value)
        {
            OrvikContext c = Running();
            return c != null && Taken(c.ControlChange(controller, value));
        }

        /// <summary>A MIDI controller at the frame of a dspTime.</summary>
        /// <param name="dspTime">The time on AudioSettings.dspTime's clock, in seconds.</param>
        /// <param name="controller">MIDI controller number, 0 .. 127.</param>
        /// <param name="value">Its value, 0 .. 127.</param>
        /// <returns>False as for KeyOnAtDspTime.</returns>
        public bool ControlChangeAtDspTime(double dspTime, int controller, int value)
        {
            OrvikContext c = Running();
            return c != null && Taken(c.ControlChangeAt(OrvikWhen.AtDspTime(dspTime), controller, value));
        }

        /// <summary>
        /// The pitch wheel at the next callback: every note sounding glides to its bent pitch, and
        /// a note struck while the wheel is off centre starts bent.
        /// </summary>
        /// <param name="value">
        /// The wheel's position, 0 .. 16383: 8192 bends nothing, the ends bend by "Pitch Bend Range"
        /// semitones.
        /// </param>
        /// <returns>False as for KeyOn (for a value outside 0 .. 16383).</returns>
        public bool PitchBend(int value)
        {
            OrvikContext c = Running();
            return c != null && Taken(c.PitchBend(value));
        }

        /// <summary>The pitch wheel at the frame of a dspTime.</summary>
        /// <param name="dspTime">The time on AudioSettings.dspTime's clock, in seconds.</param>
        /// <param name="value">The wheel's position, 0 .. 16383, 8192 the centre.</param>
        /// <returns>False as for KeyOnAtDspTime (for a value outside 0 .. 16383).</returns>
        public bool PitchBendAtDspTime(double dspTime, int value)
        {
            OrvikContext c = Running();
            return c != null && Taken(c.PitchBendAt(OrvikWhen.AtDspTime(dspTime), value));
        }

        /// <summary>Releases every voice, or silences them at once when hard, at the next callback.</summary>
        /// <param name="hard">True silences at once; false releases, as a key-off does.</param>
        /// <returns>False while disabled or destroyed, without the native library, or for a full queue.</returns>
        public bool AllNotesOff(bool hard = false)
        {
            OrvikContext c = Running();
            return c != null && Taken(c.AllNotesOff(hard));
        }

        /// <summary>AllNotesOff at the frame of a dspTime.</summary>
        /// <param name="dspTime">The time on AudioSettings.dspTime's clock, in seconds.</param>
        /// <param name="hard">True silences at once; false releases.</param>
        /// <returns>False as for AllNotesOff, and for a time that is not finite or more than 60 s ahead.</returns>
        public bool AllNotesOffAtDspTime(double dspTime, bool hard = false)
        {
            OrvikContext c = Running();
            return c != null && Taken(c.AllNotesOffAt(OrvikWhen.AtDspTime(dspTime), hard));
        }

        /// <summary>
        /// Writes a parameter at the next callback, clamped to its range. While disabled the value
        /// is kept and applies when the component is enabled (before the first enable, the name is
        /// checked then, with a warning). A value clamped, and "freq" with more than one voice
        /// (each note's pitch sets its own voice's frequency, so the group's reaches none), are
        /// taken and told once.
        /// </summary>
        /// <param name="name">A path ("/Polyphonic/Voices/Oscillator/volume") or a label ("volume"), case-sensitive.</param>
        /// <param name="value">The value in the parameter's unit (OrvikParameter.Unit: "volume" is in dB, -96 .. 0).</param>
        /// <returns>
        /// False, changing nothing, for an unknown name, a value that is not finite, a destroyed
        /// component, or without the native library.
        /// </returns>
        public bool SetParameter(string name, float value)
        {
            return Write(name, value, false);
        }

        /// <summary>SetParameter with the value as given, outside the range too (the native contract).</summary>
        /// <param name="name">A path or a label, case-sensitive.</param>
        /// <param name="value">Any finite value, stored as given.</param>
        /// <returns>False as for SetParameter.</returns>
        public bool SetParameterUnclamped(string name, float value)
        {
            return Write(name, value, true);
        }

        /// <summary>A clamped parameter write at the frame of a dspTime; it takes a place in the queue.</summary>
        /// <param name="dspTime">The time on AudioSettings.dspTime's clock, in seconds.</param>
        /// <param name="name">A path or a label, case-sensitive.</param>
        /// <param name="value">The value in the parameter's unit; clamped to its range.</param>
        /// <returns>
        /// False while disabled or destroyed, without the native library, for an unknown name, a
        /// value or time that is not finite, a time more than 60 s ahead, or a full queue.
        /// </returns>
        public bool SetParameterAtDspTime(double dspTime, string name, float value)
        {
            OrvikContext c = Running();
            if (c == null) return false;
            if (!c.SetParameterAt(OrvikWhen.AtDspTime(dspTime), c.FindParameter(name), value)) {
                return Refused(OrvikContext.LastRefusal, name, value);
            }
            WarnOfTraps(c, name, value, false);
            return true;
        }

        /// <summary>
        /// The parameter's value (see OrvikContext.GetParameter). While disabled, the value it
        /// will have on enable: one written meanwhile, else the last context's, else its default.
        /// </summary>
        /// <param name="name">A path or a label, case-sensitive.</param>
        /// <returns>The value in the parameter's unit; 0 for an unknown name.</returns>
        public float GetParameter(string name)
        {
            lock (gate) {
                OrvikContext c = context;
                if (c != null) return c.GetParameter(name);
                ReadOnlyCollection<OrvikParameter> table = knownParameters;
                foreach (OrvikParameter p in table) {
                    if (!p.IsNamed(name)) continue;
                    for (int i = kept.Count - 1; i >= 0; --i) {
                        if (p.IsNamed(kept[i].Name)) return kept[i].Value;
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
            lock (gate) {
                if (destroyed) return Refused(Cause.Destroyed);
                OrvikContext c = context;
                if (c != null) {
                    bool taken = unclamped ? c.SetParameterUnclamped(name, value) : c.SetParameter(name, value);
                    if (!taken) return Refused(OrvikContext.LastRefusal, name, value);
                    WarnOfTraps(c, name, value, unclamped);
                    return true;
                }
                if (LibraryMissing(settings.Instrument)) return Refused(Cause.NoLibrary);
                if (float.IsNaN(value) || float.IsInfinity(value)) return Refused(Cause.ValueNotFinite, name, value);
                if (name == null || !Known(name)) return Refused(Cause.UnknownParameter, name, value);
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
                if (p.IsNamed(name)) return true;
            }
            return false;
        }

        static float Clamped(string name, float value, bool unclamped)
        {
            if (unclamped) return value;
            foreach (OrvikParameter p in knownParameters) {
                if (p.IsNamed(name)) return Math.Min(Math.Max(value, p.Min), p.Max);
            }
            return value;
        }

        // A write that was taken and still may not do what it seems to.
        void WarnOfTraps(OrvikContext c, string name, float value, bool unclamped)
        {
            int index = c.FindParameter(name);
            if (index < 0) return;
            OrvikParameter p = c.Parameters[index];
            if (p.Label == "freq" && c.Voices > 1) warnings.Tell((int)Cause.GroupFrequency, p.Label, value);
            if (!unclamped && (value < p.Min || value > p.Max)) warnings.Tell((int)Cause.Clamped, p.Label, value);
        }

        // The running context, or null with the reason told.
        OrvikContext Running()
        {
            OrvikContext c = context;
            if (c == null) {
                Refused(destroyed ? Cause.Destroyed
                                  : LibraryMissing(settings.Instrument) ? Cause.NoLibrary : Cause.NotRunning);
            }
            return c;
        }

        bool Taken(bool taken)
        {
            return taken || Refused(OrvikContext.LastRefusal, null, 0f);
        }

        bool Refused(OrvikRefusal why, string subject, float value)
        {
            switch (why) {
            case OrvikRefusal.OutOfRange: return Refused(Cause.OutOfRange, subject, value);
            case OrvikRefusal.ValueNotFinite: return Refused(Cause.ValueNotFinite, subject, value);
            case OrvikRefusal.TimeNotFinite: return Refused(Cause.TimeNotFinite, subject, value);
            case OrvikRefusal.TooFarAhead: return Refused(Cause.TooFarAhead, subject, value);
            case OrvikRefusal.UnknownParameter: return Refused(Cause.UnknownParameter, subject, value);
            case OrvikRefusal.QueueFull: return Refused(Cause.QueueFull, subject, value);
            default: return Refused(destroyed ? Cause.Destroyed : Cause.NotRunning, subject, value);
            }
        }

        bool Refused(Cause cause, string subject = null, float value = 0f)
        {
            warnings.Tell((int)cause, subject, value);
            return false;
        }

        bool RefusedDestroyed()
        {
            return destroyed && !Refused(Cause.Destroyed);
        }

        static string Number(float value) { return value.ToString(CultureInfo.InvariantCulture); }

        static string Quoted(string name) { return name == null ? "null" : "\"" + name + "\""; }

        string Describe(Cause cause, string subject, float value)
        {
            OrvikContext c = context;
            switch (cause) {
            case Cause.NotRunning:
                return "a call was refused while the component is disabled (or making its context again): notes " +
                       "and scheduled calls need it enabled; parameter writes are kept for the enable.";
            case Cause.Destroyed:
                return "a call on a destroyed component was refused: it returns false and keeps nothing.";
            case Cause.NoLibrary:
                return "a call was refused: the native library \"" + OrvikLibrary.NameOf(settings.Instrument) +
                       "\" could not be loaded.";
            case Cause.OutOfRange:
                return "a call was refused: pitch, velocity, controller and value are MIDI's 0 .. 127, the " +
                       "pitch wheel 0 .. 16383.";
            case Cause.ValueNotFinite:
                return "the value " + Number(value) + " for " + Quoted(subject) + " was refused: it must be finite.";
            case Cause.TimeNotFinite:
                return "a call was refused: its dspTime is not a finite number.";
            case Cause.TooFarAhead:
                return "an event more than " + (c != null ? c.MaxScheduleAheadSeconds : OrvikContext.DefaultMaxScheduleAheadSeconds) +
                       " s ahead was refused (OrvikContext.MaxScheduleAheadSeconds); hand it over nearer its time.";
            case Cause.QueueFull:
                return "an event was refused: the queue is full (" + (c != null ? c.QueueCapacity : OrvikContext.DefaultQueueCapacity) +
                       " events); notes and scheduled changes are refused until the audio thread catches up. " +
                       "RefusedEvents counts them.";
            case Cause.UnknownParameter:
                return UnknownParameter(subject);
            case Cause.Clamped:
                return Clamping(subject, value);
            case Cause.GroupFrequency:
                return "\"freq\" with " + (c != null ? c.Voices : settings.Voices) + " voices changes no note: each " +
                       "note's pitch sets its own voice's frequency, so the group's \"freq\" reaches none. Play " +
                       "another pitch instead.";
            case Cause.VoicesRefused:
                return "\"Voices\" cannot be " + Number(value) + " (1 .. " + OrvikContext.MaxVoices + "); it stays " +
                       settings.Voices + ".";
            case Cause.InstrumentRefused:
                return "\"Instrument\" cannot be " + Number(value) + " (Osc or Buzz); it stays " + settings.Instrument + ".";
            case Cause.ReleaseRefused:
                return "\"Release\" cannot be " + Number(value) + " s (0 .. " + Number(OrvikContext.MaxRelease) +
                       "); it stays " + Number(settings.Release) + " s.";
            case Cause.BendRangeRefused:
                return "\"Pitch Bend Range\" cannot be " + Number(value) + " semitones (0 .. " +
                       Number(OrvikContext.MaxPitchBendRange) + "); it stays " + Number(settings.PitchBendRange) + ".";
            case Cause.CallbackGrew:
                return "an audio callback longer than the DSP buffer (" + Number(value) + " samples) grew the " +
                       "tone's input on the audio thread, once.";
            default:
                return cause.ToString();
            }
        }

        static string UnknownParameter(string name)
        {
            var names = new List<string>();
            string nearest = null;
            foreach (OrvikParameter p in knownParameters) {
                names.Add(p.Label);
                if (name != null && (string.Equals(p.Label, name, StringComparison.OrdinalIgnoreCase) ||
                                     string.Equals(p.Path, name, StringComparison.OrdinalIgnoreCase))) {
                    nearest = p.Label;
                }
            }
            return "no parameter " + Quoted(name) + (nearest != null ? " (names are case-sensitive: " + Quoted(nearest) + "?)" : "") +
                   "; the parameters are " + string.Join(", ", names.ToArray()) + ", by label or path.";
        }

        static string Clamping(string label, float value)
        {
            foreach (OrvikParameter p in knownParameters) {
                if (p.Label != label) continue;
                float taken = Math.Min(Math.Max(value, p.Min), p.Max);
                string unit = p.Unit.Length > 0 ? " " + p.Unit : "";
                string text = Quoted(label) + " takes " + Number(p.Min) + " .. " + Number(p.Max) + unit + ": " +
                              Number(value) + " was taken as " + Number(taken) + unit;
                // The AudioSource.volume habit: a fraction of full level.
                if (p.Unit == "dB" && value > 0f && value <= 1f) {
                    text += ", the loudest; for a fraction of full level give dB (half is about -6 dB)";
                }
                return text + ".";
            }
            return Quoted(label) + ": " + Number(value) + " was clamped to its range.";
        }

        void Awake()
        {
            OrvikWarnings.OnMainThread();
            TakeSerializedValues();
        }

        void OnEnable()
        {
            OrvikWarnings.OnMainThread();
            lock (gate) {
                if (destroyed) return;
                enabledNow = true;
                TakeSerializedValues();
            }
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
            warnings.Flush();
        }

        // Every call afterwards returns false and keeps nothing.
        void OnDestroy()
        {
            lock (gate) {
                destroyed = true;
                StopContext();
                retired = null;
                kept.Clear();
                appliedValues = null;
            }
            warnings.Flush();
        }

        // Whether the source plays, as last seen on the main thread: the
        // engine may have stopped it by the time a device change is told.
        // The warnings other threads noted are told here.
        void Update()
        {
            sourcePlaying = source != null && source.isPlaying;
            if (restartPending) {
                restartPending = false;
                ApplySettings();
            }
            warnings.Flush();
        }

        // A new output device may bring another rate and buffer size.
        void OnAudioConfigurationChanged(bool deviceWasChanged)
        {
            bool wasPlaying = sourcePlaying || (source != null && source.isPlaying);
            Restart();
            if (wasPlaying && source != null && !source.isPlaying) source.Play();
            Update();
        }

        // Inspector edits (in play mode as in edit mode): the settings go
        // through their properties, a refused value put back; edited values
        // apply to the running context.
        void OnValidate()
        {
            OrvikWarnings.OnMainThread();
            lock (gate) {
                if (destroyed) return;
                TakeSerializedValues();
                OrvikContext c = context;
                if (c != null) ApplyInspectorValues(c);
                else if (enabledNow) StartContext();
            }
        }

        // The serialized fields, as a saved scene or the Inspector left
        // them, through the properties' checks.
        void TakeSerializedValues()
        {
            lock (gate) {
                if (m_Instrument != settings.Instrument) instrument = m_Instrument;
                if (m_Voices != settings.Voices) voices = m_Voices;
                if (!m_Release.Equals(settings.Release)) release = m_Release;
                if (m_Velocity != settings.Velocity) velocity = m_Velocity;
                if (m_SustainPedal != settings.SustainPedal) sustainPedal = m_SustainPedal;
                if (!m_PitchBendRange.Equals(settings.PitchBendRange)) pitchBendRange = m_PitchBendRange;
                if (m_AllocatorMessages != settings.Messages) allocatorMessages = m_AllocatorMessages;
            }
        }

        // The settings in use to the running context: another voice count
        // makes it again; the others apply from its next callback. Without
        // a context they wait for the next one.
        void ApplySettings()
        {
            lock (gate) {
                OrvikContext c = context;
                if (c == null) return;
                if (settings.NeedsNewContext(madeWith)) {
                    if (OrvikWarnings.IsMainThread) Restart(); else restartPending = true;
                    return;
                }
                settings.ApplyTo(c, madeWith, false);
                madeWith = settings;
            }
        }

        void OnAudioFilterRead(float[] data, int channels)
        {
            OrvikContext c = context;
            if (c == null || channels < 1) {
                // Without the library this is a pass-through; otherwise the
                // context is being replaced, for one callback.
                if (!LibraryMissing(instrument)) Array.Clear(data, 0, data.Length);
                return;
            }
            long firstFrame = FirstFrame(c, data.Length / channels);
            bool generate = tone;
            bool processed = generate ? c.Process(Ones(data.Length), data, channels, firstFrame)
                                      : c.Process(data, channels, firstFrame);
            // False only when the context was disposed after we read it: the
            // component is going away.
            if (!processed && generate) Array.Clear(data, 0, data.Length);
        }

        // The callback's first frame on the component's own counter, which
        // counts the frames processed. It follows dspTime at a new
        // context's first callback (at that context's rate) and whenever the
        // two disagree by more than a callback (a pause): a platform whose
        // dspTime does not move between two callbacks, or moves early, still
        // gets every event at its frame.
        long FirstFrame(OrvikContext c, int frames)
        {
            long dspFrame;
            OrvikContext.FrameOfDspTime(AudioSettings.dspTime, c.SampleRate, out dspFrame);
            if (c != anchoredTo || Math.Abs(dspFrame - nextFrame) > frames) {
                nextFrame = dspFrame;
                anchoredTo = c;
            }
            long first = nextFrame;
            nextFrame = Math.Min(nextFrame + frames, OrvikContext.MaxFrame);
            return first;
        }

        // The tone's constant input, made on the main thread for the
        // engine's callbacks; a longer callback grows it on the audio
        // thread, once, and says so from the main thread.
        float[] Ones(int length)
        {
            float[] input = ones;
            if (input.Length >= length) return input;
            input = NewOnes(length);
            ones = input;
            Interlocked.Increment(ref onesGrown);
            warnings.TellLater((int)Cause.CallbackGrew, null, length);
            return input;
        }

        static float[] NewOnes(int length)
        {
            var input = new float[length];
            for (int i = 0; i < length; ++i) input[i] = 1f;
            return input;
        }

        // Times the tone's input grew on the audio thread.
        internal int TonesGrown { get { return Volatile.Read(ref onesGrown); } }

        // The channels of the engine's callbacks for its speaker mode.
        static int Channels(AudioSpeakerMode mode)
        {
            switch (mode) {
            case AudioSpeakerMode.Mono: return 1;
            case AudioSpeakerMode.Stereo: return 2;
            case AudioSpeakerMode.Prologic: return 2;
            case AudioSpeakerMode.Quad: return 4;
            case AudioSpeakerMode.Surround: return 5;
            case AudioSpeakerMode.Mode5point1: return 6;
            default: return 8;
            }
        }

        void Restart()
        {
            lock (gate) {
                StopContext();
                StartContext();
            }
        }

        void StartContext()
        {
            if (LibraryMissing(settings.Instrument)) return;
            int bufferLength, bufferCount;
            AudioSettings.GetDSPBufferSize(out bufferLength, out bufferCount);
            // The block size only bounds one native call: Process slices longer
            // callbacks, so a callback of another length is processed whole too.
            int blockSize = bufferLength > 0 ? bufferLength : 1024;
            OrvikContext created;
            try {
                created = new OrvikContext(settings.Instrument, AudioSettings.outputSampleRate, blockSize,
                                           settings.Voices);
            } catch (DllNotFoundException e) {
                MarkLibraryMissing(settings.Instrument, e);
                return;
            } catch (EntryPointNotFoundException e) {
                MarkLibraryMissing(settings.Instrument, e);
                return;
            } catch (BadImageFormatException e) {
                MarkLibraryMissing(settings.Instrument, e);
                return;
            }
            // The engine's callbacks are its buffer's length in its speaker
            // mode's channels: the tone's input for them is made here.
            int length = blockSize * Channels(AudioSettings.speakerMode);
            if (ones.Length < length) ones = NewOnes(length);
            knownParameters = created.Parameters;
            lock (gate) {
                // After what the last context carried: the Inspector's edits win.
                bool first = retired == null;
                created.Resume(retired);
                // Events scheduled before the first callback are judged against
                // the engine's time, however long the component was disabled.
                long now;
                if (OrvikContext.FrameOfDspTime(AudioSettings.dspTime, created.SampleRate, out now) &&
                    now > created.FrameClock) {
                    created.AnchorFrameClock(now);
                }
                settings.ApplyTo(created, madeWith, first);
                madeWith = settings;
                ApplyInspectorValues(created);
                ApplyKept(created);
                retired = null;
                context = created;
            }
        }

        void ApplyKept(OrvikContext c)
        {
            foreach (KeptWrite w in kept) {
                bool taken = w.Unclamped ? c.SetParameterUnclamped(w.Name, w.Value) : c.SetParameter(w.Name, w.Value);
                if (!taken) warnings.Tell((int)Cause.UnknownParameter, w.Name, w.Value);
            }
            kept.Clear();
        }

        // Dispose waits for a Process running on the audio thread; a callback
        // that read the old context after that finds it disposed.
        void StopContext()
        {
            // Under the lock: a reader sees the running context or what it
            // left, never neither.
            lock (gate) {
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
            ParameterValue[] values = m_InitialParameters ?? new ParameterValue[0];
            for (int i = 0; i < values.Length; ++i) {
                ParameterValue p = values[i];
                if (appliedValues != null && i < appliedValues.Length && appliedValues[i].name == p.name &&
                    appliedValues[i].value.Equals(p.value)) {
                    continue;
                }
                if (!c.SetParameter(p.name, p.value)) {
                    Refused(OrvikContext.LastRefusal, p.name, p.value);
                } else {
                    WarnOfTraps(c, p.name, p.value, false);
                }
            }
            appliedValues = (ParameterValue[])values.Clone();
        }

        static bool LibraryMissing(OrvikInstrument instrument)
        {
            return (Volatile.Read(ref missingLibraries) & BitOf(instrument)) != 0;
        }

        static int BitOf(OrvikInstrument instrument) { return 1 << ((int)instrument & 31); }

        // Sets `bit` in `flags` from any thread; whether it was set before.
        static bool SetBit(ref int flags, int bit)
        {
            int before;
            do {
                before = Volatile.Read(ref flags);
            } while (Interlocked.CompareExchange(ref flags, before | bit, before) != before);
            return (before & bit) != 0;
        }

        static void MarkLibraryMissing(OrvikInstrument instrument, Exception e)
        {
            int bit = BitOf(instrument);
            SetBit(ref missingLibraries, bit);
            if (SetBit(ref libraryErrorLogged, bit)) return;
            Debug.LogError("OrvikSynth: the native library \"" + OrvikLibrary.NameOf(instrument) + "\" could not be loaded on " +
                           Application.platform + " (" + e.GetType().Name + ": " + e.Message +
                           "). The package has it for Windows, Linux and macOS editors and players, Android " +
                           "and iOS; until it loads, the component passes audio through unchanged.");
        }
    }
}
