#pragma once
// The oscillator's phase in cycles, in any lane type, and its step by an
// increment (freq x phase step): t = increment + phase, then
// phase = t - floor(t).
#include <cmath>

#include "dsp/Lane.h"

// floorf(t), bit for bit, for every float but a signalling NaN (which
// comes back unquietened), without a library call or a branch.
inline float floorExact(float t)
{
    // Below 2^23 in magnitude a float converts to int32 and back exactly,
    // truncated toward zero; that is the floor except for a negative
    // non-integer, where it is one too big and the comparison takes 1 off.
    // From 2^23 on every float is an integer and its own floor; so are the
    // infinities, and a NaN is its own result. Zero is returned as itself
    // too, which keeps the sign of -0 as floorf does.
    //
    // Written with conditional expressions the compilers make jumps of it,
    // which mispredict when steps of any sign and size take this path; in
    // vector lanes compare masks choose instead.
#if ORVIK_FLOAT4
    using float4::Float4;
    using float4::splat;
    const Float4 x = splat(t);
    const Float4 one = splat(1.0f);
    // False for a NaN, which fails the first comparison.
    const float4::Int4 truncates = (float4::magnitude(x) < splat(8388608.0f)) & (x != splat(0.0f));
    // Lanes that do not truncate convert 0 instead: out of the int32 range
    // the conversion is not defined.
    const Float4 truncated = float4::toFloat(float4::truncateToInt(float4::keep(truncates, x)));
    const Float4 floored = truncated - float4::keep(truncated > x, one);
    return float4::select(truncates, floored, x)[0];
#else
    const bool truncates = std::fabs(t) < 8388608.0f && t != 0.0f;
    const float truncated = static_cast<float>(static_cast<int>(truncates ? t : 0.0f));
    const float floored = truncated - (truncated > t ? 1.0f : 0.0f);
    return truncates ? floored : t;
#endif
}

template <typename T>
struct Phase {
    T value;

    // A step from a phase in [0, 1] by less than half a cycle: t lies in
    // [0, 1.5], where floor(t) is 1 from 1.0 on and 0 below, a compare mask
    // in vector lanes rather than a jump (which would mispredict once a
    // cycle).
    T stepSmall(T increment)
    {
        const T one = lane::splat<T>(1.0f);
        const T t = increment + value;
        return value = t - lane::keep(t >= one, one);
    }

    // A step of any size or sign from any phase (for float: the general
    // loop's).
    T stepAny(T increment)
    {
        const T t = increment + value;
        return value = t - floorExact(t);
    }
};
