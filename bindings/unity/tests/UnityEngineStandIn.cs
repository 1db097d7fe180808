#pragma warning disable 1591  // the engine's own types: documented by the engine
// The few engine types OrvikSynth and the package's sample use, so that they
// compile and run in the Mono tests without the engine. Only the members
// they touch, with the engine's names and signatures; the static "StandIn"
// members are the tests' controls and have no counterpart in the engine.
using System;
using System.Collections.Generic;

namespace UnityEngine
{
    public class Object
    {
        // Disables and destroys a component, or every component of a
        // GameObject, at once.
        public static void DestroyImmediate(Object target)
        {
            var gameObject = target as GameObject;
            if (gameObject == null) {
                GameObject.StandInSend(target, "OnDisable");
                GameObject.StandInSend(target, "OnDestroy");
                return;
            }
            foreach (Component c in gameObject.StandInComponents) DestroyImmediate(c);
            gameObject.StandInComponents.Clear();
        }
    }

    public sealed class GameObject : Object
    {
        public GameObject(string name) {}

        // As the engine does on an active GameObject: Awake and OnEnable at once.
        public T AddComponent<T>() where T : Component, new()
        {
            var component = new T { gameObject = this };
            StandInComponents.Add(component);
            StandInSend(component, "Awake");
            StandInSend(component, "OnEnable");
            return component;
        }

        public T GetComponent<T>()
        {
            foreach (Component c in StandInComponents) {
                if (c is T) return (T)(object)c;
            }
            return default(T);
        }

        public readonly List<Component> StandInComponents = new List<Component>();

        // Calls a message method the engine would call, if the type has one.
        public static void StandInSend(object target, string message)
        {
            var method = target.GetType().GetMethod(message, System.Reflection.BindingFlags.Instance |
                                                    System.Reflection.BindingFlags.Public |
                                                    System.Reflection.BindingFlags.NonPublic);
            if (method != null && method.GetParameters().Length == 0) method.Invoke(target, null);
        }
    }

    public class Component : Object
    {
        public GameObject gameObject { get; internal set; }

        public T GetComponent<T>()
        {
            if (StandInComponent != null || gameObject == null) return (T)StandInComponent;
            return gameObject.GetComponent<T>();
        }

        // What GetComponent returns, for a component on no GameObject.
        public object StandInComponent;
    }

    public class Behaviour : Component
    {
    }

    public class MonoBehaviour : Behaviour
    {
    }

    public sealed class AudioSource : Behaviour
    {
        public bool isPlaying { get; private set; }

        public void Play()
        {
            isPlaying = true;
            lock (StandInSources) StandInSources.Add(this);
        }

        public void Stop() { isPlaying = false; }

        // Sources that played, which a device change may stop.
        public static readonly List<AudioSource> StandInSources = new List<AudioSource>();
    }

    public class TextAsset : Object
    {
        public byte[] bytes { get { return StandInBytes; } }

        // What the asset holds.
        public byte[] StandInBytes;
    }

    public enum RuntimePlatform
    {
        LinuxEditor = 16,
        LinuxPlayer = 13,
        WindowsEditor = 7,
        Android = 11
    }

    public static class Application
    {
        public static RuntimePlatform platform { get { return RuntimePlatform.LinuxEditor; } }
    }

    public sealed class AudioSettings
    {
        public delegate void AudioConfigurationChangeHandler(bool deviceWasChanged);

        public static event AudioConfigurationChangeHandler OnAudioConfigurationChanged;

        public static int outputSampleRate { get { return StandInSampleRate; } }

        public static AudioSpeakerMode speakerMode { get { return StandInSpeakerMode; } }

        public static double dspTime { get { return StandInDspTime; } }

        public static void GetDSPBufferSize(out int bufferLength, out int numBuffers)
        {
            bufferLength = StandInBufferLength;
            numBuffers = 4;
        }

        public static AudioConfiguration GetConfiguration()
        {
            return new AudioConfiguration { sampleRate = StandInSampleRate, dspBufferSize = StandInBufferLength };
        }

