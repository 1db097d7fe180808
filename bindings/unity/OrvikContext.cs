// One native context behind a managed object that any thread may call.
//
// The native library wants one thread per context at a time, while a game
// plays notes and moves parameters from its main thread as the audio thread
// processes. So notes and parameter writes never touch the native context
// where they are made: they are posted to an inbox, and the thread that
// calls Process applies them through the player, each at its own frame and
// in the order they were posted, splitting the native calls there.
//
// The only lock the audio thread takes is the one Dispose also takes, so
// that the context is never deleted under a callback.
//
// No engine dependency.
using System;
using System.Collections.Generic;
using System.Collections.ObjectModel;
using System.Diagnostics;
using System.Threading;

namespace Orvik
{
    /// <summary>
    /// One native context, created and initialised on construction, fed notes and parameter
    /// writes from any thread and processed on the audio thread.
    /// </summary>
    /// <remarks>
    /// Any thread: the note and parameter calls, GetParameter, FindParameter, the counters,
    /// Dispose, Retire. Process belongs on the audio thread; calls from elsewhere wait for it
    /// rather than run beside it. Every call that returns false has changed nothing.
    /// </remarks>
    public sealed class OrvikContext : IDisposable
    {
        /// <summary>Places for events to apply now, and as many again for events at a frame.</summary>
        public const int DefaultQueueCapacity = 1024;

        /// <summary>Events and writes one callback applies at most, by default.</summary>
        public const int DefaultMaxEventsPerCallback = 256;

        /// <summary>How late (seconds) a key-on may be and still sound, by default.</summary>
        public const double DefaultStaleKeyOnSeconds = 0.25;

        /// <summary>How far ahead of the frame clock (seconds) an event may be scheduled, by default.</summary>
        public const double DefaultMaxScheduleAheadSeconds = 60.0;

        /// <summary>
        /// The release time a context starts with, in seconds: a released note fades out by 60 dB
        /// in it. The native library's own default is 0, under which a released note sounds on
        /// while the input does.
        /// </summary>
        public const float DefaultRelease = 0.05f;

        /// <summary>The longest release time, in seconds: SetRelease takes a longer one as this.</summary>
        public const float MaxRelease = 10f;

        /// <summary>
        /// How far the pitch wheel's ends bend when a context is made, in semitones. The native
        /// library's own default is 0, under which the wheel changes nothing.
        /// </summary>
        public const float DefaultPitchBendRange = 2f;

        /// <summary>The widest bend range, in semitones: SetPitchBendRange takes a wider one as this.</summary>
        public const float MaxPitchBendRange = 96f;

        /// <summary>The pitch wheel's centre, where it bends nothing; its positions run from 0 to 16383.</summary>
        public const int PitchWheelCentre = 8192;

        /// <summary>The pitch wheel's highest position.</summary>
        public const int MaxPitchWheel = 16383;

        /// <summary>The most voices a context plays (more is refused with ArgumentOutOfRangeException).</summary>
        public const int MaxVoices = OrvikContextHandle.MaxVoices;

        /// <summary>The frame of an event applied at the next callback's first frame.</summary>
        public const long Unscheduled = long.MinValue;

        /// <summary>
        /// Frames and clock values are kept in 0 .. MaxFrame, far beyond any session, so that no
        /// difference of two of them overflows.
        /// </summary>
        public const long MaxFrame = 1L << 62;

        const int Pitches = 128;

        // The monotonic clock by which unscheduled key-ons age, in ticks of
        // ClockFrequency per second. The tests set their own.
        internal static Func<long> Clock = Stopwatch.GetTimestamp;
        internal static long ClockFrequency = Stopwatch.Frequency;

        readonly OrvikLibrary library;
        readonly OrvikContextHandle handle;
        readonly object processGate = new object();
        readonly OrvikParameter[] parameters;
        readonly ReadOnlyCollection<OrvikParameter> parameterList;
        readonly Dictionary<string, int> indexByName = new Dictionary<string, int>(StringComparer.Ordinal);
        readonly int panicIndex;
        readonly OrvikInbox inbox;
        readonly OrvikPlayer player;
        double staleSeconds, aheadSeconds;
        bool messagesEnabled;
        float release = DefaultRelease;
        bool velocity = true;
        bool sustainPedal = true;
        float pitchBendRange = DefaultPitchBendRange;
        long aheadFrames;

        /// <summary>Native contexts alive in the process (not yet disposed or finalised). Any thread.</summary>
        public static int LiveContexts { get { return OrvikContextHandle.Live; } }

        /// <summary>
        /// A context playing <paramref name="voices"/> voices (below 1 means 1, above
        /// <see cref="MaxVoices"/> is refused) at <paramref name="sampleRate"/> Hz, processing up to
        /// <paramref name="blockSize"/> frames per native call; Process takes buffers of any
        /// length. <paramref name="queueCapacity"/> events to apply now and as many at a frame
        /// may wait at once. The allocator's messages are off: they would be written from the
        /// audio thread. Notes end and follow their velocity: the release time is
        /// <see cref="DefaultRelease"/> and Velocity is on. Throws ArgumentOutOfRangeException for a block size or capacity below 1
        /// or too many voices, and DllNotFoundException or EntryPointNotFoundException without a
        /// matching native library.
        /// </summary>
        /// <param name="sampleRate">The output rate in Hz.</param>
        /// <param name="blockSize">The most frames one call processes, 1 .. 65536.</param>
        /// <param name="voices">Voices, 1 .. 256 (below 1 means 1).</param>
        /// <param name="queueCapacity">Events to apply now that may wait at once, as many again at a frame.</param>
        public OrvikContext(int sampleRate, int blockSize, int voices, int queueCapacity = DefaultQueueCapacity)
            : this(OrvikInstrument.Osc, sampleRate, blockSize, voices, queueCapacity)
        {
        }

