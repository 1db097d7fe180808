#pragma once
// Four floats side by side in one vector register, written once with the
// compilers' vector extensions and compiled to SSE2 on x86 and to NEON on
// 64-bit ARM. Every operation is the scalar IEEE operation done in each
// lane, so 4-lane code gives the bits its scalar form gives.
//
// ORVIK_FLOAT4 is 1 where the type exists. Elsewhere (other compilers, and
// 32-bit ARM, whose NEON flushes subnormals to zero and so is not exact)
// callers keep to their scalar loops.
#include <cstdint>
#include <cstring>

#if defined(__GNUC__) && (defined(__SSE2__) || (defined(__aarch64__) && defined(__ARM_NEON)))
#define ORVIK_FLOAT4 1
#else
#define ORVIK_FLOAT4 0
#endif

#if ORVIK_FLOAT4
namespace float4 {

typedef float Float4 __attribute__((vector_size(16)));
typedef int32_t Int4 __attribute__((vector_size(16)));
// A comparison's result: every bit of a lane set where it holds, else 0.
typedef Int4 Mask4;

inline Float4 splat(float x)
{
    return Float4{x, x, x, x};
}

inline Float4 load(const float* at)
{
    Float4 v;
    std::memcpy(&v, at, sizeof v);
    return v;
}

inline void store(float* at, Float4 v)
{
    std::memcpy(at, &v, sizeof v);
}

inline Int4 bits(Float4 v)
{
    return reinterpret_cast<Int4>(v);
}

inline Float4 fromBits(Int4 v)
{
    return reinterpret_cast<Float4>(v);
}

// `whenTrue` in the lanes where `mask` is set, `otherwise` elsewhere.
inline Float4 select(Mask4 mask, Float4 whenTrue, Float4 otherwise)
{
    return mask ? whenTrue : otherwise;
}

// `v` where `mask` is set, +0 elsewhere. Written as a choice between
// floats, not as integer bits, so that on x86 it stays among the float
// instructions: moving a value between the integer and the float units
// costs a cycle each way, which would lengthen the phase's round trip.
inline Float4 keep(Mask4 mask, Float4 v)
{
    return select(mask, v, Float4{});
}

inline Float4 magnitude(Float4 v)
{
    return fromBits(bits(v) & Int4{0x7fffffff, 0x7fffffff, 0x7fffffff, 0x7fffffff});
}

// The larger of `peak` and `v` per lane; a NaN in `v` leaves `peak`, as
// std::max(peak, v) does.
inline Float4 maxKeepingPeak(Float4 peak, Float4 v)
{
    return select(peak < v, v, peak);
}

// Truncation toward zero. Only for lanes inside the int32 range: what
// comes out for others differs between processors.
inline Int4 truncateToInt(Float4 v)
{
    return __builtin_convertvector(v, Int4);
}

inline Float4 toFloat(Int4 v)
{
    return __builtin_convertvector(v, Float4);
}

// {a[0], a[1], b[0], b[1]}: two neighbouring pairs in two loads. The
// pairs travel as the bits of doubles, which no arithmetic touches.
inline Float4 loadTwoPairs(const float* a, const float* b)
{
    typedef double Double2 __attribute__((vector_size(16)));
    double first, second;
    std::memcpy(&first, a, sizeof first);
    std::memcpy(&second, b, sizeof second);
    const Double2 pairs = {first, second};
    return reinterpret_cast<Float4>(pairs);
}

// Lane 3 of `v` in every lane.
inline Float4 splatLast(Float4 v)
{
    return __builtin_shufflevector(v, v, 3, 3, 3, 3);
}

// Rows a, b, c, d become columns: lane j of the result j holds lane j of
// each input in turn.
inline void transpose(Float4& a, Float4& b, Float4& c, Float4& d)
{
    const Float4 ab0 = __builtin_shufflevector(a, b, 0, 4, 1, 5);
    const Float4 ab1 = __builtin_shufflevector(a, b, 2, 6, 3, 7);
    const Float4 cd0 = __builtin_shufflevector(c, d, 0, 4, 1, 5);
    const Float4 cd1 = __builtin_shufflevector(c, d, 2, 6, 3, 7);
    a = __builtin_shufflevector(ab0, cd0, 0, 1, 4, 5);
    b = __builtin_shufflevector(ab0, cd0, 2, 3, 6, 7);
    c = __builtin_shufflevector(ab1, cd1, 0, 1, 4, 5);
    d = __builtin_shufflevector(ab1, cd1, 2, 3, 6, 7);
}

// Four stereo frames (L R L R | L R L R) split into their channels.
inline void splitPairs(Float4 first, Float4 second, Float4& left, Float4& right)
{
    left = __builtin_shufflevector(first, second, 0, 2, 4, 6);
    right = __builtin_shufflevector(first, second, 1, 3, 5, 7);
}

// The inverse of splitPairs.
inline void joinPairs(Float4 left, Float4 right, Float4& first, Float4& second)
{
    first = __builtin_shufflevector(left, right, 0, 4, 1, 5);
    second = __builtin_shufflevector(left, right, 2, 6, 3, 7);
}

}  // namespace float4
#endif
