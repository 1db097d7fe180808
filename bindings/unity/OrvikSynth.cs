// The plug-in as a component: add it to a GameObject with a playing
// AudioSource (a clip is not needed) and call KeyOn / KeyOff from scripts,
// now or at an AudioSettings.dspTime.
//
// The DSP multiplies its input by the oscillator. With "Generate Tone" on,
// the component feeds it a constant 1 so that notes sound as plain tones;
// with it off, the oscillator modulates whatever the AudioSource plays.
// The DSP has two channels: with more, the others pass through unchanged
// as an effect, and are silent with "Generate Tone".
//
// The component keeps its state when its context is made again (a new
// output device, another voice count, disable and enable): parameter values
// carry over, notes held are struck again, scheduled events keep their time.
//
// Threads: OnAudioFilterRead runs on the audio thread, the engine messages
// on the main thread. Notes and parameters go through OrvikContext's queue,
// so the public methods below may be called from any thread.
using System;
using System.Threading;
using Orvik;
using UnityEngine;

[AddComponentMenu("Audio/Orvik Synth")]
[RequireComponent(typeof(AudioSource))]
[DisallowMultipleComponent]
public sealed class OrvikSynth : MonoBehaviour
{
    [Serializable]
    public struct ParameterValue
    {
        [Tooltip("Path (\"/Polyphonic/Voices/Oscillator/volume\") or label (\"volume\")")]
        public string name;
        public float value;
    }

    [Tooltip("Notes that can sound at once; a change makes the context again, keeping its state")]
    [Range(1, 32)]
    public int voices = 4;

    [Tooltip("Feed the DSP a constant 1 so that notes sound as tones, instead of modulating the AudioSource's sound")]
    public bool generateTone = true;

    [Tooltip("Parameter values, set when the component starts and whenever edited here")]
    public ParameterValue[] initialParameters = new ParameterValue[0];

    [Tooltip("Print the voice allocator's lines (voice steals, unmatched key-offs); written from the audio thread, for debugging only")]
    public bool allocatorMessages = false;

    // Swapped on the main thread, read once per callback on the audio thread.
    volatile OrvikContext context;

    // What the last context left, for the next one to go on from.
    OrvikContextState retired;
    // The Inspector's values as last applied: later edits apply one by one.
    ParameterValue[] appliedValues;
    long refusedBefore;
    int refusalWarned;

    // Once the library failed to load, it stays missing for the session.
    static bool libraryMissing;
    static int libraryErrorLogged;

    // The running context, null while the component is disabled.
    public OrvikContext Context { get { return context; } }

    // Events refused because the queue was full, over every context so far.
    public long RefusedEvents
    {
        get {
            OrvikContext c = context;
            return Interlocked.Read(ref refusedBefore) + (c != null ? c.RefusedEvents : 0);
        }
    }

    // Notes, controllers and parameter writes, now or at a dspTime (in the
    // past: at once). False when not taken: no context, a value out of
    // range or not finite, or a full queue.
    public bool KeyOn(int pitch, int velocity)
    {
        OrvikContext c = context;
        return c != null && Taken(c, c.KeyOn(pitch, velocity));
    }

    public bool KeyOn(int pitch, int velocity, double dspTime)
    {
        OrvikContext c = context;
        long frame;
        return c != null && FrameOf(c, dspTime, out frame) && Taken(c, c.KeyOnAt(frame, pitch, velocity));
    }

    public bool KeyOff(int pitch)
    {
        OrvikContext c = context;
        return c != null && Taken(c, c.KeyOff(pitch));
    }

    public bool KeyOff(int pitch, double dspTime)
    {
        OrvikContext c = context;
        long frame;
        return c != null && FrameOf(c, dspTime, out frame) && Taken(c, c.KeyOffAt(frame, pitch));
    }

    public bool ControlChange(int controller, int value)
    {
        OrvikContext c = context;
        return c != null && Taken(c, c.ControlChange(controller, value));
    }

    public bool AllNotesOff(bool hard = false)
    {
        OrvikContext c = context;
        return c != null && Taken(c, c.AllNotesOff(hard));
    }

    public bool AllNotesOff(bool hard, double dspTime)
    {
        OrvikContext c = context;
        long frame;
        return c != null && FrameOf(c, dspTime, out frame) && Taken(c, c.AllNotesOffAt(frame, hard));
    }