        /// <summary>
        /// A context as above playing <paramref name="instrument"/>, from that instrument's native
        /// library. An instrument whose voices have a gate ends its notes with its own envelope:
        /// its context starts with a release time of 0 (see <see cref="EndsItsOwnNotes"/>).
        /// Throws ArgumentOutOfRangeException also for an instrument that does not exist.
        /// </summary>
        /// <param name="instrument">The DSP the voices play.</param>
        /// <param name="sampleRate">The output rate in Hz.</param>
        /// <param name="blockSize">The most frames one call processes, 1 .. 65536.</param>
        /// <param name="voices">Voices, 1 .. 256 (below 1 means 1).</param>
        /// <param name="queueCapacity">Events to apply now that may wait at once, as many again at a frame.</param>
        public OrvikContext(OrvikInstrument instrument, int sampleRate, int blockSize, int voices,
                            int queueCapacity = DefaultQueueCapacity)
        {
            library = OrvikLibrary.Of(instrument);
            Instrument = instrument;
            if (blockSize < 1) throw new ArgumentOutOfRangeException("blockSize", blockSize, "must be at least 1");
            if (queueCapacity < 1) {
                throw new ArgumentOutOfRangeException("queueCapacity", queueCapacity, "must be at least 1");
            }
            if (voices > MaxVoices) {
                throw new ArgumentOutOfRangeException("voices", voices, "at most " + MaxVoices + " voices");
            }
            handle = OrvikContextHandle.Create(library, blockSize, voices);
            try {
                IntPtr context = handle.DangerousGetHandle();
                library.SetMessagesEnabled(context, false);
                library.SetVelocityGain(context, velocity);
                library.SetSustainPedal(context, sustainPedal);
                library.SetPitchBendRange(context, pitchBendRange);
                library.ContextInit(context, sampleRate);
                SampleRate = library.GetSampleRate(context);
                BlockSize = blockSize;
                Voices = Math.Max(voices, 1);
                parameters = ReadParameters(context);
                EndsItsOwnNotes = library.GetParamIndex(context, "gate") >= 0;
                if (EndsItsOwnNotes) release = 0f;
                library.SetReleaseTime(context, release);
            } catch {
                handle.Dispose();
                throw;
            }
            parameterList = new ReadOnlyCollection<OrvikParameter>(parameters);
            panicIndex = FindParameter("Panic");
            inbox = new OrvikInbox(parameters.Length, RoundedCapacity(queueCapacity));
            player = new OrvikPlayer(library, inbox, parameters.Length, blockSize, panicIndex);
            player.PublishInitial(handle.DangerousGetHandle());
            StaleKeyOnSeconds = DefaultStaleKeyOnSeconds;
            MaxScheduleAheadSeconds = DefaultMaxScheduleAheadSeconds;
        }

        // A power of two, as the queue has always reported its capacity.
        static int RoundedCapacity(int capacity)
        {
            int size = 1;
            while (size < capacity && size < (1 << 29)) size <<= 1;
            return size;
        }

        // No other thread knows the context yet: its table is read once.
        OrvikParameter[] ReadParameters(IntPtr context)
        {
            int count = Math.Max(library.GetParamCount(context), 0);
            var table = new OrvikParameter[count];
            for (int i = 0; i < count; ++i) {
                table[i] = new OrvikParameter(i, library.GetParamPath(context, i), library.GetParamLabel(context, i),
                                              library.GetParamMetadata(context, i, "unit"),
                                              library.GetParamMin(context, i), library.GetParamMax(context, i),
                                              library.GetParamInit(context, i));
            }
            // Whatever the library answers for each path and label, so that a
            // path that is also another parameter's label resolves as it does.
            foreach (OrvikParameter p in table) {
                foreach (string name in new[] { p.Path, p.Label }) {
                    if (name != null && !indexByName.ContainsKey(name)) {
                        indexByName[name] = library.GetParamIndex(context, name);
                    }
                }
            }
            return table;
        }

        /// <summary>The instrument the context plays.</summary>
        public OrvikInstrument Instrument { get; private set; }

        /// <summary>
        /// Whether the instrument's voices have a gate, and so end their notes with their own
        /// envelope: then the context starts with a release time of 0 rather than
        /// <see cref="DefaultRelease"/>, which would cut that envelope's release short.
        /// </summary>
        public bool EndsItsOwnNotes { get; private set; }

        /// <summary>The native library the context is made in ("OrvikPlugin_osc", ...).</summary>
        public string LibraryName { get { return library.Name; } }

        /// <summary>The output rate in Hz, as the native context reports it.</summary>
        public int SampleRate { get; private set; }

        /// <summary>Frames one native call processes at most; Process slices longer buffers.</summary>
        public int BlockSize { get; private set; }

