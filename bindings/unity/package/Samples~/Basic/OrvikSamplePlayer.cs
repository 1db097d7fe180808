// Makes its own AudioSource and OrvikSynth when it starts (or uses the
// OrvikSynth already on its GameObject), and plays them two ways: a
// repeating phrase scheduled ahead on AudioSettings.dspTime, so that every
// note starts at its exact frame whatever the frame rate, and notes from
// the keyboard while keys are held (A S D F G H J K: a C major scale).
using Orvik;
using UnityEngine;

public class OrvikSamplePlayer : MonoBehaviour
{
    [Tooltip("MIDI pitches played in turn")]
    public int[] sequence = { 60, 64, 67, 72, 67, 64 };

    [Tooltip("Seconds from one note of the sequence to the next")]
    public double stepSeconds = 0.25;

    [Tooltip("Fraction of a step each note is held")]
    [Range(0.05f, 1f)]
    public float gate = 0.5f;

    [Tooltip("How far ahead notes are handed to the audio thread; more than a frame and an audio buffer")]
    public double scheduleAheadSeconds = 0.1;

    public bool playSequence = true;

    static readonly KeyCode[] keys = { KeyCode.A, KeyCode.S, KeyCode.D, KeyCode.F,
                                       KeyCode.G, KeyCode.H, KeyCode.J, KeyCode.K };
    static readonly int[] keyPitches = { 60, 62, 64, 65, 67, 69, 71, 72 };

    OrvikSynth synth;
    double nextStep;
    int step;

    void OnEnable()
    {
        synth = GetComponent<OrvikSynth>();
        if (synth == null) {
            // The source plays no clip: the synth, its first filter, makes
            // the sound (its Tone is on).
            AudioSource source = gameObject.AddComponent<AudioSource>();
            synth = gameObject.AddComponent<OrvikSynth>();
            source.Play();
        }
        nextStep = AudioSettings.dspTime + scheduleAheadSeconds;
    }

    void Update()
    {
        if (playSequence && sequence.Length > 0) ScheduleSequence();
        for (int i = 0; i < keys.Length; ++i) {
            if (Input.GetKeyDown(keys[i])) synth.KeyOn(keyPitches[i], 110);
            if (Input.GetKeyUp(keys[i])) synth.KeyOff(keyPitches[i]);
        }
    }

    // Every step that starts before now + the lead is handed over with its
    // start and end times; a frame late or early, each still sounds on time.
    void ScheduleSequence()
    {
        double now = AudioSettings.dspTime;
        // After a pause, start again from now rather than catch up.
        if (nextStep < now) nextStep = now + scheduleAheadSeconds;
        while (nextStep < now + scheduleAheadSeconds) {
            int pitch = sequence[step % sequence.Length];
            synth.KeyOnAtDspTime(nextStep, pitch, 100);
            synth.KeyOffAtDspTime(nextStep + stepSeconds * gate, pitch);
            nextStep += stepSeconds;
            ++step;
        }
    }
}
