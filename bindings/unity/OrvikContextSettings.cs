// No engine dependency.
namespace Orvik
{
    // The settings a context is tuned with after it is made, carried by
    // Retire to the successor so that a re-creation loses none of them. A
    // new setting is one field here, read in Of and set in ApplyTo.
    internal struct OrvikContextSettings
    {
        public int MaxEventsPerCallback;
        public double StaleKeyOnSeconds;
        public double MaxScheduleAheadSeconds;
        public bool MessagesEnabled;
        public float Release;
        // A release time is carried between instruments that end their
        // notes alike: an instrument with its own envelope starts at 0.
        public bool EndsItsOwnNotes;
        public bool Velocity;
        public bool SustainPedal;
        public float PitchBendRange;

        public static OrvikContextSettings Of(OrvikContext context)
        {
            return new OrvikContextSettings {
                MaxEventsPerCallback = context.MaxEventsPerCallback,
                StaleKeyOnSeconds = context.StaleKeyOnSeconds,
                MaxScheduleAheadSeconds = context.MaxScheduleAheadSeconds,
                MessagesEnabled = context.MessagesEnabled,
                Release = context.Release,
                EndsItsOwnNotes = context.EndsItsOwnNotes,
                Velocity = context.Velocity,
                SustainPedal = context.SustainPedal,
                PitchBendRange = context.PitchBendRange,
            };
        }

        public void ApplyTo(OrvikContext context)
        {
            context.MaxEventsPerCallback = MaxEventsPerCallback;
            context.StaleKeyOnSeconds = StaleKeyOnSeconds;
            context.MaxScheduleAheadSeconds = MaxScheduleAheadSeconds;
            context.SetMessagesEnabled(MessagesEnabled);
            if (EndsItsOwnNotes == context.EndsItsOwnNotes) context.SetRelease(Release);
            context.SetVelocity(Velocity);
            context.SetSustainPedal(SustainPedal);
            context.SetPitchBendRange(PitchBendRange);
        }
    }
}
