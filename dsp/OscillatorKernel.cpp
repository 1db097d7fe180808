#include "dsp/OscillatorKernel.h"

#include <algorithm>

#include "dsp/OscillatorLanes.h"
#include "dsp/OscillatorPhaseRuns.h"

namespace oscillator_kernel {

bool phaseStepsStaySmall(const State& state, const Targets& targets)
{
    // The smoothed frequency starts at `freq` and moves toward about
    // 1000.013 x targetFreq; with both non-negative, every rounded step
    // stays within [0, max(freq, 1001 x targetFreq)], as
    // 0.999f x B + B / 1001 rounds below B. So t = step + phase stays in
    // [0, 1.5] and floor(t) is exactly 0 or 1. A NaN anywhere fails a
    // comparison and so takes the general path.
    if (!(state.freq >= 0.0f && targets.freq >= 0.0f && targets.phaseStep >= 0.0f)) return false;
    if (!(state.phase >= 0.0f && state.phase <= 1.0f)) return false;
    const double bound = std::max(static_cast<double>(state.freq), 1001.0 * static_cast<double>(targets.freq));
    return bound * static_cast<double>(targets.phaseStep) <= 0.49;
}

namespace {

// The frame loop: kInstances instances (1 … kWidth<T>), one per lane of T,
// stepped by Steps, put into Sink. With T = float it is one instance
// frame by frame; with Float4 it goes four frames a step: the recursions
// of all lanes, which must go frame after frame (the phase's round trip of
// add, compare, mask and subtract bounds them), then the reads and
// products of those four frames, which depend on nothing but their own
// frame. The processor computes one step's reads and products while the
// next step's recursions wait on that round trip. With one instance the
// lanes beyond the first idle; with more, the four frames of each lane
// are turned into one vector per instance. Frames after the last whole
// step go one at a time.
template <typename T, int kInstances, bool kSettled, typename Steps, typename Sink>
void runFrames(int count, const float* in0, const float* in1, Sink sink, const Targets* targets, State* states)
{
    constexpr int kWidth = lane::kWidth<T>;
    static_assert(kInstances >= 1 && kInstances <= kWidth, "one instance per lane");
    const Read<T> table = SineTable::shared().reader<T>();
    Recursions<T, kSettled> lanes(kInstances, targets, states);
    // Frames k … k + kWidth - 1 of every lane, as the recursions leave them.
    Frames<T> phases, gains;
    const auto advanceStep = [&lanes, &phases, &gains]() ORVIK_ALWAYS_INLINE {
        for (int j = 0; j < kWidth; ++j) {
            lanes.template advance<Steps>();
            phases[j] = lanes.phase.value;
            gains[j] = lanes.gain.value;
        }
    };
    const auto renderStep = [&](Frames<T>& phase, Frames<T>& gain, int k) ORVIK_ALWAYS_INLINE {
        // Both inputs are read before any frame is put, so one instance
        // computing in place gives the same result.
        const T a = lane::load<T>(in0 + k);
        const T b = lane::load<T>(in1 + k);
        sink.start(k, kInstances);
        if constexpr (kInstances == 1) {
            sink.put(0, k, render<Steps>(table, firstLanes(phase), firstLanes(gain), a, b));
        } else {
            transpose(phase);
            if constexpr (kSettled) {
                for (int i = 0; i < kInstances; ++i)
                    sink.put(i, k,
                             render<Steps>(table, phase[i], lane::splat<T>(lane::laneOf(lanes.gain.value, i)), a, b));
            } else {
                transpose(gain);
                for (int i = 0; i < kInstances; ++i) sink.put(i, k, render<Steps>(table, phase[i], gain[i], a, b));
            }
        }
        sink.finish(k);
    };
    // Each step renders the frames the step before computed, whose phases
    // and gains are ready by then: its reads and products go straight to
    // the processor's units instead of queueing behind the recursions.
    // One instance leaves the processor idle enough while its recursions
    // wait that it gains nothing from the shift. With more it gains on
    // 32-bit x86 too, gliding or settled, though its eight vector
    // registers cannot hold the frames held back (measured: the rows of
    // gliding voices and of fresh notes), so every processor shifts alike.
    constexpr bool kShift = kInstances > 1;
    int k = 0;
    if constexpr (!kShift) {
        for (; k + kWidth <= count; k += kWidth) {
            advanceStep();
            renderStep(phases, gains, k);
        }
    } else if (count >= kWidth) {
        advanceStep();
        for (k = kWidth; k + kWidth <= count; k += kWidth) {
            Frames<T> readyPhases = phases, readyGains = gains;
            advanceStep();
            renderStep(readyPhases, readyGains, k - kWidth);
        }
        renderStep(phases, gains, k - kWidth);
    }
    sink.done(kInstances);
    const Read<float> frameTable = SineTable::shared().reader<float>();
    for (; k < count; ++k) {
        lanes.template advance<Steps>();
        for (int i = 0; i < kInstances; ++i) {
            sink.putFrame(i, k,
                          render<Steps>(frameTable, lane::laneOf(lanes.phase.value, i),
                                        lane::laneOf(lanes.gain.value, i), in0[k], in1[k]));
        }
    }
    lanes.saveTo(kInstances, states);
}

bool controlsSettled(const State& state, const Targets& targets)
{
    return isSettled(gainSmoother(state, targets)) && isSettled(freqSmoother(state, targets));
}

// One group of 1 … kWidth<Lane> instances whose steps are all small.
template <typename Sink>
void runSmallSteps(int instances, int count, const float* in0, const float* in1, const Sink& sink,
                   const Targets* targets, State* states)
{
#if ORVIK_FLOAT4
    if (instances == 1 && phaseRunsPay(states[0], targets[0])) {
        runInPhaseRuns(count, in0, in1, sink, targets[0], states[0]);
        return;
    }
#endif
    bool settled = true;
    for (int i = 0; i < instances; ++i) settled = settled && controlsSettled(states[i], targets[i]);
    // The number of instances is known to each loop, so that every lane's
    // frames stay in registers.
    lane::withSize<lane::kWidth<Lane>>(instances, [&](auto kInstances) {
        if (settled) {
            runFrames<Lane, kInstances, true, SmallSteps>(count, in0, in1, sink, targets, states);
        } else {
            runFrames<Lane, kInstances, false, SmallSteps>(count, in0, in1, sink, targets, states);
        }
    });
}

}  // namespace

void computeAnySteps(int count, const Channels& io, const Targets& targets, State& state)
{
    float* out0[] = {io.out0};
    float* out1[] = {io.out1};
    runFrames<float, 1, false, AnySteps>(count, io.in0, io.in1, OutputSink<float>(1, out0, out1), &targets, &state);
}

void computeSmallSteps(int instances, int count, const float* in0, const float* in1, float* const* out0,
                       float* const* out1, const Targets* targets, State* states)
{
    lane::inGroups<lane::kWidth<Lane>>(instances, [&](int first, int size) {
        runSmallSteps(size, count, in0, in1, OutputSink<Lane>(size, out0 + first, out1 + first), targets + first,
                      states + first);
    });
}

void addSmallSteps(int instances, int count, const float* in0, const float* in1, const mix::StereoMix& into,
                   mix::VoiceGain* gains, const Targets* targets, State* states)
{
    // Each group adds onto what the groups before it left.
    lane::inGroups<lane::kWidth<Lane>>(instances, [&](int first, int size) {
        float* peaks = into.peaks ? into.peaks + first : nullptr;
        const mix::StereoMix group = {into.left, into.right, into.fromSilence && first == 0, peaks};
        // Lanes beyond the group's instances keep gains that change nothing.
        mix::VoiceGain groupGains[lane::kLanes] = {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}};
        if (gains) std::copy_n(gains + first, size, groupGains);
        mix::withSink<Lane>(group, gains ? groupGains : nullptr, [&](const auto& sink) {
            runSmallSteps(size, count, in0, in1, sink, targets + first, states + first);
        });
        if (gains) std::copy_n(groupGains, size, gains + first);
    });
}

}  // namespace oscillator_kernel
