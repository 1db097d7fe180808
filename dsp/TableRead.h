#pragma once
// The linearly interpolated read of a one-cycle table (kCycle entries and
// one past the cycle) at a phase in cycles, in any lane type: with
// x = kCycle x phase, index = floor(x) and frac = x - index,
//   (entry[index + 1] - entry[index]) x frac + entry[index].
// Every read of the signal path, scalar or in lanes, clamped or not, is
// one of these, so that the interpolation is written once.
#include <cstdint>
#include <cstring>

#include "dsp/Lane.h"

template <int kCycle, typename T>
struct TableRead {
    const float* entries;

    // The read at a phase in [0, 1): x lies in [0, kCycle), where
    // truncation is floor, so no clamp is needed.
    T atOrdinaryPhase(T phase) const
    {
        const T x = lane::splat<T>(static_cast<float>(kCycle)) * phase;
        T left, right;
        const T index = neighbours(x, left, right);
        return interpolate(left, right, x - index);
    }

    // The read at any phase (one lane). For ordinary phases the clamps are
    // no-ops. A phase of exactly 1.0 (a tiny negative step rounds up to
    // it) reads the entry past the cycle with frac 1, continuing the
    // curve; a NaN phase reads entry 0 and its NaN propagates through
    // frac. Both clamps are jumps that ordinary phases never take, so they
    // predict well.
    float at(float phase) const
    {
        constexpr float kLastIndex = static_cast<float>(kCycle - 1);
        const float x = static_cast<float>(kCycle) * phase;
        float clamped = x >= 0.0f ? x : 0.0f;
        clamped = clamped <= kLastIndex ? clamped : kLastIndex;
        const int index = static_cast<int>(clamped);
        return interpolate(entries[index], entries[index + 1], x - static_cast<float>(index));
    }

private:
    static T interpolate(T left, T right, T frac) { return (right - left) * frac + left; }

    // The entries at floor(x) and after it, for x in [0, kCycle); returns
    // floor(x).
    float neighbours(float x, float& left, float& right) const
    {
        const int index = static_cast<int>(x);
        left = entries[index];
        right = entries[index + 1];
        return static_cast<float>(index);
    }

#if ORVIK_FLOAT4
    float4::Float4 neighbours(float4::Float4 x, float4::Float4& left, float4::Float4& right) const
    {
        const float4::Int4 truncated = float4::truncateToInt(x);
        // Unsigned, so that on 64-bit processors an index needs no sign
        // extension before it addresses the table (it lies in [0, kCycle)).
        alignas(16) uint32_t index[4];
        std::memcpy(index, &truncated, sizeof index);
        // Each index's entry and its neighbour are read as one pair.
        float4::splitPairs(float4::loadTwoPairs(entries + index[0], entries + index[1]),
                           float4::loadTwoPairs(entries + index[2], entries + index[3]), left, right);
        return float4::toFloat(truncated);
    }
#endif
};
