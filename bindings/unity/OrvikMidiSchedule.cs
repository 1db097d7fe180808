// A MIDI file's events laid on the output's frames and handed to a target
// a little ahead of time, as the clock moves: the engine-free core of
// OrvikMidiPlayer.
//
// An event's output frame is the frame where its pass of the file started
// plus its frame in the file, at the output rate, over the tempo factor:
// outAnchor + round((fileFrame - fileAnchor) / tempo). At the written tempo
// the anchors are whole frames and the sum is exact, so every event lands on
// the frame the file gives it. A tempo change moves the anchors to the end
// of what was already handed over, so nothing handed over moves and the
// rest follows at the new speed. A loop's next pass starts where the file
// ends (its latest end of track).
//
// The schedule never hands over an event in the past: when the clock has
// run past the next event (the game stalled for longer than the look-ahead)
// the timeline moves on with it, keeping the music's rhythm.
//
// It counts the notes it struck and not yet released, and whether it holds
// the sustain pedal down or the wheel off centre, so that stopping (or the
// file's end) releases exactly what it started.
//
// No engine dependency; allocates nothing once made.
using System;

namespace Orvik
{
    // Where the schedule's events go, each at an output frame: a synth
    // component, a mixer instance, or a test's recorder. False: refused.
    internal interface IOrvikMidiTarget
    {
        bool KeyOn(long frame, int channel, int pitch, int velocity);
        bool KeyOff(long frame, int channel, int pitch, int velocity);
        bool ControlChange(long frame, int channel, int controller, int value);
        bool PitchBend(long frame, int channel, int value);
    }

    internal sealed class OrvikMidiSchedule
    {
        const int Pitches = 128, Sustain = 64, PedalDown = 64, WheelCentre = 8192;
        const int AllSoundOff = 120, AllNotesOff = 123;

        readonly OrvikMidiFile file;
        readonly IOrvikMidiTarget target;
        readonly int rate;
        readonly long fileEnd;

        // Notes struck and not released, by pitch; the pedal and the wheel.
        readonly int[] held = new int[Pitches];
        bool pedalDown, wheelMoved;

        long outAnchor, passStart, horizon, lastFrame;
        double fileAnchor, tempo = 1.0;
        int next;

        public OrvikMidiSchedule(OrvikMidiFile file, int sampleRate, IOrvikMidiTarget target)
        {
            this.file = file;
            this.target = target;
            rate = sampleRate;
            fileEnd = file.EndFrame(sampleRate);
        }

        public bool Playing { get; private set; }
        public bool Loop { get; set; }
        public int SampleRate { get { return rate; } }

        // Events the target refused: they are skipped, not tried again.
        public long Refused { get; private set; }

        // The frame up to which events have been handed over.
        public long Horizon { get { return horizon; } }

        public double Tempo { get { return tempo; } }

        // Playing from the file's start at an output frame.
        public void Start(long frame)
        {
            if (Playing) Stop(frame);
            next = 0;
            outAnchor = passStart = horizon = lastFrame = frame;
            fileAnchor = 0.0;
            Playing = true;
        }

        // Speed factor (2 plays twice as fast), from the horizon on.
        public void SetTempo(double factor)
        {
            if (!(factor > 0.0) || double.IsInfinity(factor)) return;
            fileAnchor += (horizon - outAnchor) * tempo;
            outAnchor = horizon;
            tempo = factor;
        }

        long OutFrame(long fileFrame)
        {
            return outAnchor + (long)Math.Floor((fileFrame - fileAnchor) / tempo + 0.5);
        }

        // Hands over every event before now + ahead frames.
        public void Advance(long now, long ahead)
        {
            if (!Playing) return;
            long limit = now + Math.Max(ahead, 1);
            while (Playing) {
                bool passDone = next == file.EventCount;
                long frame = OutFrame(passDone ? fileEnd : file.FrameOf(next, rate));
                if (frame < now) {
                    // Late: the timeline moves to now rather than crowd the past.
                    long late = now - frame;
                    outAnchor += late;
                    passStart += late;
                    frame = now;
                }
                if (frame >= limit) break;
                if (passDone) {
                    EndPass(frame);
                } else {
                    Send(next++, frame);
                }
            }
            horizon = Math.Max(horizon, limit);
        }

        void EndPass(long frame)
        {
            if (!Loop || fileEnd == 0) {
                Release(Math.Max(frame, lastFrame));
                Playing = false;
                return;
            }
            // A pass takes a frame at least, however fast the tempo.
            long start = Math.Max(frame, passStart + 1);
            next = 0;
            outAnchor = passStart = start;
            fileAnchor = 0.0;
        }

        void Send(int index, long frame)
        {
            OrvikMidiFile.Event e = file[index];
            bool taken = false;
            switch (e.Kind) {
            case OrvikMidiFile.EventKind.NoteOn:
                taken = target.KeyOn(frame, e.Channel, e.Data1, e.Data2);
                if (taken) ++held[e.Data1];
                break;
            case OrvikMidiFile.EventKind.NoteOff:
                taken = target.KeyOff(frame, e.Channel, e.Data1, e.Data2);
                if (taken && held[e.Data1] > 0) --held[e.Data1];
                break;
            case OrvikMidiFile.EventKind.ControlChange:
                taken = target.ControlChange(frame, e.Channel, e.Data1, e.Data2);
                if (taken) Controlled(e.Data1, e.Data2);
                break;
            case OrvikMidiFile.EventKind.PitchBend:
                taken = target.PitchBend(frame, e.Channel, e.Data2);
                if (taken) wheelMoved = e.Data2 != WheelCentre;
                break;
            }
            if (taken) {
                lastFrame = Math.Max(lastFrame, frame);
            } else {
                ++Refused;
            }
        }

        void Controlled(int controller, int value)
        {
            if (controller == Sustain) pedalDown = value >= PedalDown;
            if (controller == AllSoundOff || controller == AllNotesOff) Array.Clear(held, 0, held.Length);
        }

        // Stops after what was handed over: the notes it struck are released
        // at the latest frame handed over (or now, when later), then the
        // pedal is lifted and the wheel centred.
        public void Stop(long now)
        {
            if (!Playing) return;
            Release(Math.Max(now, lastFrame));
            Playing = false;
        }

        void Release(long frame)
        {
            for (int pitch = 0; pitch < Pitches; ++pitch) {
                for (; held[pitch] > 0; --held[pitch]) {
                    if (!target.KeyOff(frame, 0, pitch, 0)) ++Refused;
                }
            }
            if (pedalDown && !target.ControlChange(frame, 0, Sustain, 0)) ++Refused;
            if (wheelMoved && !target.PitchBend(frame, 0, WheelCentre)) ++Refused;
            pedalDown = wheelMoved = false;
            lastFrame = Math.Max(lastFrame, frame);
        }
    }
}
