#pragma once
// What the oscillator's frame loops are made of, in any lane type T: the
// recursions of up to kWidth<T> instances side by side, one per lane; the
// two ways of stepping the phase; one frame's table read and products;
// and the sink that writes each instance's outputs. Shared by the frame
// loop (OscillatorKernel.cpp) and the phase runs (OscillatorPhaseRuns.cpp);
// not for use outside the kernel.
#include "dsp/Lane.h"
#include "dsp/OnePole.h"
#include "dsp/OscillatorKernel.h"
#include "dsp/Phase.h"
#include "dsp/SineTable.h"

namespace oscillator_kernel {

// The lane type the loops compute in: Float4 where the build has it.
using Lane = lane::Widest;

template <typename T>
using Read = TableRead<SineTable::kCycle, T>;

// The smoothers of one instance's block.
inline OnePole<float> gainSmoother(const State& state, const Targets& targets)
{
    return {state.gain, targets.gain};
}

inline OnePole<float> freqSmoother(const State& state, const Targets& targets)
{
    return {state.freq, targets.freq};
}

// The phase steps and the table read that go with them: small steps keep
// the phase in [0, 1), which needs no clamp; any step may leave it at 1.0
// or NaN, which the clamped read keeps inside the table (one lane only).
struct SmallSteps {
    template <typename T>
    static void step(Phase<T>& phase, T increment)
    {
        phase.stepSmall(increment);
    }
    template <typename T>
    static T read(const Read<T>& table, T phase)
    {
        return table.atOrdinaryPhase(phase);
    }
};

struct AnySteps {
    static void step(Phase<float>& phase, float increment) { phase.stepAny(increment); }
    static float read(const Read<float>& table, float phase) { return table.at(phase); }
};

// One frame of an instance (or kWidth<T> frames of it): its table read and
// output products for inputs `a` and `b`.
template <typename Steps, typename T>
lane::Stereo<T> render(const Read<T>& table, T phase, T gain, T a, T b)
{
    const T s = Steps::read(table, phase);
    return {(gain * a) * s, (gain * b) * s};
}

// The recursions of `instances` instances, instance i in lane i. Lanes
// without an instance run from silence and are never read. With settled
// controls (kSettled) the gain and frequency would come out as they went
// in, so their recursions are left out and the phase steps by the
// constant increment freq x phaseStep.
template <typename T, bool kSettled>
struct Recursions {
    OnePole<T> gain, freq;
    Phase<T> phase;
    T phaseStep;
    T increment;

    Recursions(int instances, const Targets* targets, const State* states)
        : gain{gather(instances, [&](int i) { return states[i].gain; }),
               gather(instances, [&](int i) { return targets[i].gain; })},
          freq{gather(instances, [&](int i) { return states[i].freq; }),
               gather(instances, [&](int i) { return targets[i].freq; })},
          phase{gather(instances, [&](int i) { return states[i].phase; })},
          phaseStep(gather(instances, [&](int i) { return targets[i].phaseStep; })), increment(freq.value * phaseStep)
    {}

    template <typename Steps>
    void advance()
    {
        if constexpr (!kSettled) {
            gain.process();
            freq.process();
        }
        Steps::step(phase, kSettled ? increment : freq.value * phaseStep);
    }

    // value(i) for each instance i in lane i, 0 in the lanes beyond.
    template <typename Value>
    static T gather(int instances, Value value)
    {
        float lanes[lane::kWidth<T>];
        for (int i = 0; i < lane::kWidth<T>; ++i) lanes[i] = i < instances ? value(i) : 0.0f;
        return lane::load<T>(lanes);
    }

    void saveTo(int instances, State* states) const
    {
        for (int i = 0; i < instances; ++i)
            states[i] = {lane::laneOf(gain.value, i), lane::laneOf(freq.value, i), lane::laneOf(phase.value, i)};
    }
};

using lane::firstLanes;
using lane::Frames;
using lane::transpose;

// The sink that writes instance i's frames into its own output arrays
// (the interface is mix::Sink's). Taken by value, like it.
template <typename T>
struct OutputSink {
    float* left[lane::kLanes] = {};
    float* right[lane::kLanes] = {};

    OutputSink(int instances, float* const* out0, float* const* out1)
    {
        for (int i = 0; i < instances; ++i) {
            left[i] = out0[i];
            right[i] = out1[i];
        }
    }

    void start(int /*k*/, int /*instances*/) {}
    void put(int i, int k, const lane::Stereo<T>& frames)
    {
        lane::store(left[i] + k, frames.left);
        lane::store(right[i] + k, frames.right);
    }
    void finish(int /*k*/) {}
    void done(int /*instances*/) {}
    void putFrame(int i, int k, const lane::Stereo<float>& frame) const
    {
        left[i][k] = frame.left;
        right[i][k] = frame.right;
    }
};

}  // namespace oscillator_kernel
