// Plays a chord through the "Orvik Synth" Audio Mixer effect whose Instance
// is `instance`, every `periodSeconds`, each chord scheduled on
// AudioSettings.dspTime so that its notes start together, on one frame.
// README.md says how to add the effect in the Audio Mixer window.
using Orvik;
using UnityEngine;

public class OrvikMixerChord : MonoBehaviour
{
    [Tooltip("The Instance parameter of the Orvik Synth effect to play")]
    public int instance = 0;

    [Tooltip("MIDI pitches of the chord")]
    public int[] chord = { 60, 64, 67, 71 };

    [Tooltip("Seconds from one chord to the next; each is held half of it")]
    public double periodSeconds = 2.0;

    [Tooltip("How far ahead chords are handed to the audio thread; more than a frame and an audio buffer")]
    public double scheduleAheadSeconds = 0.1;

    double nextChord;
    bool warned;

    void OnEnable()
    {
        // The mixer's clock runs at the output rate; read it on the main thread.
        OrvikMixerSynth.UseOutputSampleRate();
        nextChord = AudioSettings.dspTime + scheduleAheadSeconds;
    }

    void Update()
    {
        double now = AudioSettings.dspTime;
        if (nextChord < now) nextChord = now + scheduleAheadSeconds;
        if (nextChord >= now + scheduleAheadSeconds) return;
        bool taken = true;
        foreach (int pitch in chord) {
            taken &= OrvikMixerSynth.KeyOnAtDspTime(instance, nextChord, pitch, 90);
            taken &= OrvikMixerSynth.KeyOffAtDspTime(instance, nextChord + periodSeconds / 2, pitch);
        }
        if (!taken && !warned) {
            warned = true;
            Debug.LogWarning("OrvikMixerChord: Orvik Synth instance " + instance + " took no note: is the effect " +
                             "on a mixer group that plays, with Instance " + instance + "?");
        }
        nextChord += periodSeconds;
    }

    void OnDisable()
    {
        OrvikMixerSynth.AllNotesOff(instance);
    }
}
