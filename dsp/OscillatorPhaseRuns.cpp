#include "dsp/OscillatorPhaseRuns.h"

#if ORVIK_FLOAT4
#include <cstdint>

#include "dsp/FloatBits.h"
#include "dsp/OscillatorLanes.h"

namespace oscillator_kernel {
namespace {

using float4::Float4;

// Runs of exactly computable phases. A phase p in [b, 2b), b a power of
// two, lies on the grid of b's unit in the last place. While p + increment
// stays below 2b the rounded sum is p plus the increment rounded to that
// grid, the grid being the same under translation: the same step r each
// frame. So the k-th frame's phase is exactly p + k x r, a grid point below
// 2b, and four frames can be added at once instead of one after the other.
// When the increment lies exactly halfway between two grid points, ties go
// to the even neighbour, so the step depends on p: this shows as two
// different steps from the even b and from its odd neighbour. From an even
// p every sum lands on an even point again, with the step from b; from an
// odd p one single step leads to an even one. Where there is no run (an odd
// p on a tie, a phase at 0, 1 or beyond) the frames take single steps.
struct PhaseRun {
    float step;  // what each frame adds to the phase while the run lasts
    float end;   // the run lasts while the phase stays below this; 0: no run
};

PhaseRun runFrom(float phase, float increment)
{
    // An increment of zero leaves any phase below 1 where it is.
    if (increment == 0.0f && phase >= 0.0f && phase < 1.0f) return {increment, 1.0f};
    // A run shorter than four frames gains nothing. A NaN fails every
    // comparison; a subnormal phase has b = 0 and no run.
    const float base = floatOf(bitsOf(phase) & 0x7f800000u);
    if (!(phase > 0.0f && phase < 1.0f && base >= 4.0f * increment)) return {0.0f, 0.0f};
    // With b at least four increments each sum lies in [b, 2b], so both
    // differences are exact.
    const float step = (base + increment) - base;
    const float odd = floatOf(bitsOf(base) + 1);
    const bool tie = (odd + increment) - odd != step;
    if (tie && (bitsOf(phase) & 1) != 0) return {0.0f, 0.0f};
    return {step, base + base};
}

// Increments up to this leave runs of eight frames or more at the top of
// the cycle; above it runs end so often that single steps are faster.
constexpr float kLargestRunIncrement = 1.0f / 16.0f;

// Four frames in the lanes. A gain still gliding (a volume being faded)
// goes on frame by frame beside the runs: its own recursion is then the
// longest chain.
template <bool kGainSettled, typename Sink>
void runAlone(int count, const float* in0, const float* in1, Sink sink, const Targets& targets, State& state)
{
    const Read<Float4> table = SineTable::shared().reader<Float4>();
    OnePole<float> gain = gainSmoother(state, targets);
    const float increment = state.freq * targets.phaseStep;
    const Float4 frameNumbers = {1.0f, 2.0f, 3.0f, 4.0f};
    // The phase is carried in every lane: taking lane 3 of the frames into
    // all lanes is one shuffle, where a scalar would go through memory on
    // 32-bit x86 and lengthen the recursion.
    Float4 phase = float4::splat(state.phase);
    PhaseRun run = runFrom(state.phase, increment);
    Float4 steps = float4::splat(run.step) * frameNumbers;
    const auto nextGain = [&gain]() ORVIK_ALWAYS_INLINE {
        if constexpr (!kGainSettled) gain.process();
        return gain.value;
    };
    int k = 0;
    for (; k + 4 <= count; k += 4) {
        Float4 frames = phase + steps;
        if (!(frames[3] < run.end)) {
            // The run ends within these frames: one at a time, then a new run.
            Phase<float> single = {phase[0]};
            for (int j = 0; j < 4; ++j) frames[j] = single.stepSmall(increment);
            run = runFrom(single.value, increment);
            steps = float4::splat(run.step) * frameNumbers;
        }
        phase = float4::splatLast(frames);
        Float4 gains = float4::splat(gain.value);
        if constexpr (!kGainSettled) {
            for (int j = 0; j < 4; ++j) gains[j] = nextGain();
        }
        const Float4 a = float4::load(in0 + k);
        const Float4 b = float4::load(in1 + k);
        sink.start(k, 1);
        sink.put(0, k, render<SmallSteps>(table, frames, gains, a, b));
        sink.finish(k);
    }
    sink.done(1);
    const Read<float> frameTable = SineTable::shared().reader<float>();
    Phase<float> single = {phase[0]};
    for (; k < count; ++k) {
        single.stepSmall(increment);
        sink.putFrame(0, k, render<SmallSteps>(frameTable, single.value, nextGain(), in0[k], in1[k]));
    }
    state.phase = single.value;
    state.gain = gain.value;
}

}  // namespace

bool phaseRunsPay(const State& state, const Targets& targets)
{
    return isSettled(freqSmoother(state, targets)) && state.freq * targets.phaseStep <= kLargestRunIncrement;
}

template <typename Sink>
void runInPhaseRuns(int count, const float* in0, const float* in1, const Sink& sink, const Targets& targets,
                    State& state)
{
    if (isSettled(gainSmoother(state, targets))) {
        runAlone<true>(count, in0, in1, sink, targets, state);
    } else {
        runAlone<false>(count, in0, in1, sink, targets, state);
    }
}

template void runInPhaseRuns(int, const float*, const float*, const OutputSink<Float4>&, const Targets&, State&);
template void runInPhaseRuns(int, const float*, const float*, const mix::Sink<Float4>&, const Targets&, State&);
template void runInPhaseRuns(int, const float*, const float*, const mix::Sink<Float4, true>&, const Targets&, State&);
template void runInPhaseRuns(int, const float*, const float*, const mix::Sink<Float4, false, false>&, const Targets&,
                             State&);
template void runInPhaseRuns(int, const float*, const float*, const mix::Sink<Float4, true, false>&, const Targets&,
                             State&);
template void runInPhaseRuns(int, const float*, const float*, const mix::Sink<Float4, true, true, true>&,
                             const Targets&, State&);
template void runInPhaseRuns(int, const float*, const float*, const mix::Sink<Float4, true, false, true>&,
                             const Targets&, State&);

}  // namespace oscillator_kernel
#endif