        // As the engine: the output restarts with the configuration, and the
        // handlers hear of it (no new device).
        public static bool Reset(AudioConfiguration configuration)
        {
            StandInSampleRate = configuration.sampleRate;
            StandInBufferLength = configuration.dspBufferSize;
            StandInChangeConfiguration(false);
            return true;
        }

        public static int StandInSampleRate = 48000;
        public static AudioSpeakerMode StandInSpeakerMode = AudioSpeakerMode.Stereo;
        public static int StandInBufferLength = 1024;
        public static double StandInDspTime;

        public static int StandInSubscribers
        {
            get { return OnAudioConfigurationChanged == null ? 0 : OnAudioConfigurationChanged.GetInvocationList().Length; }
        }

        // As the engine may do on a new device: every source stopped first.
        public static void StandInChangeConfiguration(bool deviceWasChanged, bool stopsSources = false)
        {
            if (stopsSources) {
                lock (AudioSource.StandInSources) {
                    foreach (AudioSource s in AudioSource.StandInSources) s.Stop();
                }
            }
            AudioConfigurationChangeHandler handlers = OnAudioConfigurationChanged;
            if (handlers != null) handlers(deviceWasChanged);
        }
    }

    public enum AudioSpeakerMode
    {
        Mono = 1,
        Stereo = 2,
        Quad = 3,
        Surround = 4,
        Mode5point1 = 5,
        Mode7point1 = 6,
        Prologic = 7
    }

    public struct AudioConfiguration
    {
        public int sampleRate;
        public int dspBufferSize;
    }

    public enum KeyCode
    {
        A = 97,
        D = 100,
        F = 102,
        G = 103,
        H = 104,
        J = 106,
        K = 107,
        S = 115
    }

    public static class Input
    {
        public static bool GetKeyDown(KeyCode key) { return StandInKeysDown.Contains(key); }
        public static bool GetKeyUp(KeyCode key) { return StandInKeysUp.Contains(key); }

        public static readonly List<KeyCode> StandInKeysDown = new List<KeyCode>();
        public static readonly List<KeyCode> StandInKeysUp = new List<KeyCode>();
    }

    public static class Debug
    {
        public static readonly List<string> StandInWarnings = new List<string>();
        public static readonly List<string> StandInErrors = new List<string>();

        public static void LogWarning(object message)
        {
            lock (StandInWarnings) StandInWarnings.Add(message.ToString());
        }

        public static void LogError(object message)
        {
            lock (StandInErrors) StandInErrors.Add(message.ToString());
        }
    }

    [AttributeUsage(AttributeTargets.Field)]
    public sealed class TooltipAttribute : Attribute
    {
        public readonly string tooltip;
        public TooltipAttribute(string tooltip) { this.tooltip = tooltip; }
    }

    [AttributeUsage(AttributeTargets.Field)]
    public sealed class RangeAttribute : Attribute
    {
        public readonly float min, max;
        public RangeAttribute(float min, float max)
        {
            this.min = min;
            this.max = max;
        }
    }

    [AttributeUsage(AttributeTargets.Field)]
    public sealed class SerializeField : Attribute
    {
    }

    [AttributeUsage(AttributeTargets.Class)]
    public sealed class AddComponentMenu : Attribute
    {
        public AddComponentMenu(string menuName) {}
    }

    [AttributeUsage(AttributeTargets.Class, AllowMultiple = true)]
    public sealed class RequireComponent : Attribute
    {
        public readonly Type m_Type0;
        public RequireComponent(Type requiredComponent) { m_Type0 = requiredComponent; }
    }

    [AttributeUsage(AttributeTargets.Class)]
    public sealed class DisallowMultipleComponent : Attribute
    {
    }
}

namespace UnityEngine.Serialization
{
    [AttributeUsage(AttributeTargets.Field, AllowMultiple = true)]
    public sealed class FormerlySerializedAsAttribute : Attribute
    {
        readonly string m_oldName;
        public FormerlySerializedAsAttribute(string oldName) { m_oldName = oldName; }
        public string oldName { get { return m_oldName; } }
    }
}