    // Clamped to the parameter's range.
    public bool SetParameter(string name, float value)
    {
        OrvikContext c = context;
        return c != null && c.SetParameter(name, value);
    }

    public bool SetParameter(string name, float value, double dspTime)
    {
        OrvikContext c = context;
        long frame;
        return c != null && FrameOf(c, dspTime, out frame) && Taken(c, c.SetParameterAt(frame, name, value));
    }

    public float GetParameter(string name)
    {
        OrvikContext c = context;
        return c != null ? c.GetParameter(name) : 0f;
    }

    // The context's frames are numbered as dspTime counts them.
    static bool FrameOf(OrvikContext c, double dspTime, out long frame)
    {
        frame = 0;
        if (double.IsNaN(dspTime) || double.IsInfinity(dspTime)) return false;
        double f = Math.Round(dspTime * c.SampleRate);
        frame = f <= 0 ? 0 : f >= OrvikContext.MaxFrame ? OrvikContext.MaxFrame : (long)f;
        return true;
    }

    bool Taken(OrvikContext c, bool taken)
    {
        if (!taken && c.RefusedEvents > 0 && Interlocked.Exchange(ref refusalWarned, 1) == 0) {
            Debug.LogWarning("OrvikSynth: the event queue is full (" + c.QueueCapacity +
                             " events); notes and scheduled changes are refused until the audio thread " +
                             "catches up. RefusedEvents counts them.");
        }
        return taken;
    }

    void OnEnable()
    {
        AudioSettings.OnAudioConfigurationChanged += OnAudioConfigurationChanged;
        StartContext();
    }

    // Also runs when play mode stops, before the scene goes away. The
    // handler is static state: leaving it subscribed would keep this object
    // alive into the next play session.
    void OnDisable()
    {
        AudioSettings.OnAudioConfigurationChanged -= OnAudioConfigurationChanged;
        StopContext();
    }

    void OnDestroy()
    {
        StopContext();
        retired = null;
        appliedValues = null;
    }

    // A new output device may bring another rate and buffer size.
    void OnAudioConfigurationChanged(bool deviceWasChanged)
    {
        Restart();
    }

    // Inspector edits in play mode: a new voice count makes the context
    // again; edited values and the messages option apply.
    void OnValidate()
    {
        OrvikContext c = context;
        if (c == null) return;
        if (Math.Max(voices, 1) != c.Voices) {
            Restart();
            return;
        }
        c.SetMessagesEnabled(allocatorMessages);
        ApplyInspectorValues(c);
    }

    void OnAudioFilterRead(float[] data, int channels)
    {
        OrvikContext c = context;
        if (c == null) {
            // Without the library this is a pass-through; otherwise the
            // context is being replaced, for one callback.
            if (!libraryMissing) Array.Clear(data, 0, data.Length);
            return;
        }
        if (generateTone) FillTone(data, channels);
        long firstFrame;
        FrameOf(c, AudioSettings.dspTime, out firstFrame);
        // False only when the context was disposed after we read it: the
        // component is going away.
        if (!c.Process(data, channels, firstFrame) && generateTone) Array.Clear(data, 0, data.Length);
    }

    static void FillTone(float[] data, int channels)
    {
        int used = Math.Min(channels, 2);
        for (int at = 0; at + channels <= data.Length; at += channels) {
            for (int ch = 0; ch < used; ++ch) data[at + ch] = 1f;
            for (int ch = used; ch < channels; ++ch) data[at + ch] = 0f;
        }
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
        OrvikContext created;
        try {
            created = new OrvikContext(AudioSettings.outputSampleRate, blockSize, voices);
        } catch (DllNotFoundException e) {
            LibraryMissing(e);
            return;
        } catch (EntryPointNotFoundException e) {
            LibraryMissing(e);
            return;
        } catch (BadImageFormatException e) {
            LibraryMissing(e);
            return;
        }
        created.SetMessagesEnabled(allocatorMessages);
        created.Resume(retired);
        retired = null;
        ApplyInspectorValues(created);
        context = created;
    }

    // Dispose waits for a Process running on the audio thread; a callback
    // that read the old context after that finds it disposed.
    void StopContext()
    {
        OrvikContext old = context;
        context = null;
        if (old == null) return;
        retired = old.Retire();
        Interlocked.Add(ref refusedBefore, old.RefusedEvents);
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
                       "). The package has it for Windows, Linux and macOS editors and players and Android; " +
                       "until it loads, the component passes audio through unchanged.");
    }
}
