// Plays a Standard MIDI File on an OrvikSynth component, or on an "Orvik
// Synth" effect of the Audio Mixer by its Instance number.
//
// The file is read once, when loaded (a TextAsset: a .mid file renamed
// .bytes, or bytes from anywhere). Each Update hands the synth the events
// of the next scheduleAheadSeconds at their dspTime, so they sound on their
// exact frame whatever the frame rate; what was handed over stays handed
// over, which is why Stop and a new tempo take effect at the end of it.
//
// Main thread: every method, as for other components.
using System;
using System.Globalization;
using UnityEngine;

namespace Orvik
{
    /// <summary>
    /// Plays a MIDI file (format 0 or 1) on an <see cref="OrvikSynth"/>, or on the Audio Mixer's
    /// "Orvik Synth" with a given Instance number, every event at its frame: start, stop
    /// (releasing the notes it struck), loop and tempo. Main thread.
    /// </summary>
    [AddComponentMenu("Audio/Orvik MIDI Player")]
    [DisallowMultipleComponent]
    public sealed class OrvikMidiPlayer : MonoBehaviour
    {
        /// <summary>The look-ahead a player starts with, in seconds.</summary>
        public const float DefaultScheduleAheadSeconds = 0.1f;

        /// <summary>The longest look-ahead, in seconds: scheduleAheadSeconds takes a longer one as this.</summary>
        public const float MaxScheduleAheadSeconds = 10f;

        [Tooltip("The MIDI file to play: a .mid file renamed .bytes")]
        [SerializeField] TextAsset m_MidiFile;

        [Tooltip("The synth that plays the file; when empty, the Audio Mixer's \"Orvik Synth\" with the Instance below")]
        [SerializeField] OrvikSynth m_Synth;

        [Tooltip("The \"Instance\" of the Audio Mixer's \"Orvik Synth\" to play when no synth is set (0 .. 63; -1: none)")]
        [SerializeField] int m_MixerInstance = -1;

        [Tooltip("Start playing when the component starts")]
        [SerializeField] bool m_PlayOnStart = true;

        [Tooltip("Play the file again from its start when it ends")]
        [SerializeField] bool m_Loop;

        [Tooltip("Speed: 1 as written, 2 twice as fast, 0.5 half as fast")]
        [SerializeField] float m_Tempo = 1f;

        [Tooltip("Seconds of the file handed to the synth ahead of time; Stop and a new tempo take effect after them")]
        [SerializeField] float m_ScheduleAheadSeconds = DefaultScheduleAheadSeconds;

        OrvikMidiFile file;
        TextAsset loadedAsset;
        float appliedTempo = 1f;
        OrvikMidiSchedule schedule;
        long refusedBefore;

        /// <summary>
        /// The TextAsset the file is read from (its bytes: a .mid file renamed .bytes). Setting one
        /// stops playback and loads it (see <see cref="Load(byte[])"/>); null unloads. Main thread.
        /// </summary>
        public TextAsset midiFile
        {
            get { return m_MidiFile; }
            set {
                m_MidiFile = value;
                LoadAsset();
            }
        }

        /// <summary>The file loaded, null before one loads.</summary>
        public OrvikMidiFile File { get { return file; } }

        /// <summary>The synth that plays the file; a change applies at the next Play.</summary>
        public OrvikSynth synth
        {
            get { return m_Synth; }
            set { m_Synth = value; }
        }

        /// <summary>
        /// The "Instance" of the Audio Mixer's "Orvik Synth" played when <see cref="synth"/> is
        /// null, 0 .. 63; -1 for none. A change applies at the next Play.
        /// </summary>
        public int mixerInstance
        {
            get { return m_MixerInstance; }
            set { m_MixerInstance = value; }
        }

        /// <summary>Whether the file plays when the component starts, as AudioSource.playOnAwake.</summary>
        public bool playOnStart
        {
            get { return m_PlayOnStart; }
            set { m_PlayOnStart = value; }
        }

        /// <summary>
        /// Whether the file plays again from its start where it ends (its latest end of track);
        /// in effect at once.
        /// </summary>
        public bool loop
        {
            get { return m_Loop; }
            set {
                m_Loop = value;
                if (schedule != null) schedule.Loop = value;
            }
        }

