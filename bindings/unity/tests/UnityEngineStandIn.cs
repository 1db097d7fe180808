// The few engine types OrvikSynth uses, so that the component compiles and
// runs in the Mono tests without the engine. Only the members the component
// touches, with the engine's names and signatures; the static "StandIn"
// members are the tests' controls and have no counterpart in the engine.
using System;
using System.Collections.Generic;

namespace UnityEngine
{
    public class MonoBehaviour
    {
    }

    public sealed class AudioSettings
    {
        public delegate void AudioConfigurationChangeHandler(bool deviceWasChanged);

        public static event AudioConfigurationChangeHandler OnAudioConfigurationChanged;

        public static int outputSampleRate { get { return StandInSampleRate; } }

        public static void GetDSPBufferSize(out int bufferLength, out int numBuffers)
        {
            bufferLength = StandInBufferLength;
            numBuffers = 4;
        }

        public static int StandInSampleRate = 48000;
        public static int StandInBufferLength = 1024;

        public static int StandInSubscribers
        {
            get { return OnAudioConfigurationChanged == null ? 0 : OnAudioConfigurationChanged.GetInvocationList().Length; }
        }

        public static void StandInChangeConfiguration(bool deviceWasChanged)
        {
            AudioConfigurationChangeHandler handlers = OnAudioConfigurationChanged;
            if (handlers != null) handlers(deviceWasChanged);
        }
    }

    public static class Debug
    {
        public static readonly List<string> StandInWarnings = new List<string>();

        public static void LogWarning(object message)
        {
            lock (StandInWarnings) StandInWarnings.Add(message.ToString());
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

    [AttributeUsage(AttributeTargets.Class)]
    public sealed class AddComponentMenu : Attribute
    {
        public AddComponentMenu(string menuName) {}
    }
}
