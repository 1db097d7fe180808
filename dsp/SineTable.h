#pragma once
// The oscillator's wavetable: sin(2 pi i / kCycle) for i = 0 … kCycle, in
// single precision, read with linear interpolation at a phase in cycles.
// The entry past the cycle lets the read at the cycle's last index take a
// neighbour without wrapping. One table serves every instance.
#include "dsp/TableRead.h"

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

    // The interpolated reads (TableRead) of this table, in lane type T.
    template <typename T>
    TableRead<kCycle, T> reader() const
    {
        return {fEntries};
    }
    // The read at `phase` cycles. Ordinary phases lie in [0, 1); anything
    // else (1.0, negative, NaN) is kept inside the table.
    float at(float phase) const { return reader<float>().at(phase); }
    // The same read for a phase known to lie in [0, 1): no clamping needed.
    float atOrdinaryPhase(float phase) const { return reader<float>().atOrdinaryPhase(phase); }

private:
    static SineTable gShared;
    float fEntries[kSize];
};
