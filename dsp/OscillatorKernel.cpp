#include "dsp/OscillatorKernel.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "dsp/Float4.h"
#include "dsp/MixRule.h"
#include "dsp/SineTable.h"

namespace oscillator_kernel {

#if ORVIK_FLOAT4
using float4::Float4;
using float4::Int4;
using float4::splat;
#endif

float floorExact(float t)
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
    const Float4 x = splat(t);
    const Float4 one = splat(1.0f);
    // False for a NaN, which fails the first comparison.
    const Int4 truncates = (float4::magnitude(x) < splat(8388608.0f)) & (x != splat(0.0f));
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

// Where the loops put each instance's frames. Instance i's frame k is put
// after instance i - 1's frame k, whatever the order of the loops.
//
// ToOutputs: into each instance's own output arrays.
struct ToOutputs {
    float* const* out0;
    float* const* out1;

    void put(int i, int k, float left, float right) const
    {
        out0[i][k] = left;
        out1[i][k] = right;
    }
};

// IntoMix: added, in instance order, into one pair of mix arrays, each
// instance's peak measured on the way, by the mix rule.
struct IntoMix {
    float* mix0;
    float* mix1;
    bool fromSilence;
    float* peaks;

    void put(int i, int k, float left, float right) const
    {
        const bool first = i == 0 && fromSilence;
        mix0[k] = mix_rule::start(mix0, k, first) + left;
        mix1[k] = mix_rule::start(mix1, k, first) + right;
        mix_rule::measure(peaks[i], left);
        mix_rule::measure(peaks[i], right);
    }
};

float product(float gain, float input, float sine)
{
    return (gain * input) * sine;
}

// One small step of the phase by increment = freq x phaseStep: with the
// sum in [0, 1.5], floor is 1 from 1.0 on and 0 below. The loops in vector
// lanes do the same with a compare mask.
float stepPhase(float phase, float increment)
{
    const float t = increment + phase;
    return t - (t >= 1.0f ? 1.0f : 0.0f);
}

}  // namespace

void computeAnySteps(int count, const Channels& io, const Targets& targets, State& state)
{
    const SineTable& table = SineTable::shared();
    float gain = state.gain;
    float freq = state.freq;
    float phase = state.phase;
    for (int k = 0; k < count; ++k) {
        gain = kSmoothingPole * gain + targets.gain;
        freq = kSmoothingPole * freq + targets.freq;
        const float t = freq * targets.phaseStep + phase;
        phase = t - floorExact(t);
        const float s = table.at(phase);
        const float a = io.in0[k];
        const float b = io.in1[k];
        io.out0[k] = product(gain, a, s);
        io.out1[k] = product(gain, b, s);
    }
    state = {gain, freq, phase};
}

namespace {

// One frame of instance i whose phase lies in [0, 1) and whose gain is
// known. Both inputs are read before anything is put, so one instance may
// compute in place.
template <typename Sink>
void renderFrame(const SineTable& table, float phase, float gain, const float* in0, const float* in1, int k, int i,
                 Sink& sink)
{
    const float s = table.atOrdinaryPhase(phase);
    sink.put(i, k, product(gain, in0[k], s), product(gain, in1[k], s));
}

#if ORVIK_FLOAT4
struct FourFrames {
    Float4 left, right;
};

// Four frames of one instance, phases in [0, 1), in the four lanes: the
// table reads and output products for inputs `a` and `b`, each lane
// exactly renderFrame.
inline FourFrames renderFour(const float* entries, Float4 phase, Float4 gain, Float4 a, Float4 b)
{
    const Float4 x = splat(static_cast<float>(SineTable::kCycle)) * phase;
    const Int4 truncated = float4::truncateToInt(x);
    const Float4 frac = x - float4::toFloat(truncated);
    // Unsigned, so that on 64-bit processors an index needs no sign
    // extension before it addresses the table (it lies in [0, kCycle)).
    alignas(16) uint32_t index[4];
    std::memcpy(index, &truncated, sizeof index);
    // Each index's entry and its neighbour are read as one pair.
    Float4 left, right;
    float4::splitPairs(float4::loadTwoPairs(entries + index[0], entries + index[1]),
                       float4::loadTwoPairs(entries + index[2], entries + index[3]), left, right);
    const Float4 s = (right - left) * frac + left;
    return {(gain * a) * s, (gain * b) * s};
}

// The sinks four frames at a time: frames k … k + 3 of every instance in
// turn, between a start and a finish. The loops take them by value, so
// that the compiler may keep what they hold in registers: no output store
// can change a local whose address does not escape.
struct FourToOutputs {
    ToOutputs frames;
    float* left[kLanes];
    float* right[kLanes];

