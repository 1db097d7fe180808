#pragma once
// A one-pole smoother, the oscillator's for both its controls, in any lane
// type: each process() the value becomes kPole x itself + kInput x the
// target (about 1000 frames to settle). Every smoothing step of the signal
// path, scalar or in lanes, is process(), so that the recursion is written
// once.
#include "dsp/FloatBits.h"
#include "dsp/Lane.h"

template <typename T>
struct OnePole {
    // The input factor is written as it is, not derived from the pole:
    // 1 - 0.999f is not 0.001f in single precision.
    static constexpr float kPole = 0.999f;
    static constexpr float kInput = 0.001f;

    // What each step adds for `target`: kInput x target. Callers keep it
    // per block, where they check it before any step uses it.
    static float inputFor(float target) { return kInput * target; }

    T value;  // the smoothed value
    T input;  // inputFor(the target)

    // The value one step on, and the step taken.
    T next() const { return lane::splat<T>(kPole) * value + input; }
    T process() { return value = next(); }
};

// Whether the smoother has settled: a step gives its value back bit for
// bit. Each step is a monotone map of float to float, so from any start
// it reaches such a value, after some ten thousand steps, and stays there
// (-0 with an input of +0 is not settled: it becomes +0).
inline bool isSettled(const OnePole<float>& smoother)
{
    return sameBits(smoother.next(), smoother.value);
}
