// The plug-in as a component: add it to a GameObject with a playing
// AudioSource (a clip is not needed) and call KeyOn / KeyOff from scripts.
//
// The DSP multiplies its input by the oscillator. With "Generate Tone" on,
// the component feeds it a constant 1 so that notes sound as plain tones;
// with it off, the oscillator modulates whatever the AudioSource plays.
//
// Threads: OnAudioFilterRead runs on the audio thread, everything else on
// the main thread. Notes and parameters go through OrvikContext's queue, so
// the public methods below may be called from any thread.
using System;
using Orvik;
using UnityEngine;

[AddComponentMenu("Audio/Orvik Synth")]
public sealed class OrvikSynth : MonoBehaviour
{
    [Serializable]
    public struct ParameterValue
    {
        [Tooltip("Path (\"/Polyphonic/Voices/Oscillator/volume\") or label (\"volume\")")]
        public string name;
        public float value;
    }

    [Tooltip("Notes that can sound at once; read when the context is created")]
    [Range(1, 32)]
    public int voices = 4;

    [Tooltip("Feed the DSP a constant 1 so that notes sound as tones, instead of modulating the AudioSource's sound")]
    public bool generateTone = true;

    [Tooltip("Parameter values set whenever the context is created")]
    public ParameterValue[] initialParameters = new ParameterValue[0];

    // Swapped on the main thread, read once per callback on the audio thread.
    volatile OrvikContext context;

    // The running context, null while the component is disabled.
    public OrvikContext Context { get { return context; } }

    public void KeyOn(int pitch, int velocity)
    {
        OrvikContext c = context;
        if (c != null) c.KeyOn(pitch, velocity);
    }

    public void KeyOff(int pitch)
    {
        OrvikContext c = context;
        if (c != null) c.KeyOff(pitch);
    }

    public void ControlChange(int controller, int value)
    {
        OrvikContext c = context;
        if (c != null) c.ControlChange(controller, value);
    }

    public void AllNotesOff(bool hard = false)
    {
        OrvikContext c = context;
        if (c != null) c.AllNotesOff(hard);
    }

    public bool SetParameter(string name, float value)
    {
        OrvikContext c = context;
        return c != null && c.SetParameter(name, value);
    }

    public float GetParameter(string name)
    {
        OrvikContext c = context;
        return c != null ? c.GetParameter(name) : 0f;
    }

    void OnEnable()
    {
        CreateContext();
        AudioSettings.OnAudioConfigurationChanged += OnAudioConfigurationChanged;
    }

    // Also runs when play mode stops, before the scene goes away. The
    // handler is static state: leaving it subscribed would keep this object
    // alive into the next play session.
    void OnDisable()
    {
        AudioSettings.OnAudioConfigurationChanged -= OnAudioConfigurationChanged;
        DestroyContext();
    }

    void OnDestroy()
    {
        DestroyContext();
    }

    // A new output device may bring another rate and buffer size.
    void OnAudioConfigurationChanged(bool deviceWasChanged)
    {
        DestroyContext();
        CreateContext();
    }

    void OnAudioFilterRead(float[] data, int channels)
    {
        OrvikContext c = context;
        if (c == null) {
            Array.Clear(data, 0, data.Length);
            return;
        }
        if (generateTone) {
            for (int i = 0; i < data.Length; ++i) data[i] = 1f;
        }
        // False only when the context was disposed after we read it: the
        // component is going away, so it falls silent.
        if (!c.Process(data, channels)) Array.Clear(data, 0, data.Length);
    }

    void CreateContext()
    {
        int bufferLength, bufferCount;
        AudioSettings.GetDSPBufferSize(out bufferLength, out bufferCount);
        // The block size only bounds one native call: Process slices longer
        // callbacks, so a callback of another length is processed whole too.
        int blockSize = bufferLength > 0 ? bufferLength : 1024;
        var created = new OrvikContext(AudioSettings.outputSampleRate, blockSize, voices);
        foreach (ParameterValue p in initialParameters ?? new ParameterValue[0]) {
            if (!created.SetParameter(p.name, p.value)) {
                Debug.LogWarning("OrvikSynth: no parameter \"" + p.name + "\"");
            }
        }
        context = created;
    }

    // Dispose waits for a Process running on the audio thread; a callback
    // that read the old context after that finds it disposed.
    void DestroyContext()
    {
        OrvikContext old = context;
        context = null;
        if (old != null) old.Dispose();
    }
}
