#include "dsp/OscillatorKernel.h"

#include <algorithm>
#include <cmath>

#include "dsp/Float4.h"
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
        io.out0[k] = (gain * a) * s;
        io.out1[k] = (gain * b) * s;
    }
    state = {gain, freq, phase};
}

namespace {

// Frames whose phases lie in [0, 1) and whose gains are known: the table
// reads and the output products, which depend on nothing but their own
// frame, four frames at once where the lanes exist. Both inputs of a frame
// are read before its outputs are written, so computing in place gives the
// same result.
void renderFrames(int count, const float* phases, const float* gains, const Channels& io)
{
    const SineTable& table = SineTable::shared();
    const float* entries = table.data();
    int k = 0;
#if ORVIK_FLOAT4
    const Float4 scale = splat(static_cast<float>(SineTable::kCycle));
    for (; k + 4 <= count; k += 4) {
        const Float4 x = scale * float4::load(phases + k);
        const Int4 truncated = float4::truncateToInt(x);
        const Float4 frac = x - float4::toFloat(truncated);
        alignas(16) int32_t index[4];
        std::memcpy(index, &truncated, sizeof index);
        const Float4 left = {entries[index[0]], entries[index[1]], entries[index[2]], entries[index[3]]};
        const Float4 right = {entries[index[0] + 1], entries[index[1] + 1], entries[index[2] + 1],
                              entries[index[3] + 1]};
        const Float4 s = (right - left) * frac + left;
        const Float4 gain = float4::load(gains + k);
        const Float4 a = float4::load(io.in0 + k);
        const Float4 b = float4::load(io.in1 + k);
        float4::store(io.out0 + k, (gain * a) * s);
        float4::store(io.out1 + k, (gain * b) * s);
    }
#endif
    for (; k < count; ++k) {
        const float s = table.atOrdinaryPhase(phases[k]);
        const float a = io.in0[k];
        const float b = io.in1[k];
        io.out0[k] = (gains[k] * a) * s;
        io.out1[k] = (gains[k] * b) * s;
    }
}

// Frames are computed in runs of kRunFrames: first the recursions, which
// must go frame after frame, into arrays on the stack, then renderFrames
// for each instance. The phase's round trip (add, compare, mask, subtract)
// bounds the recursions; runs this short let the processor compute one
// run's reads and products while the next run's recursions wait on that
// round trip, instead of one waiting on the other.
constexpr int kRunFrames = 16;

#if ORVIK_FLOAT4
// One instance per lane. Each lane does exactly the scalar operations; with
// t in [0, 1.5] floor(t) is 1 where t >= 1 and 0 elsewhere, a compare mask
// rather than a jump (which would mispredict once a cycle).
struct LaneRecursions {
    Float4 gain, freq, phase;
    Float4 targetGain, targetFreq, phaseStep;

    void advance()
    {
        const Float4 one = splat(1.0f);
        gain = splat(kSmoothingPole) * gain + targetGain;
        freq = splat(kSmoothingPole) * freq + targetFreq;
        const Float4 t = freq * phaseStep + phase;
        phase = t - float4::keep(t >= one, one);
    }
};

template <int kInstances>
void computeSmallStepsInLanes(int instances, int count, const float* in0, const float* in1, float* const* out0,
                              float* const* out1, const Targets* targets, State* states)
{
    LaneRecursions lanes;
    for (int i = 0; i < kLanes; ++i) {
        // Lanes without an instance run from silence and are never read.
        const bool used = i < instances;
        lanes.gain[i] = used ? states[i].gain : 0.0f;
        lanes.freq[i] = used ? states[i].freq : 0.0f;
        lanes.phase[i] = used ? states[i].phase : 0.0f;
        lanes.targetGain[i] = used ? targets[i].gain : 0.0f;
        lanes.targetFreq[i] = used ? targets[i].freq : 0.0f;
        lanes.phaseStep[i] = used ? targets[i].phaseStep : 0.0f;
    }
    alignas(16) float phases[kInstances][kRunFrames];
    alignas(16) float gains[kInstances][kRunFrames];
    for (int start = 0; start < count; start += kRunFrames) {
        const int frames = std::min(kRunFrames, count - start);
        int k = 0;
        if (kInstances > 1) {
            // Four frames of four lanes, turned so that each instance's
            // four frames are stored together.
            for (; k + 4 <= frames; k += 4) {
                Float4 p[4], g[4];
                for (int j = 0; j < 4; ++j) {
                    lanes.advance();
                    p[j] = lanes.phase;
                    g[j] = lanes.gain;
                }
                float4::transpose(p[0], p[1], p[2], p[3]);
                float4::transpose(g[0], g[1], g[2], g[3]);
                for (int i = 0; i < kInstances; ++i) {
                    float4::store(phases[i] + k, p[i]);
                    float4::store(gains[i] + k, g[i]);
                }
            }
        }
        for (; k < frames; ++k) {
            lanes.advance();
            for (int i = 0; i < kInstances; ++i) {
                phases[i][k] = lanes.phase[i];
                gains[i][k] = lanes.gain[i];
            }
        }
        for (int i = 0; i < instances; ++i) {
            const Channels run = {in0 + start, in1 + start, out0[i] + start, out1[i] + start};
            renderFrames(frames, phases[i], gains[i], run);
        }
    }
    for (int i = 0; i < instances; ++i) states[i] = {lanes.gain[i], lanes.freq[i], lanes.phase[i]};
}
#else
void computeSmallStepsAlone(int count, const Channels& io, const Targets& targets, State& state)
{
    alignas(16) float phases[kRunFrames];
    alignas(16) float gains[kRunFrames];
    float gain = state.gain;
    float freq = state.freq;
    float phase = state.phase;
    for (int start = 0; start < count; start += kRunFrames) {
        const int frames = std::min(kRunFrames, count - start);
        for (int k = 0; k < frames; ++k) {
            gain = kSmoothingPole * gain + targets.gain;
            freq = kSmoothingPole * freq + targets.freq;
            const float t = freq * targets.phaseStep + phase;
            phase = t - (t >= 1.0f ? 1.0f : 0.0f);
            phases[k] = phase;
            gains[k] = gain;
        }
        const Channels run = {io.in0 + start, io.in1 + start, io.out0 + start, io.out1 + start};
        renderFrames(frames, phases, gains, run);
    }
    state = {gain, freq, phase};
}
#endif

}  // namespace

void computeSmallSteps(int instances, int count, const float* in0, const float* in1, float* const* out0,
                       float* const* out1, const Targets* targets, State* states)
{
#if ORVIK_FLOAT4
    if (instances == 1) {
        computeSmallStepsInLanes<1>(1, count, in0, in1, out0, out1, targets, states);
    } else {
        computeSmallStepsInLanes<kLanes>(std::min(instances, kLanes), count, in0, in1, out0, out1, targets, states);
    }
#else
    for (int i = 0; i < instances; ++i) {
        computeSmallStepsAlone(count, {in0, in1, out0[i], out1[i]}, targets[i], states[i]);
    }
#endif
}

}  // namespace oscillator_kernel