    FourToOutputs(int instances, float* const* out0, float* const* out1) : frames{out0, out1}, left{}, right{}
    {
        for (int i = 0; i < instances; ++i) {
            left[i] = out0[i];
            right[i] = out1[i];
        }
    }

    void start(int) {}
    void put(int i, int k, const FourFrames& four)
    {
        float4::store(left[i] + k, four.left);
        float4::store(right[i] + k, four.right);
    }
    void finish(int) {}
    void done(int) {}
};

// The running sums stay in registers from the first instance to the last;
// peaks are kept per lane and merged at the end, which gives the same
// largest value as frame by frame.
struct FourIntoMix {
    IntoMix frames;
    Float4 sum0{}, sum1{};
    Float4 peak[kLanes] = {};

    void start(int k)
    {
        sum0 = mix_rule::startFour(frames.mix0, k, frames.fromSilence);
        sum1 = mix_rule::startFour(frames.mix1, k, frames.fromSilence);
    }
    void put(int i, int, const FourFrames& four)
    {
        sum0 = sum0 + four.left;
        sum1 = sum1 + four.right;
        mix_rule::measure(peak[i], four.left);
        mix_rule::measure(peak[i], four.right);
    }
    void finish(int k)
    {
        float4::store(frames.mix0 + k, sum0);
        float4::store(frames.mix1 + k, sum1);
    }
    void done(int instances)
    {
        for (int i = 0; i < instances; ++i) mix_rule::merge(frames.peaks[i], peak[i]);
    }
};

// One instance per lane. Each lane does exactly the scalar operations; with
// t in [0, 1.5] floor(t) is 1 where t >= 1 and 0 elsewhere, a compare mask
// rather than a jump (which would mispredict once a cycle).
// With settled controls (kSettled) the gain and frequency would come out
// as they went in, so their recursions are left out.
template <bool kSettled>
struct LaneRecursions {
    Float4 gain, freq, phase;
    Float4 targetGain, targetFreq, phaseStep;
    Float4 increment;  // freq x phaseStep, for settled controls

