#pragma once
// The bits of a float, for the places that must tell -0 from +0 or one
// NaN from another, or that build a float from its fields.
#include <cstdint>
#include <cstring>

inline uint32_t bitsOf(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

inline float floatOf(uint32_t bits)
{
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Equal as bits: -0 differs from +0, and a NaN equals itself.
inline bool sameBits(float a, float b)
{
    return bitsOf(a) == bitsOf(b);
}

// Below zero by its sign and magnitude bits: true for a negative
// subnormal too, also while the thread treats subnormal operands as zero
// (where `value < 0` says false), and false for -0.
inline bool negativeBits(float value)
{
    const uint32_t bits = bitsOf(value);
    return (bits >> 31) != 0 && (bits & 0x7FFFFFFFu) != 0;
}