        /// <summary>Notes that can sound at once, 1 .. MaxVoices.</summary>
        public int Voices { get; private set; }

        /// <summary>How many parameters the context has.</summary>
        public int ParameterCount { get { return parameters.Length; } }

        /// <summary>Every parameter, by index. Immutable; any thread.</summary>
        public ReadOnlyCollection<OrvikParameter> Parameters { get { return parameterList; } }

        /// <summary>Whether Dispose or Retire has run.</summary>
        public bool IsDisposed { get { return handle.IsClosed; } }

        /// <summary>Events to apply now that may wait at once; as many again at a frame.</summary>
        public int QueueCapacity { get { return inbox.Capacity; } }

        /// <summary>
        /// The frame clock: the index of the next callback's first frame. It counts the frames
        /// processed, unless the caller numbers the frames itself (Process with firstFrame).
        /// </summary>
        public long FrameClock { get { return player.Clock; } }

        /// <summary>
        /// Numbers the next callback's first frame before a Process numbers it (for instance
        /// dspTime times the output rate when the context starts), so that the schedule's
        /// horizon counts from the caller's time. Any thread.
        /// </summary>
        /// <param name="frame">The frame on the frame clock.</param>
        public void AnchorFrameClock(long frame)
        {
            player.SetClock(Math.Min(Math.Max(frame, 0), MaxFrame));
        }

        /// <summary>Events and writes accepted.</summary>
        public long PostedEvents { get { return inbox.Posted; } }

        /// <summary>Events applied (each coalesced parameter write once).</summary>
        public long AppliedEvents { get { return player.Applied; } }

        /// <summary>Events refused: a full queue, or a frame beyond MaxScheduleAheadSeconds.</summary>
        public long RefusedEvents { get { return inbox.Refused; } }

        /// <summary>Parameter writes replaced by a later one before they applied.</summary>
        public long CoalescedWrites { get { return inbox.Coalesced; } }

        /// <summary>Key-ons dropped as stale (see StaleKeyOnSeconds).</summary>
        public long DroppedEvents { get { return player.Dropped; } }

        /// <summary>
        /// Events posted and not yet applied or dropped, with the parameter writes the audio
        /// thread holds back behind them (a snapshot).
        /// </summary>
        public int PendingEvents { get { return inbox.Outstanding + player.PendingWrites; } }

        /// <summary>Events and writes one callback applies at most (at least 1); the rest wait.</summary>
        public int MaxEventsPerCallback
        {
            get { return player.MaxEventsPerCallback; }
            set { player.MaxEventsPerCallback = value; }
        }

        /// <summary>
        /// How late (seconds) a key-on may be when its turn comes and still sound;
        /// PositiveInfinity keeps every one, NaN restores the default.
        /// </summary>
        public double StaleKeyOnSeconds
        {
            get { return Volatile.Read(ref staleSeconds); }
            set {
                double seconds = double.IsNaN(value) ? DefaultStaleKeyOnSeconds : Math.Max(value, 0.0);
                Volatile.Write(ref staleSeconds, seconds);
                player.SetStaleLimits(Saturated(seconds * ClockFrequency), Saturated(seconds * SampleRate));
            }
        }

        /// <summary>
        /// How far (seconds) beyond the frame clock an event may be scheduled: one further ahead
        /// is refused, so that no slot is held for ever. PositiveInfinity lifts the limit, NaN
        /// restores the default.
        /// </summary>
        public double MaxScheduleAheadSeconds
        {
            get { return Volatile.Read(ref aheadSeconds); }
            set {
                double seconds = double.IsNaN(value) ? DefaultMaxScheduleAheadSeconds : Math.Max(value, 0.0);
                Volatile.Write(ref aheadSeconds, seconds);
                Interlocked.Exchange(ref aheadFrames, Saturated(seconds * SampleRate));
            }
        }

        static long Saturated(double value) { return value >= 9.2e18 ? long.MaxValue : (long)value; }

        /// <summary>The index of the parameter with this path or label, -1 when unknown.</summary>
        /// <param name="name">A path or a label, case-sensitive.</param>
        /// <returns>The index, -1 when unknown (or null).</returns>
        public int FindParameter(string name)
        {
            int index;
            return name != null && indexByName.TryGetValue(name, out index) ? index : -1;
        }

        /// <summary>
        /// The last value written, while it waits to be applied; otherwise the native value after
        /// the last callback (a key-on changes the frequency of a single voice, for instance). A
        /// scheduled write shows once applied. 0 for an unknown index.
        /// </summary>
        /// <param name="index">The parameter's index, 0 .. count - 1.</param>
        /// <returns>The value in the parameter's unit; 0 for an unknown parameter.</returns>
        public float GetParameter(int index)
        {
            if (index < 0 || index >= parameters.Length) return 0f;
            float value;
            int serial;
            if (inbox.LastWritten(index, out value, out serial) && serial != 0 &&
                OrvikSerial.Before(player.AppliedSerial(index), serial)) {
                return value;
            }
            return player.PublishedValue(index);
        }

        /// <summary>GetParameter by path or label.</summary>
        /// <param name="name">A path or a label, case-sensitive.</param>
        /// <returns>The value in the parameter's unit; 0 for an unknown parameter.</returns>
        public float GetParameter(string name)
        {
            return GetParameter(FindParameter(name));
        }

