#pragma once
// How voices are added into a mix, in one place for every loop that mixes
// (the allocator's own and the oscillator's when it adds its instances
// itself), so that all give the same bits.
//
// Frame by frame the mix becomes ((start + voice 0) + voice 1) + …, in
// voice order, where start is the mix itself, or +0 from silence (so that
// -0 comes out as +0, as adding to cleared arrays gives). Each voice's peak
// is the largest |sample| it gave: a NaN sample reaches the mix but never a
// peak, as with std::max(peak, |x|). The additions are the same in the same
// order whatever the lanes, and the largest of non-negative numbers does
// not depend on the order they are compared in, so four frames at a time
// give the same bits as one.
#include <algorithm>
#include <cmath>

#include "dsp/Float4.h"

namespace mix_rule {

inline float start(const float* mix, int k, bool fromSilence)
{
    return fromSilence ? 0.0f : mix[k];
}

inline void measure(float& peak, float sample)
{
    peak = std::max(peak, std::fabs(sample));
}

#if ORVIK_FLOAT4
// Frames k … k + 3.
inline float4::Float4 startFour(const float* mix, int k, bool fromSilence)
{
    return fromSilence ? float4::Float4{} : float4::load(mix + k);
}

inline void measure(float4::Float4& peak, float4::Float4 samples)
{
    peak = float4::maxKeepingPeak(peak, float4::magnitude(samples));
}

// A peak kept per lane, merged into the voice's peak.
inline void merge(float& peak, float4::Float4 lanes)
{
    for (int lane = 0; lane < 4; ++lane) peak = std::max(peak, lanes[lane]);
}
#endif

}  // namespace mix_rule
