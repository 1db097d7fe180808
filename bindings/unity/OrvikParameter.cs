// No engine dependency.
namespace Orvik
{
    /// <summary>A parameter as the native context registers it. Immutable; any thread.</summary>
    public struct OrvikParameter
    {
        /// <summary>The index the native calls take, 0 .. ParameterCount - 1.</summary>
        public int Index { get; private set; }

        /// <summary>The full path, such as "/Polyphonic/Voices/Oscillator/volume".</summary>
        public string Path { get; private set; }

        /// <summary>The last part of the path, such as "volume".</summary>
        public string Label { get; private set; }

        /// <summary>The lowest value a clamped write keeps, in the parameter's unit (Hz, dB...).</summary>
        public float Min { get; private set; }

        /// <summary>The highest value a clamped write keeps, in the parameter's unit.</summary>
        public float Max { get; private set; }

        /// <summary>The value a new context starts with, in the parameter's unit.</summary>
        public float Init { get; private set; }

        /// <summary>A parameter description; the context makes these from the native table.</summary>
        public OrvikParameter(int index, string path, string label, float min, float max, float init) : this()
        {
            Index = index;
            Path = path;
            Label = label;
            Min = min;
            Max = max;
            Init = init;
        }
    }
}
