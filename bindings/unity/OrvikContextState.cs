// No engine dependency.
namespace Orvik
{
    /// <summary>
    /// What a retired context hands to its successor (see OrvikContext.Retire and Resume): the
    /// values written to its parameters, exactly as written, the notes held, the events not yet
    /// applied, in the order they were posted, the pitch wheel's position, and the context's
    /// settings (MaxEventsPerCallback, StaleKeyOnSeconds, MaxScheduleAheadSeconds, messages,
    /// Release, Velocity, SustainPedal, PitchBendRange). Immutable.
    /// </summary>
    public sealed class OrvikContextState
    {
        internal readonly string[] Labels;
        internal readonly float[] Values;
        internal readonly int[] HeldCount;
        internal readonly byte[] HeldVelocity;
        internal readonly OrvikEvent[] Pending;  // in order of posting
        internal readonly int SampleRate;
        internal readonly long FrameClock;
        internal readonly OrvikContextSettings Settings;
        internal readonly int Wheel;  // the pitch wheel's position

        internal OrvikContextState(string[] labels, float[] values, int[] heldCount, byte[] heldVelocity,
                                   OrvikEvent[] pending, int sampleRate, long frameClock,
                                   OrvikContextSettings settings, int wheel)
        {
            Wheel = wheel;
            Settings = settings;
            Labels = labels;
            Values = values;
            HeldCount = heldCount;
            HeldVelocity = heldVelocity;
            Pending = pending;
            SampleRate = sampleRate;
            FrameClock = frameClock;
        }

        /// <summary>
        /// The value the successor will give the parameter with this label, when one was
        /// written to it (a write still pending included). Any thread.
        /// </summary>
        /// <param name="label">The parameter's label.</param>
        /// <param name="index">The parameter's index, 0 .. count - 1.</param>
        /// <param name="value">The value the successor will give it; 0 when none was written.</param>
        /// <returns>False when no value was written to it.</returns>
        public bool TryGetValue(string label, int index, out float value)
        {
            value = 0f;
            bool found = false;
            for (int i = 0; i < Labels.Length; ++i) {
                if (Labels[i] != label) continue;
                value = Values[i];
                found = true;
            }
            foreach (OrvikEvent e in Pending) {
                if (!e.Carried || e.A != index) continue;
                value = e.Value;
                found = true;
            }
            return found;
        }

        /// <summary>Notes held (struck and not released) when the context retired.</summary>
        public int HeldNotes
        {
            get {
                int held = 0;
                foreach (int n in HeldCount) held += n;
                return held;
            }
        }

        /// <summary>Events posted and not yet applied when the context retired.</summary>
        public int PendingEvents { get { return Pending.Length; } }
    }
}