        /// <summary>
        /// Writes a parameter at the next callback's first frame, clamped to its range, in its
        /// place among the events posted before and after it. Never refused for a full queue:
        /// writes between two callbacks coalesce, the last one wins.
        /// </summary>
        /// <param name="index">The parameter's index, 0 .. ParameterCount - 1.</param>
        /// <param name="value">The value in the parameter's unit; clamped to Min .. Max.</param>
        /// <returns>False, changing nothing, for an unknown index, a value that is not finite, or after Dispose.</returns>
        public bool SetParameter(int index, float value)
        {
            if (!IsParameter(index)) return Refused(OrvikRefusal.UnknownParameter);
            if (!IsFinite(value)) return Refused(OrvikRefusal.ValueNotFinite);
            return inbox.PostWrite(index, Clamped(index, value)) || Refused(OrvikRefusal.Disposed);
        }

        /// <summary>SetParameter by path or label (case-sensitive).</summary>
        /// <param name="name">A path ("/Polyphonic/Voices/Oscillator/volume") or a label ("volume").</param>
        /// <param name="value">The value in the parameter's unit; clamped to Min .. Max.</param>
        /// <returns>False, changing nothing, for an unknown name, a value that is not finite, or after Dispose.</returns>
        public bool SetParameter(string name, float value)
        {
            return SetParameter(FindParameter(name), value);
        }

        /// <summary>
        /// The native contract: the value as given, outside the range too (it must still be
        /// finite). Kept exactly across Retire and Resume.
        /// </summary>
        /// <param name="index">The parameter's index, 0 .. ParameterCount - 1.</param>
        /// <param name="value">Any finite value, stored as given.</param>
        /// <returns>False, changing nothing, for an unknown index, a value that is not finite, or after Dispose.</returns>
        public bool SetParameterUnclamped(int index, float value)
        {
            if (!IsParameter(index)) return Refused(OrvikRefusal.UnknownParameter);
            if (!IsFinite(value)) return Refused(OrvikRefusal.ValueNotFinite);
            return inbox.PostWrite(index, value) || Refused(OrvikRefusal.Disposed);
        }

        /// <summary>SetParameterUnclamped by path or label (case-sensitive).</summary>
        /// <param name="name">A path or a label.</param>
        /// <param name="value">Any finite value, stored as given.</param>
        /// <returns>False, changing nothing, for an unknown name, a value that is not finite, or after Dispose.</returns>
        public bool SetParameterUnclamped(string name, float value)
        {
            return SetParameterUnclamped(FindParameter(name), value);
        }

        /// <summary>A write at a frame of the frame clock, clamped; it takes a place in the queue.</summary>
        /// <param name="frame">The frame it applies at; one already past applies at the next callback's first frame.</param>
        /// <param name="index">The parameter's index.</param>
        /// <param name="value">The value in the parameter's unit; clamped to Min .. Max.</param>
        /// <returns>
        /// False, changing nothing, for an unknown index, a value that is not finite, a frame more
        /// than MaxScheduleAheadSeconds ahead, a full queue, or after Dispose.
        /// </returns>
        public bool SetParameterAtFrame(long frame, int index, float value)
        {
            return SetParameterAt(OrvikWhen.AtFrame(frame), index, value);
        }

        /// <summary>SetParameterAtFrame by path or label (case-sensitive).</summary>
        /// <param name="frame">The frame it applies at.</param>
        /// <param name="name">A path or a label.</param>
        /// <param name="value">The value in the parameter's unit; clamped to Min .. Max.</param>
        /// <returns>False as for SetParameterAtFrame by index, and for an unknown name.</returns>
        public bool SetParameterAtFrame(long frame, string name, float value)
        {
            return SetParameterAtFrame(frame, FindParameter(name), value);
        }

        internal bool SetParameterAt(OrvikWhen when, int index, float value)
        {
            if (!IsParameter(index)) return Refused(OrvikRefusal.UnknownParameter);
            if (!IsFinite(value)) return Refused(OrvikRefusal.ValueNotFinite);
            var e = new OrvikEvent(OrvikEventKind.SetParameter, index, 0, 0, Clamped(index, value));
            return Post(ref e, when);
        }

        /// <summary>A note at the next callback's first frame; as in MIDI, velocity 0 is a key-off.</summary>
        /// <param name="pitch">MIDI pitch, 0 .. 127 (69 is A4, 440 Hz).</param>
        /// <param name="velocity">MIDI velocity, 0 .. 127; 0 releases the note instead.</param>
        /// <param name="channel">MIDI channel, passed on and ignored by the library.</param>
        /// <returns>False, changing nothing, for a pitch or velocity outside 0 .. 127, a full queue, or after Dispose.</returns>
        public bool KeyOn(int pitch, int velocity, int channel = 0)
        {
            return KeyOnAt(OrvikWhen.Now, pitch, velocity, channel);
        }