    void advance()
    {
        const Float4 one = splat(1.0f);
        if constexpr (!kSettled) {
            gain = splat(kSmoothingPole) * gain + targetGain;
            freq = splat(kSmoothingPole) * freq + targetFreq;
        }
        // Settled, freq x phaseStep is the same every frame.
        const Float4 t = (kSettled ? increment : freq * phaseStep) + phase;
        phase = t - float4::keep(t >= one, one);
    }
};

// Four frames a step: the recursions of all lanes, which must go frame
// after frame (the phase's round trip of add, compare, mask and subtract
// bounds them), then the reads and products of those four frames, which
// depend on nothing but their own frame. The processor computes one
// step's reads and products while the next step's recursions wait on that
// round trip. With one instance the lanes beyond the first idle; with
// more, the four frames of each lane are turned into one vector per
// instance.
template <int kInstances, bool kSettled, typename Sink>
void computeSmallStepsInLanes(int count, const float* in0, const float* in1, Sink sink, const Targets* targets,
                              State* states)
{
    const SineTable& table = SineTable::shared();
    LaneRecursions<kSettled> lanes{};
    for (int i = 0; i < kLanes; ++i) {
        // Lanes without an instance run from silence and are never read.
        const bool used = i < kInstances;
        lanes.gain[i] = used ? states[i].gain : 0.0f;
        lanes.freq[i] = used ? states[i].freq : 0.0f;
        lanes.phase[i] = used ? states[i].phase : 0.0f;
        lanes.targetGain[i] = used ? targets[i].gain : 0.0f;
        lanes.targetFreq[i] = used ? targets[i].freq : 0.0f;
        lanes.phaseStep[i] = used ? targets[i].phaseStep : 0.0f;
    }
    lanes.increment = lanes.freq * lanes.phaseStep;
    const float* entries = table.data();
    // Frames k … k + 3 of every lane, as the recursions leave them.
    Float4 p[4], g[4];
    const auto advanceFour = [&lanes, &p, &g] {
        for (int j = 0; j < 4; ++j) {
            lanes.advance();
            p[j] = lanes.phase;
            g[j] = lanes.gain;
        }
    };
    const auto renderStep = [&](Float4 phase[4], Float4 gain[4], int k) {
        // Both inputs are read before any frame is put, so one instance
        // computing in place gives the same result.
        const Float4 a = float4::load(in0 + k);
        const Float4 b = float4::load(in1 + k);
        sink.start(k);
        if constexpr (kInstances == 1) {
            sink.put(0, k,
                     renderFour(entries, Float4{phase[0][0], phase[1][0], phase[2][0], phase[3][0]},
                                Float4{gain[0][0], gain[1][0], gain[2][0], gain[3][0]}, a, b));
        } else {
            float4::transpose(phase[0], phase[1], phase[2], phase[3]);
            if constexpr (kSettled) {
                for (int i = 0; i < kInstances; ++i)
                    sink.put(i, k, renderFour(entries, phase[i], splat(lanes.gain[i]), a, b));
            } else {
                float4::transpose(gain[0], gain[1], gain[2], gain[3]);
                for (int i = 0; i < kInstances; ++i) sink.put(i, k, renderFour(entries, phase[i], gain[i], a, b));
            }
        }
        sink.finish(k);
    };
    // Each step renders the frames the step before computed, whose phases
    // and gains are ready by then: its reads and products go straight to
    // the processor's units instead of queueing behind the recursions.
    // One instance leaves the processor idle enough while its recursions
    // wait that it gains nothing from the shift. With the eight vector
    // registers of 32-bit x86 the gains of the step held back spill to the
    // stack and cost more than the shift gains, unless the controls are
    // settled and there are no such gains (all measured).
#if defined(__i386__)
    constexpr bool kShift = kSettled && kInstances > 1;
#else
    constexpr bool kShift = kInstances > 1;
#endif
    int k = 0;
    if constexpr (!kShift) {
        for (; k + 4 <= count; k += 4) {
            advanceFour();
            renderStep(p, g, k);
        }
    } else if (count >= 4) {
        advanceFour();
        for (k = 4; k + 4 <= count; k += 4) {
            Float4 readyPhase[4] = {p[0], p[1], p[2], p[3]};
            Float4 readyGain[4] = {g[0], g[1], g[2], g[3]};
            advanceFour();
            renderStep(readyPhase, readyGain, k - 4);
        }
        renderStep(p, g, k - 4);
    }
    sink.done(kInstances);
    for (; k < count; ++k) {
        lanes.advance();
        for (int i = 0; i < kInstances; ++i)
            renderFrame(table, lanes.phase[i], lanes.gain[i], in0, in1, k, i, sink.frames);
    }
    for (int i = 0; i < kInstances; ++i) states[i] = {lanes.gain[i], lanes.freq[i], lanes.phase[i]};
}

template <bool kSettled, typename Sink>
void computeInLanes(int instances, int count, const float* in0, const float* in1, const Sink& sink,
                    const Targets* targets, State* states)
{
    // The number of instances is known to each loop, so that every lane's
    // four frames stay in registers.
    switch (instances) {
        case 1: computeSmallStepsInLanes<1, kSettled>(count, in0, in1, sink, targets, states); break;
        case 2: computeSmallStepsInLanes<2, kSettled>(count, in0, in1, sink, targets, states); break;
        case 3: computeSmallStepsInLanes<3, kSettled>(count, in0, in1, sink, targets, states); break;
        case 4: computeSmallStepsInLanes<4, kSettled>(count, in0, in1, sink, targets, states); break;
        default: break;
    }
}

// Settled controls. Each smoother is a monotone map of float to float, so
// from any start it reaches a value it maps to itself, after some ten
// thousand frames, and stays there. A block that starts there has one gain
// and one frequency throughout, and its phase steps by the constant
// increment freq x phaseStep every frame. A smoothed value is settled when
// it is its own image bit for bit (-0 with a target of +0 is not: it
// becomes +0).
uint32_t bitsOf(float x)
{
    uint32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return bits;
}

float floatOf(uint32_t bits)
{
    float x;
    std::memcpy(&x, &bits, sizeof x);
    return x;
}

bool sameBits(float a, float b)
{
    return bitsOf(a) == bitsOf(b);
}

bool gainSettled(const State& state, const Targets& targets)
{
    return sameBits(kSmoothingPole * state.gain + targets.gain, state.gain);
}

bool freqSettled(const State& state, const Targets& targets)
{
    return sameBits(kSmoothingPole * state.freq + targets.freq, state.freq);
}

bool controlsSettled(const State& state, const Targets& targets)
{
    return gainSettled(state, targets) && freqSettled(state, targets);
}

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

bool runsPay(const State& state, const Targets& targets)
{
    return freqSettled(state, targets) && state.freq * targets.phaseStep <= kLargestRunIncrement;
}

// One instance whose frequency has settled, four frames of it in the
// lanes. A gain still gliding (a volume being faded) goes on frame by
// frame beside the runs: its own recursion is then the longest chain.
template <bool kGainSettled, typename Sink>
void computeAloneInRuns(int count, const float* in0, const float* in1, Sink sink, const Targets& targets, State& state)
{
    const float* entries = SineTable::shared().data();
    float gain = state.gain;
    const float increment = state.freq * targets.phaseStep;
    const Float4 frameNumbers = {1.0f, 2.0f, 3.0f, 4.0f};
    // The phase is carried in every lane: taking lane 3 of the frames into
    // all lanes is one shuffle, where a scalar would go through memory on
    // 32-bit x86 and lengthen the recursion.
    Float4 phase = splat(state.phase);
    PhaseRun run = runFrom(state.phase, increment);
    Float4 steps = splat(run.step) * frameNumbers;
    const auto nextGain = [&] {
        if constexpr (!kGainSettled) gain = kSmoothingPole * gain + targets.gain;
        return gain;
    };
    int k = 0;
    for (; k + 4 <= count; k += 4) {
        Float4 frames = phase + steps;
        if (!(frames[3] < run.end)) {
            // The run ends within these frames: one at a time, then a new run.
            float p = phase[0];
            for (int j = 0; j < 4; ++j) frames[j] = p = stepPhase(p, increment);
            run = runFrom(p, increment);
            steps = splat(run.step) * frameNumbers;
        }
        phase = float4::splatLast(frames);
        Float4 gains;
        if constexpr (kGainSettled) {
            gains = splat(gain);
        } else {
            for (int j = 0; j < 4; ++j) gains[j] = nextGain();
        }
        const Float4 a = float4::load(in0 + k);
        const Float4 b = float4::load(in1 + k);
        sink.start(k);
        sink.put(0, k, renderFour(entries, frames, gains, a, b));
        sink.finish(k);
    }
    sink.done(1);
    float p = phase[0];
    for (; k < count; ++k) {
        p = stepPhase(p, increment);
        renderFrame(SineTable::shared(), p, nextGain(), in0, in1, k, 0, sink.frames);
    }
    state.phase = p;
    state.gain = gain;
}

template <typename Sink>
void computeAloneInRuns(int count, const float* in0, const float* in1, const Sink& sink, const Targets& targets,
                        State& state)
{
    if (gainSettled(state, targets)) {
        computeAloneInRuns<true>(count, in0, in1, sink, targets, state);
    } else {
        computeAloneInRuns<false>(count, in0, in1, sink, targets, state);
    }
}

template <typename FourSink>
void computeSmallSteps(int instances, int count, const float* in0, const float* in1, const FourSink& sink,
                       const Targets* targets, State* states)
{
    instances = std::min(instances, kLanes);
    if (instances == 1 && runsPay(states[0], targets[0])) {
        computeAloneInRuns(count, in0, in1, sink, targets[0], states[0]);
        return;
    }
    bool settled = true;
    for (int i = 0; i < instances; ++i) settled = settled && controlsSettled(states[i], targets[i]);
    if (settled) {
        computeInLanes<true>(instances, count, in0, in1, sink, targets, states);
    } else {
        computeInLanes<false>(instances, count, in0, in1, sink, targets, states);
    }
}

#else
template <typename Sink>
void computeSmallStepsAlone(int count, const float* in0, const float* in1, int i, const Sink& sink,
                            const Targets& targets, State& state)
{
    const SineTable& table = SineTable::shared();
    float gain = state.gain;
    float freq = state.freq;
    float phase = state.phase;
    for (int k = 0; k < count; ++k) {
        gain = kSmoothingPole * gain + targets.gain;
        freq = kSmoothingPole * freq + targets.freq;
        phase = stepPhase(phase, freq * targets.phaseStep);
        renderFrame(table, phase, gain, in0, in1, k, i, sink);
    }
    state = {gain, freq, phase};
}

// One instance after the other: instance i's frames still come after
// instance i - 1's.
template <typename Sink>
void computeSmallSteps(int instances, int count, const float* in0, const float* in1, const Sink& sink,
                       const Targets* targets, State* states)
{
    for (int i = 0; i < instances; ++i) computeSmallStepsAlone(count, in0, in1, i, sink, targets[i], states[i]);
}
#endif

}  // namespace

void computeSmallSteps(int instances, int count, const float* in0, const float* in1, float* const* out0,
                       float* const* out1, const Targets* targets, State* states)
{
#if ORVIK_FLOAT4
    computeSmallSteps(instances, count, in0, in1, FourToOutputs(std::min(instances, kLanes), out0, out1), targets,
                      states);
#else
    computeSmallSteps(instances, count, in0, in1, ToOutputs{out0, out1}, targets, states);
#endif
}

void addSmallSteps(int instances, int count, const float* in0, const float* in1, const Mix& mix, const Targets* targets,
                   State* states)
{
    const IntoMix frames = {mix.left, mix.right, mix.fromSilence, mix.peaks};
#if ORVIK_FLOAT4
    computeSmallSteps(instances, count, in0, in1, FourIntoMix{frames}, targets, states);
#else
    computeSmallSteps(instances, count, in0, in1, frames, targets, states);
#endif
}

}  // namespace oscillator_kernel
