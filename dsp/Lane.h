#pragma once
// The lane type of the oscillator's loops and of the mix: float, one value,
// or Float4, four side by side (four instances, or four frames of one).
// The operations here have the same name for both, so that a loop or a
// step written once over the lane type T compiles to scalar code and to
// vector code alike, with the same IEEE operation in every lane.
#include <algorithm>
#include <array>
#include <cmath>
#include <type_traits>
#include <utility>

#include "dsp/Float4.h"

// For the small steps of a frame loop that must be inlined into it for the
// loop to keep its values in registers (a lambda the inliner might judge
// too large once the loop has several instantiations).
#if defined(__GNUC__)
#define ORVIK_ALWAYS_INLINE __attribute__((always_inline))
#else
#define ORVIK_ALWAYS_INLINE
#endif

namespace lane {

// Values a vector register holds side by side, and so the instances one
// call of the loops computes at most: the one lane count every group size
// is derived from.
constexpr int kLanes = 4;

// Calls group(first, size) for `count` items in consecutive groups of at
// most kMost, in order: any number of items is taken, none is dropped.
template <int kMost, typename Group>
void inGroups(int count, Group&& group)
{
    for (int first = 0; first < count; first += kMost) group(first, std::min(kMost, count - first));
}

template <typename Loop, int... kSizes>
void withSize(int size, Loop& loop, std::integer_sequence<int, kSizes...> /*sizes*/)
{
    // The first size that matches runs; the others are not tried.
    (void)((size == kSizes + 1 && (loop(std::integral_constant<int, kSizes + 1>{}), true)) || ...);
}

// Calls loop(std::integral_constant<int, size>{}) for a group size of 1 …
// kMost (as inGroups<kMost> gives), so that each loop knows its size at
// compile time: every size a group can have has its instantiation.
template <int kMost, typename Loop>
void withSize(int size, Loop&& loop)
{
    withSize(size, loop, std::make_integer_sequence<int, kMost>{});
}

// The two channels of a stereo signal, a lane value each.
template <typename T>
struct Stereo {
    T left, right;
};

// Lanes of T: 1 for float, kLanes for Float4.
template <typename T>
inline constexpr int kWidth = 1;

template <typename T>
T splat(float x);

template <>
inline float splat<float>(float x)
{
    return x;
}

// kWidth<T> floats from `at`.
template <typename T>
T load(const float* at);

template <>
inline float load<float>(const float* at)
{
    return *at;
}

inline void store(float* at, float v)
{
    *at = v;
}

// `v` where `condition` holds, +0 elsewhere.
inline float keep(bool condition, float v)
{
    return condition ? v : 0.0f;
}

// The larger of `peak` and |v|; a NaN in `v` leaves `peak`, as
// std::max(peak, |v|) does.
inline float maxMagnitude(float peak, float v)
{
    return std::max(peak, std::fabs(v));
}

// The largest lane.
inline float largest(float v)
{
    return v;
}

// Lane `i` (only 0 for float).
inline float laneOf(float v, int /*i*/)
{
    return v;
}

#if ORVIK_FLOAT4
using float4::Float4;
static_assert(sizeof(Float4) == kLanes * sizeof(float), "a Float4 holds kLanes floats");

template <>
inline constexpr int kWidth<Float4> = kLanes;

template <>
inline Float4 splat<Float4>(float x)
{
    return float4::splat(x);
}

template <>
inline Float4 load<Float4>(const float* at)
{
    return float4::load(at);
}

inline void store(float* at, Float4 v)
{
    float4::store(at, v);
}

using float4::keep;

inline Float4 maxMagnitude(Float4 peak, Float4 v)
{
    return float4::maxKeepingPeak(peak, float4::magnitude(v));
}

inline float largest(Float4 v)
{
    float most = v[0];
    for (int i = 1; i < kLanes; ++i) most = std::max(most, v[i]);
    return most;
}

inline float laneOf(Float4 v, int i)
{
    return v[i];
}

// The widest lane type the build has: the loops' and the mix's.
using Widest = Float4;
#else
using Widest = float;
#endif

// Values of kWidth<T> successive frames of every lane, one T a frame.
template <typename T>
using Frames = std::array<T, kWidth<T>>;

// Lane 0 of each frame: the first lane's frames as one T.
inline float firstLanes(const Frames<float>& frames)
{
    return frames[0];
}

// Every lane's frames: lane i of each frame into one T, frames[i].
inline void transpose(Frames<float>& /*frames*/)
{}

#if ORVIK_FLOAT4
inline Float4 firstLanes(const Frames<Float4>& frames)
{
    return Float4{frames[0][0], frames[1][0], frames[2][0], frames[3][0]};
}

inline void transpose(Frames<Float4>& frames)
{
    float4::transpose(frames[0], frames[1], frames[2], frames[3]);
}
#endif

}  // namespace lane