        /// <summary>KeyOn at a frame of the frame clock (one in the past applies at once).</summary>
        /// <param name="frame">The frame it applies at.</param>
        /// <param name="pitch">MIDI pitch, 0 .. 127.</param>
        /// <param name="velocity">MIDI velocity, 0 .. 127; 0 releases the note instead.</param>
        /// <param name="channel">MIDI channel, ignored by the library.</param>
        /// <returns>False as for KeyOn, and for a frame more than MaxScheduleAheadSeconds ahead.</returns>
        public bool KeyOnAtFrame(long frame, int pitch, int velocity, int channel = 0)
        {
            return KeyOnAt(OrvikWhen.AtFrame(frame), pitch, velocity, channel);
        }

        internal bool KeyOnAt(OrvikWhen when, int pitch, int velocity, int channel = 0)
        {
            if (!IsMidi(pitch) || !IsMidi(velocity)) return Refused(OrvikRefusal.OutOfRange);
            if (velocity == 0) return KeyOffAt(when, pitch, 0, channel);
            var e = new OrvikEvent(OrvikEventKind.KeyOn, channel, pitch, velocity, 0f);
            return Post(ref e, when);
        }

        /// <summary>Releases the oldest voice playing a pitch, at the next callback's first frame.</summary>
        /// <param name="pitch">MIDI pitch, 0 .. 127.</param>
        /// <param name="velocity">MIDI note-off velocity, 0 .. 127, passed on and ignored by the library.</param>
        /// <param name="channel">MIDI channel, ignored by the library.</param>
        /// <returns>False, changing nothing, for a pitch or velocity outside 0 .. 127, a full queue, or after Dispose.</returns>
        public bool KeyOff(int pitch, int velocity = 0, int channel = 0)
        {
            return KeyOffAt(OrvikWhen.Now, pitch, velocity, channel);
        }

        /// <summary>KeyOff at a frame of the frame clock.</summary>
        /// <param name="frame">The frame it applies at.</param>
        /// <param name="pitch">MIDI pitch, 0 .. 127.</param>
        /// <param name="velocity">MIDI note-off velocity, 0 .. 127, ignored by the library.</param>
        /// <param name="channel">MIDI channel, ignored by the library.</param>
        /// <returns>False as for KeyOff, and for a frame more than MaxScheduleAheadSeconds ahead.</returns>
        public bool KeyOffAtFrame(long frame, int pitch, int velocity = 0, int channel = 0)
        {
            return KeyOffAt(OrvikWhen.AtFrame(frame), pitch, velocity, channel);
        }

        internal bool KeyOffAt(OrvikWhen when, int pitch, int velocity = 0, int channel = 0)
        {
            if (!IsMidi(pitch) || !IsMidi(velocity)) return Refused(OrvikRefusal.OutOfRange);
            var e = new OrvikEvent(OrvikEventKind.KeyOff, channel, pitch, velocity, 0f);
            return Post(ref e, when);
        }

        /// <summary>A MIDI controller at the next callback's first frame; 120 and 123 release every voice.</summary>
        /// <param name="controller">MIDI controller number, 0 .. 127.</param>
        /// <param name="value">Its value, 0 .. 127.</param>
        /// <param name="channel">MIDI channel, ignored by the library.</param>
        /// <returns>False, changing nothing, for a controller or value outside 0 .. 127, a full queue, or after Dispose.</returns>
        public bool ControlChange(int controller, int value, int channel = 0)
        {
            return ControlChangeAt(OrvikWhen.Now, controller, value, channel);
        }

        /// <summary>ControlChange at a frame of the frame clock.</summary>
        /// <param name="frame">The frame it applies at.</param>
        /// <param name="controller">MIDI controller number, 0 .. 127.</param>
        /// <param name="value">Its value, 0 .. 127.</param>
        /// <param name="channel">MIDI channel, ignored by the library.</param>
        /// <returns>False as for ControlChange, and for a frame more than MaxScheduleAheadSeconds ahead.</returns>
        public bool ControlChangeAtFrame(long frame, int controller, int value, int channel = 0)
        {
            return ControlChangeAt(OrvikWhen.AtFrame(frame), controller, value, channel);
        }

        internal bool ControlChangeAt(OrvikWhen when, int controller, int value, int channel = 0)
        {
            if (!IsMidi(controller) || !IsMidi(value)) return Refused(OrvikRefusal.OutOfRange);
            var e = new OrvikEvent(OrvikEventKind.ControlChange, channel, controller, value, 0f);
            return Post(ref e, when);
        }

        /// <summary>Releases every voice, or silences them at once when hard, at the next callback's first frame.</summary>
        /// <param name="hard">True silences at once; false releases, as a key-off does.</param>
        /// <returns>False, changing nothing, for a full queue or after Dispose.</returns>
        public bool AllNotesOff(bool hard = false)
        {
            return AllNotesOffAt(OrvikWhen.Now, hard);
        }

        /// <summary>AllNotesOff at a frame of the frame clock.</summary>
        /// <param name="frame">The frame it applies at.</param>
        /// <param name="hard">True silences at once; false releases.</param>
        /// <returns>False as for AllNotesOff, and for a frame more than MaxScheduleAheadSeconds ahead.</returns>
        public bool AllNotesOffAtFrame(long frame, bool hard = false)
        {
            return AllNotesOffAt(OrvikWhen.AtFrame(frame), hard);
        }

        internal bool AllNotesOffAt(OrvikWhen when, bool hard = false)
        {
            var e = new OrvikEvent(OrvikEventKind.AllNotesOff, hard ? 1 : 0, 0, 0, 0f);
            return Post(ref e, when);
        }