        /// <summary>
        /// The speed factor: 1 as written, 2 twice as fast. A change while playing applies from the
        /// end of what was already handed over. A value that is not a finite number above 0 is
        /// refused with a warning, and the tempo stays (and reads back) as it was.
        /// </summary>
        public float tempo
        {
            get { return appliedTempo; }
            set {
                if (!IsTempo(value)) {
                    Debug.LogWarning("OrvikMidiPlayer: \"Tempo\" cannot be " + Text(value) + "; it stays " +
                                     Text(appliedTempo) + ".");
                    m_Tempo = appliedTempo;
                    return;
                }
                m_Tempo = appliedTempo = value;
                if (schedule != null) schedule.SetTempo(value);
            }
        }

        /// <summary>
        /// Seconds of the file handed to the synth ahead of the audio clock at each Update, 0.1 by
        /// default (at least a frame is); above 10 is taken as 10, a negative or non-finite value
        /// as the default. Longer rides over longer frame hitches; Stop and a new tempo wait for it.
        /// </summary>
        public float scheduleAheadSeconds
        {
            get { return m_ScheduleAheadSeconds; }
            set {
                m_ScheduleAheadSeconds = value >= 0f && !float.IsInfinity(value) ? Math.Min(value, MaxScheduleAheadSeconds)
                                                                                   : DefaultScheduleAheadSeconds;
            }
        }

        /// <summary>Whether the file is playing (or starting); false once it ends, unless it loops.</summary>
        public bool IsPlaying { get { return schedule != null && schedule.Playing; } }

        /// <summary>Events the synth refused (a full queue, a disabled synth): skipped, over every play so far.</summary>
        public long RefusedEvents { get { return refusedBefore + (schedule != null ? schedule.Refused : 0); } }

        /// <summary>A player as the engine makes one (AddComponent); its fields filled from the scene after.</summary>
        public OrvikMidiPlayer()
        {
        }

        /// <summary>Reads a file from bytes, stopping what plays.</summary>
        /// <param name="bytes">A Standard MIDI File's bytes, as written.</param>
        /// <returns>
        /// False, with an error logged naming the byte where the file goes wrong, for null or
        /// anything but a format 0 or 1 MIDI file within the reader's bounds; the player then has
        /// no file.
        /// </returns>
        public bool Load(byte[] bytes)
        {
            Stop();
            OrvikMidiFile read;
            string error;
            bool taken = OrvikMidiFile.TryRead(bytes, out read, out error);
            file = read;
            if (!taken) Debug.LogError("OrvikMidiPlayer: " + error);
            return taken;
        }

        /// <summary>Reads a file from a TextAsset's bytes (a .mid file renamed .bytes), stopping what plays.</summary>
        /// <param name="asset">The asset.</param>
        /// <returns>False as for Load(bytes), and for null.</returns>
        public bool Load(TextAsset asset)
        {
            return asset != null ? Load(asset.bytes) : Load((byte[])null);
        }

        /// <summary>Plays a file already read, stopping what plays.</summary>
        /// <param name="read">The file; null unloads.</param>
        public void Load(OrvikMidiFile read)
        {
            Stop();
            file = read;
        }

        /// <summary>
        /// Plays the file from its start, scheduleAheadSeconds from now, so that its first events are
        /// on time. Main thread.
        /// </summary>
        /// <returns>False, changing nothing, without a file or without a synth or mixer instance to play.</returns>
        public bool Play()
        {
            return PlayAtDspTime(AudioSettings.dspTime + m_ScheduleAheadSeconds);
        }

        /// <summary>
        /// Plays the file from its start at a dspTime: its first tick sounds at that time's frame;
        /// a time already past starts at once. Main thread.
        /// </summary>
        /// <param name="dspTime">The time on AudioSettings.dspTime's clock, in seconds.</param>
        /// <returns>
        /// False, changing nothing, without a file, without a synth or mixer instance, or for a
        /// time that is not finite.
        /// </returns>
        public bool PlayAtDspTime(double dspTime)
        {
            if (file == null || double.IsNaN(dspTime) || double.IsInfinity(dspTime)) return false;
            int rate = OutputRate();
            IOrvikMidiTarget target = Target(rate);
            if (target == null || rate < 1 || rate > OrvikMidiFile.MaxSampleRate) return false;
            Stop();
            if (schedule != null) refusedBefore += schedule.Refused;
            schedule = new OrvikMidiSchedule(file, rate, target);
            schedule.Loop = m_Loop;
            schedule.SetTempo(appliedTempo);
            schedule.Start(FrameOf(dspTime, rate));
            Update();
            return true;
        }

