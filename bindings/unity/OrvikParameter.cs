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

        /// <summary>
        /// The parameter's unit as the DSP declares it ("Hz" for "freq", "dB" for "volume"); ""
        /// for none (a button such as "Panic").
        /// </summary>
        public string Unit { get; private set; }

        /// <summary>The lowest value a clamped write keeps, in the parameter's unit.</summary>
        public float Min { get; private set; }

        /// <summary>The highest value a clamped write keeps, in the parameter's unit.</summary>
        public float Max { get; private set; }

        /// <summary>The value a new context starts with, in the parameter's unit.</summary>
        public float Init { get; private set; }

        /// <summary>A parameter description; the context makes these from the native table.</summary>
        /// <param name="index">The index the native calls take.</param>
        /// <param name="path">The full path.</param>
        /// <param name="label">The last part of the path.</param>
        /// <param name="unit">The unit the DSP declares, "" for none (null is taken as "").</param>
        /// <param name="min">The lowest value.</param>
        /// <param name="max">The highest value.</param>
        /// <param name="init">The value a new context starts with.</param>
        public OrvikParameter(int index, string path, string label, string unit, float min, float max, float init)
            : this()
        {
            Index = index;
            Path = path;
            Label = label;
            Unit = unit ?? "";
            Min = min;
            Max = max;
            Init = init;
        }

        /// <summary>Whether the parameter has this path or label (case-sensitive, as the native lookup).</summary>
        /// <param name="name">A path or a label.</param>
        /// <returns>True when it is this parameter's path or label.</returns>
        public bool IsNamed(string name)
        {
            return name != null && (name == Path || name == Label);
        }
    }
}