        /// <summary>
        /// The pitch wheel at the next callback's first frame. Every note sounding glides to its
        /// bent pitch, and a note struck while the wheel is off centre starts bent.
        /// </summary>
        /// <param name="value">
        /// The wheel's position, 0 .. 16383: <see cref="PitchWheelCentre"/> bends nothing, the ends
        /// bend by <see cref="PitchBendRange"/> semitones.
        /// </param>
        /// <param name="channel">MIDI channel, passed on and ignored by the library.</param>
        /// <returns>False, changing nothing, for a value outside 0 .. 16383, a full queue, or after Dispose.</returns>
        public bool PitchBend(int value, int channel = 0)
        {
            return PitchBendAt(OrvikWhen.Now, value, channel);
        }

        /// <summary>PitchBend at a frame of the frame clock.</summary>
        /// <param name="frame">The frame it applies at.</param>
        /// <param name="value">The wheel's position, 0 .. 16383, 8192 the centre.</param>
        /// <param name="channel">MIDI channel, ignored by the library.</param>
        /// <returns>False as for PitchBend, and for a frame more than MaxScheduleAheadSeconds ahead.</returns>
        public bool PitchBendAtFrame(long frame, int value, int channel = 0)
        {
            return PitchBendAt(OrvikWhen.AtFrame(frame), value, channel);
        }

        internal bool PitchBendAt(OrvikWhen when, int value, int channel = 0)
        {
            if (value < 0 || value > MaxPitchWheel) return Refused(OrvikRefusal.OutOfRange);
            var e = new OrvikEvent(OrvikEventKind.PitchBend, channel, value, 0, 0f);
            return Post(ref e, when);
        }

        /// <summary>
        /// The allocator's diagnostic lines on standard output, from the next callback on. They
        /// are written from the audio thread: for debugging.
        /// </summary>
        /// <param name="enabled">On or off.</param>
        public void SetMessagesEnabled(bool enabled)
        {
            Volatile.Write(ref messagesEnabled, enabled);
            player.RequestMessages(enabled);
        }

        /// <summary>Whether the allocator's lines are on, as last set (off when made).</summary>
        public bool MessagesEnabled { get { return Volatile.Read(ref messagesEnabled); } }

        /// <summary>
        /// How a released note ends, from the next callback on: from its release (a key-off,
        /// AllNotesOff, controllers 120 and 123) its output falls by 60 dB in
        /// <paramref name="seconds"/>, then it is silent and its voice free; a note struck again
        /// sounds at full level at once, and a hard AllNotesOff and "Panic" still silence at once.
        /// 0 is the native library's default: a released note sounds on until its own output is
        /// silent, which with a sounding input (a constant tone, say) is never. A time above
        /// <see cref="MaxRelease"/> is taken as that. False, changing nothing, for a negative or
        /// non-finite time.
        /// </summary>
        /// <param name="seconds">The release time in seconds.</param>
        /// <returns>False, changing nothing, for a negative or non-finite time.</returns>
        public bool SetRelease(float seconds)
        {
            if (float.IsNaN(seconds) || float.IsInfinity(seconds) || seconds < 0f) return false;
            float taken = Math.Min(seconds, MaxRelease);
            Volatile.Write(ref release, taken);
            player.RequestRelease(taken);
            return true;
        }

        /// <summary>The release time in seconds, as last set (<see cref="DefaultRelease"/> when made).</summary>
        public float Release { get { return Volatile.Read(ref release); } }

        /// <summary>
        /// Whether a note's velocity sets its loudness, from the next callback on: when on, each
        /// voice's output is multiplied by its velocity / 127 for the note's life, so velocity 64
        /// sounds 20·log10(64/127), about 5.95 dB, below 127. Off, the native library's default:
        /// every velocity sounds the same.
        /// </summary>
        /// <param name="enabled">On or off.</param>
        public void SetVelocity(bool enabled)
        {
            Volatile.Write(ref velocity, enabled);
            player.RequestVelocity(enabled);
        }

        /// <summary>Whether a note's velocity sets its loudness, as last set (on when made).</summary>
        public bool Velocity { get { return Volatile.Read(ref velocity); } }

        /// <summary>
        /// Whether controller 64 is the sustain pedal, from the next callback on: while it is down
        /// (ControlChange(64, v) with v of 64 or above) every key-off is held and its note sounds
        /// on; lifting it (v below 64) releases the notes whose keys are up. AllNotesOff and
        /// controllers 120 and 123 release held notes too. Off, the native library's default:
        /// controller 64 does nothing; turning it off lifts the pedal.
        /// </summary>
        /// <param name="enabled">On or off.</param>
        public void SetSustainPedal(bool enabled)
        {
            Volatile.Write(ref sustainPedal, enabled);
            player.RequestSustainPedal(enabled);
        }

        /// <summary>Whether controller 64 is the sustain pedal, as last set (on when made).</summary>
        public bool SustainPedal { get { return Volatile.Read(ref sustainPedal); } }