        /// <summary>
        /// Stops after what was already handed to the synth (at most scheduleAheadSeconds):
        /// releases the notes the file struck, lifts the sustain pedal it pressed and centres the
        /// pitch wheel it moved. Nothing when not playing.
        /// </summary>
        public void Stop()
        {
            if (schedule == null || !schedule.Playing) return;
            schedule.Stop(FrameOf(AudioSettings.dspTime, schedule.SampleRate));
        }

        void Awake()
        {
            if (!m_Tempo.Equals(appliedTempo)) tempo = m_Tempo;
            scheduleAheadSeconds = m_ScheduleAheadSeconds;
            LoadAsset();
        }

        void Start()
        {
            if (m_PlayOnStart && file != null) Play();
        }

        void Update()
        {
            if (schedule == null || !schedule.Playing) return;
            int rate = schedule.SampleRate;
            long ahead = (long)Math.Ceiling((double)m_ScheduleAheadSeconds * rate);
            schedule.Advance(FrameOf(AudioSettings.dspTime, rate), ahead);
        }

        void OnDisable()
        {
            Stop();
        }

        // Inspector edits (the serialized fields, as the Inspector or a
        // saved scene left them) through the properties' checks.
        void OnValidate()
        {
            loop = m_Loop;
            if (!m_Tempo.Equals(appliedTempo)) tempo = m_Tempo;
            scheduleAheadSeconds = m_ScheduleAheadSeconds;
            if (m_MidiFile != loadedAsset) LoadAsset();
        }

        void LoadAsset()
        {
            loadedAsset = m_MidiFile;
            if (m_MidiFile != null) {
                Load(m_MidiFile);
            } else {
                Load((OrvikMidiFile)null);
            }
        }

        int OutputRate()
        {
            OrvikContext c = m_Synth != null ? m_Synth.Context : null;
            return c != null ? c.SampleRate : AudioSettings.outputSampleRate;
        }

        IOrvikMidiTarget Target(int rate)
        {
            if (m_Synth != null) return new SynthTarget(m_Synth, rate);
            if (m_MixerInstance >= 0) return new MixerTarget(m_MixerInstance, rate);
            return null;
        }

        static bool IsTempo(float value) { return value > 0f && !float.IsInfinity(value); }
        static string Text(float value) { return value.ToString(CultureInfo.InvariantCulture); }

        // Numbered as the synth numbers dspTime.
        static long FrameOf(double dspTime, int rate)
        {
            double f = Math.Round(dspTime * rate);
            return f <= 0 ? 0 : f >= OrvikContext.MaxFrame ? OrvikContext.MaxFrame : (long)f;
        }

        // A frame's dspTime, which the synth turns back into the same frame.
        sealed class SynthTarget : IOrvikMidiTarget
        {
            readonly OrvikSynth synth;
            readonly double rate;

            public SynthTarget(OrvikSynth synth, int rate)
            {
                this.synth = synth;
                this.rate = rate;
            }

            public bool KeyOn(long frame, int channel, int pitch, int velocity)
            {
                return synth.KeyOnAtDspTime(frame / rate, pitch, velocity);
            }

            public bool KeyOff(long frame, int channel, int pitch, int velocity)
            {
                return synth.KeyOffAtDspTime(frame / rate, pitch, velocity);
            }

            public bool ControlChange(long frame, int channel, int controller, int value)
            {
                return synth.ControlChangeAtDspTime(frame / rate, controller, value);
            }

            public bool PitchBend(long frame, int channel, int value)
            {
                return synth.PitchBendAtDspTime(frame / rate, value);
            }
        }

        sealed class MixerTarget : IOrvikMidiTarget
        {
            readonly int instance;
            readonly double rate;

            public MixerTarget(int instance, int rate)
            {
                this.instance = instance;
                this.rate = rate;
            }

            public bool KeyOn(long frame, int channel, int pitch, int velocity)
            {
                return OrvikMixerSynth.KeyOnAtDspTime(instance, frame / rate, pitch, velocity);
            }

            public bool KeyOff(long frame, int channel, int pitch, int velocity)
            {
                return OrvikMixerSynth.KeyOffAtDspTime(instance, frame / rate, pitch, velocity);
            }

            public bool ControlChange(long frame, int channel, int controller, int value)
            {
                return OrvikMixerSynth.ControlChangeAtDspTime(instance, frame / rate, controller, value);
            }

            public bool PitchBend(long frame, int channel, int value)
            {
                return OrvikMixerSynth.PitchBendAtDspTime(instance, frame / rate, value);
            }
        }
    }
}
