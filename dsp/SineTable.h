#pragma once
// The oscillator's wavetable: sin(2 pi i / kCycle) for i = 0 … kCycle, in
// single precision, read with linear interpolation at a phase in cycles.
// The entry past the cycle lets the read at the cycle's last index take a
// neighbour without wrapping. One table serves every instance.
class SineTable {
public:
    static constexpr int kCycle = 65536;
    static constexpr int kSize = kCycle + 1;
    // A power of two, so that scaling a phase by the cycle is exact.
    static_assert((kCycle & (kCycle - 1)) == 0, "the cycle must be a power of two");
    // Every index converts to float exactly, so frac = x - index is exact.
    static_assert(kCycle <= (1 << 24), "every index must be exact as a float");

    // The table every instance reads: all 0 until fillShared has run.
    static const SineTable& shared() { return gShared; }
    // Fills the shared table, once per process and thread-safely: every
    // thread may read it as soon as this returns.
    static void fillShared();
    // Entry i as the fill computes it: the sine of the single-precision
    // angle i x 2 pi / kCycle, rounded once to single precision.
    static float entry(int i);

    const float* data() const { return fEntries; }
    float operator[](int i) const { return fEntries[i]; }

    // The interpolated read at `phase` cycles. Ordinary phases lie in
    // [0, 1); anything else (1.0, negative, NaN) is kept inside the table.
    inline float at(float phase) const;
    // The same read for a phase known to lie in [0, 1): no clamping needed.
    inline float atOrdinaryPhase(float phase) const;

private:
    static SineTable gShared;
    float fEntries[kSize];
};

inline float SineTable::at(float phase) const
{
    constexpr float kScale = static_cast<float>(kCycle);
    constexpr float kLastIndex = static_cast<float>(kCycle - 1);
    const float x = kScale * phase;
    // For ordinary phases x lies in [0, kCycle) and the clamp is a no-op, so
    // index = trunc(x) = floor(x) and frac = x - floor(x). A phase of
    // exactly 1.0 (a tiny negative step rounds up to it) reads the entry
    // past the cycle with frac 1, continuing the curve; a NaN phase reads
    // entry 0 and its NaN propagates through frac. Both clamps are jumps
    // that ordinary phases never take, so they predict well.
    float clamped = x >= 0.0f ? x : 0.0f;
    clamped = clamped <= kLastIndex ? clamped : kLastIndex;
    const int index = static_cast<int>(clamped);
    const float frac = x - static_cast<float>(index);
    return (fEntries[index + 1] - fEntries[index]) * frac + fEntries[index];
}

inline float SineTable::atOrdinaryPhase(float phase) const
{
    // x lies in [0, kCycle), where truncation is floor: index = floor(x) and
    // frac = x - floor(x) exactly.
    const float x = static_cast<float>(kCycle) * phase;
    const int index = static_cast<int>(x);
    const float frac = x - static_cast<float>(index);
    return (fEntries[index + 1] - fEntries[index]) * frac + fEntries[index];
}