        /// <summary>
        /// How far the pitch wheel's ends bend, in semitones, from the next callback on (the notes
        /// sounding follow at once). 0, the native library's default, makes the wheel change
        /// nothing; a range above <see cref="MaxPitchBendRange"/> is taken as that.
        /// </summary>
        /// <param name="semitones">How far the wheel's ends bend, in semitones.</param>
        /// <returns>False, changing nothing, for a negative or non-finite range.</returns>
        public bool SetPitchBendRange(float semitones)
        {
            if (float.IsNaN(semitones) || float.IsInfinity(semitones) || semitones < 0f) return false;
            float taken = Math.Min(semitones, MaxPitchBendRange);
            Volatile.Write(ref pitchBendRange, taken);
            player.RequestPitchBendRange(taken);
            return true;
        }

        /// <summary>The bend range in semitones, as last set (<see cref="DefaultPitchBendRange"/> when made).</summary>
        public float PitchBendRange { get { return Volatile.Read(ref pitchBendRange); } }

        /// <summary>
        /// Audio thread. Applies the events due, then processes the interleaved buffer in place,
        /// splitting the native calls at each event's frame and at the block size, so every whole
        /// frame is processed whatever the buffer's length. The DSP has two channels: channels
        /// from index 2 up are left as they came. The buffer is pinned, never copied. False
        /// (buffer untouched) after Dispose or for no buffer or no channels. Allocates nothing.
        /// </summary>
        /// <param name="interleaved">Interleaved frames, processed in place.</param>
        /// <param name="channels">Floats per frame.</param>
        /// <returns>False, leaving the buffer untouched, after Dispose, for no buffer or no channels (or an input shorter than the output).</returns>
        public bool Process(float[] interleaved, int channels)
        {
            return Process(interleaved, channels, player.Clock);
        }

        /// <summary>
        /// Process with the buffer's first frame numbered by the caller (for instance dspTime
        /// times the output rate); the frame clock follows.
        /// </summary>
        /// <param name="interleaved">Interleaved frames, processed in place.</param>
        /// <param name="channels">Floats per frame.</param>
        /// <param name="firstFrame">The buffer's first frame on the frame clock (for instance dspTime times the output rate).</param>
        /// <returns>False, leaving the buffer untouched, after Dispose, for no buffer or no channels (or an input shorter than the output).</returns>
        public bool Process(float[] interleaved, int channels, long firstFrame)
        {
            return Process(interleaved, interleaved, channels, firstFrame);
        }

        /// <summary>
        /// Audio thread. As Process, reading the input from a buffer of its own (at least as long
        /// as the output; a constant input need not be refilled): the native contract, so output
        /// channels from index 2 up are zeroed. When the two are the same buffer, as Process.
        /// False also for an input shorter than the output.
        /// </summary>
        /// <param name="input">Interleaved input frames.</param>
        /// <param name="output">Interleaved output frames (may be the input).</param>
        /// <param name="channels">Floats per frame.</param>
        /// <param name="firstFrame">The buffer's first frame on the frame clock (for instance dspTime times the output rate).</param>
        /// <returns>False, leaving the buffer untouched, after Dispose, for no buffer or no channels (or an input shorter than the output).</returns>
        public unsafe bool Process(float[] input, float[] output, int channels, long firstFrame)
        {
            if (input == null || output == null || channels < 1 || input.Length < output.Length) return false;
            lock (processGate) {
                if (handle.IsClosed) return false;
                long start = Math.Min(Math.Max(firstFrame, 0), MaxFrame);
                int frames = output.Length / channels;
                fixed (float* i = input, o = output) {
                    player.Process(handle.DangerousGetHandle(), i, o, frames, channels, start, input == output);
                }
                return true;
            }
        }

        /// <summary>
        /// Deletes the native context, after any Process running on another thread has returned.
        /// Events posted afterwards are refused. Any thread; a second call does nothing.
        /// </summary>
        public void Dispose()
        {
            lock (processGate) {
                inbox.Close();
                handle.Dispose();
            }
        }

        /// <summary>
        /// Disposes the context and returns what its successor needs to go on where it stopped
        /// (see Resume). After a first Dispose the notes held and events pending are still there
        /// to take.
        /// </summary>
        /// <returns>What the successor needs: give it to Resume.</returns>
        public OrvikContextState Retire()
        {
            Dispose();
            var labels = new List<string>();
            var values = new List<float>();
            var pending = new List<OrvikEvent>();
            player.CopyPendingTo(pending);
            inbox.DrainTo(pending);
            for (int i = 0; i < parameters.Length; ++i) {
                float written;
                int serial;
                // "Panic" is a button: pressed again, it would silence the
                // notes struck again in the successor.
                if (!inbox.LastWritten(i, out written, out serial) || i == panicIndex) continue;
                if (serial != 0 && OrvikSerial.Before(player.AppliedSerial(i), serial)) {
                    // Not applied yet: it keeps its place among the events.
                    var e = new OrvikEvent(OrvikEventKind.SetParameter, i, 0, 0, written);
                    e.Serial = serial;
                    e.Carried = true;
                    pending.Add(e);
                } else {
                    labels.Add(parameters[i].Label);
                    values.Add(player.PublishedValue(i));
                }
            }
            return new OrvikContextState(labels.ToArray(), values.ToArray(), player.HeldCountCopy(),
                                         player.HeldVelocityCopy(), InPostingOrder(pending), SampleRate,
                                         player.Clock, OrvikContextSettings.Of(this), player.Wheel);
        }

