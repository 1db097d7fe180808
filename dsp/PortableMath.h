#pragma once
// The few functions the instruments' coefficients need, written with
// + - * / and bit fields only, so that they give the same bits on every
// platform (a libm's exp2f, log2f or tanf may differ in the last bit
// between glibc, MinGW and Android's bionic). Single precision; each is
// accurate to a few units in the last place over the range it states,
// which is all a coefficient needs.
#include <cstdint>

#include "dsp/FloatBits.h"
#include "dsp/Phase.h"

namespace portable_math {

// 2^x for x in [-125, 127] (clamped there, so that the result is a normal
// float; a NaN gives 2^-125). The integer part goes into the exponent
// field; 2^f, f in [0, 1), is e^(f ln 2) by its Taylor series to the 9th
// power (the first term left out is below 1e-9), so that 2^n is exact for
// every integer n.
inline float exp2(float x)
{
    if (!(x >= -125.0f)) x = -125.0f;
    if (x > 127.0f) x = 127.0f;
    const float whole = floorExact(x);
    constexpr float kLn2 = 0.693147180559945f;
    const float t = (x - whole) * kLn2;
    const float series =
        1.0f +
        t * (1.0f +
             t * (1.0f / 2.0f +
                  t * (1.0f / 6.0f +
                       t * (1.0f / 24.0f +
                            t * (1.0f / 120.0f + t * (1.0f / 720.0f + t * (1.0f / 5040.0f +
                                                                           t * (1.0f / 40320.0f + t / 362880.0f))))))));
    const uint32_t exponent = static_cast<uint32_t>(static_cast<int32_t>(whole) + 127) << 23;
    return series * floatOf(exponent);
}

// log2(x) for x from the smallest normal float up to the largest (a
// smaller, non-positive or NaN x is taken as the smallest normal, an
// infinity as the largest float). x = m 2^e with m in [sqrt(1/2), sqrt(2)),
// and log2(m) = 2/ln 2 x atanh(s), s = (m - 1) / (m + 1), |s| <= 0.172,
// by its series to s^9.
inline float log2(float x)
{
    constexpr float kSmallest = 1.17549435e-38f;
    constexpr float kLargest = 3.40282347e38f;
    if (!(x >= kSmallest)) x = kSmallest;
    if (x > kLargest) x = kLargest;
    const uint32_t bits = bitsOf(x);
    int exponent = static_cast<int>(bits >> 23) - 127;
    float mantissa = floatOf((bits & 0x007fffffu) | 0x3f800000u);
    if (mantissa > 1.41421356f) {
        mantissa *= 0.5f;
        exponent += 1;
    }
    const float s = (mantissa - 1.0f) / (mantissa + 1.0f);
    const float s2 = s * s;
    const float atanh = s * (1.0f + s2 * (1.0f / 3.0f + s2 * (1.0f / 5.0f + s2 * (1.0f / 7.0f + s2 / 9.0f))));
    constexpr float kTwoOverLn2 = 2.88539008177793f;
    return static_cast<float>(exponent) + kTwoOverLn2 * atanh;
}

// tan(x) for x in [0, 1.45] (clamped there; a NaN gives 0): sin(x) over
// cos(x), each by its Taylor series (to x^13 and x^14; the first term
// left out is below 1e-9 at 1.45, where cos is still 0.12).
inline float tan(float x)
{
    if (!(x >= 0.0f)) x = 0.0f;
    if (x > 1.45f) x = 1.45f;
    const float x2 = x * x;
    const float sine =
        x * (1.0f -
             x2 / 6.0f *
                 (1.0f - x2 / 20.0f *
                             (1.0f - x2 / 42.0f * (1.0f - x2 / 72.0f * (1.0f - x2 / 110.0f * (1.0f - x2 / 156.0f))))));
    const float cosine =
        1.0f -
        x2 / 2.0f *
            (1.0f -
             x2 / 12.0f *
                 (1.0f - x2 / 30.0f *
                             (1.0f - x2 / 56.0f * (1.0f - x2 / 90.0f * (1.0f - x2 / 132.0f * (1.0f - x2 / 182.0f))))));
    return sine / cosine;
}

}  // namespace portable_math
