#pragma once
// Bit views of floating-point values, for tests that must tell -0 from +0,
// one NaN from another, or results that differ in the last bit only.
#include <cstdint>
#include <cstring>

#include "dsp/FloatBits.h"

inline uint64_t bitsOf(double value)
{
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}