        // Insertion sort: most of it is in order already, and a plain loop
        // needs nothing generic over the event type.
        static OrvikEvent[] InPostingOrder(List<OrvikEvent> events)
        {
            OrvikEvent[] sorted = events.ToArray();
            for (int i = 1; i < sorted.Length; ++i) {
                OrvikEvent e = sorted[i];
                int at = i;
                while (at > 0 && OrvikSerial.Before(e.Serial, sorted[at - 1].Serial)) {
                    sorted[at] = sorted[at - 1];
                    --at;
                }
                sorted[at] = e;
            }
            return sorted;
        }

        /// <summary>
        /// Goes on from a retired context, before the first Process: its settings are the old
        /// one's, its frame clock continues the old one's, its parameters take the values the old one had, exactly (by label), the
        /// pitch wheel goes where it was and the notes held there are struck again at the first
        /// frame (up to the voice count each), then
        /// the pending events follow in their order, scheduled ones at the same time (frames
        /// rescaled when the rate differs). Returns how many events could not be carried over
        /// (the queue was full). Null does nothing.
        /// </summary>
        /// <param name="state">What a retired context left (from Retire); null does nothing.</param>
        /// <returns>How many events could not be carried over (the queue was full).</returns>
        public int Resume(OrvikContextState state)
        {
            if (state == null) return 0;
            state.Settings.ApplyTo(this);
            player.SetClock(Rescaled(state.FrameClock, state.SampleRate));
            for (int i = 0; i < state.Labels.Length; ++i) SetParameterUnclamped(state.Labels[i], state.Values[i]);
            int lost = 0;
            // Before the notes, so that they start bent as they were.
            if (state.Wheel != PitchWheelCentre && !PitchBend(state.Wheel)) ++lost;
            for (int pitch = 0; pitch < Pitches; ++pitch) {
                for (int n = Math.Min(state.HeldCount[pitch], Voices); n > 0; --n) {
                    if (!KeyOn(pitch, state.HeldVelocity[pitch])) ++lost;
                }
            }
            foreach (OrvikEvent old in state.Pending) {
                OrvikEvent e = old;
                if (e.Carried) {
                    if (!SetParameterUnclamped(e.A, e.Value)) ++lost;
                    continue;
                }
                long frame = e.Frame == Unscheduled ? Unscheduled : Rescaled(e.Frame, state.SampleRate);
                // A dspTime keeps its own frame at this rate, which rescaling could miss by one.
                if (e.Frame != Unscheduled && !double.IsNaN(e.DspTime)) FrameOfDspTime(e.DspTime, SampleRate, out frame);
                if (!Post(ref e, frame, e.Posted)) ++lost;
            }
            return lost;
        }

        long Rescaled(long frame, int fromRate)
        {
            if (fromRate == SampleRate || fromRate <= 0) return frame;
            return Math.Min((long)Math.Round((double)frame * SampleRate / fromRate), MaxFrame);
        }

        static bool IsFinite(float value) { return !float.IsNaN(value) && !float.IsInfinity(value); }
        static bool IsMidi(int value) { return value >= 0 && value <= 127; }
        bool IsParameter(int index) { return index >= 0 && index < parameters.Length; }

        float Clamped(int index, float value)
        {
            OrvikParameter p = parameters[index];
            return value < p.Min ? p.Min : value > p.Max ? p.Max : value;
        }

        bool Post(ref OrvikEvent e, OrvikWhen when)
        {
            long frame = when.Frame;
            if (when.OnDspTime) {
                if (!FrameOfDspTime(when.DspTime, SampleRate, out frame)) return Refused(OrvikRefusal.TimeNotFinite);
                e.DspTime = when.DspTime;
            }
            return Post(ref e, frame, Clock());
        }

        bool Post(ref OrvikEvent e, long frame, long postedAt)
        {
            e.Frame = frame == Unscheduled ? Unscheduled : Math.Min(Math.Max(frame, 0), MaxFrame);
            e.Posted = postedAt;
            if (e.Frame != Unscheduled && e.Frame - player.Clock > Interlocked.Read(ref aheadFrames)) {
                inbox.CountRefused();
                return Refused(OrvikRefusal.TooFarAhead);
            }
            return inbox.Post(ref e) || Refused(inbox.IsClosed ? OrvikRefusal.Disposed : OrvikRefusal.QueueFull);
        }

        // Why the last call on this thread that returned false did: read by
        // the component right after, to tell the developer.
        [ThreadStatic] static OrvikRefusal lastRefusal;

        internal static OrvikRefusal LastRefusal { get { return lastRefusal; } }

        static bool Refused(OrvikRefusal why)
        {
            lastRefusal = why;
            return false;
        }

        // A dspTime (seconds) as a frame at `sampleRate`, rounded to the
        // nearest as dspTime counts frames: a time before 0 is frame 0, one
        // beyond MaxFrame is MaxFrame. False for a time that is not finite.
        internal static bool FrameOfDspTime(double dspTime, int sampleRate, out long frame)
        {
            frame = 0;
            if (double.IsNaN(dspTime) || double.IsInfinity(dspTime)) return false;
            double f = Math.Round(dspTime * sampleRate);
            frame = f <= 0 ? 0 : f >= MaxFrame ? MaxFrame : (long)f;
            return true;
        }
    }
}
