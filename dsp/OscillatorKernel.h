#pragma once
// The oscillator's frame loops: every per-sample operation of the "osc"
// signal path is here, for one instance and for up to four instances side
// by side in vector lanes. The block-level choices (targets, which loop)
// are the DSP's; these loops only run the recursions and the table reads.
//
// Per frame, in this order and in single precision:
//   gain  = pole x gain + target gain
//   freq  = pole x freq + target freq
//   t     = freq x phase step + phase;  phase = t - floor(t)
//   s     = the interpolated table read at phase
//   out0  = (gain x in0) x s;  out1 = (gain x in1) x s
namespace oscillator_kernel {

// Instances computed side by side, one per vector lane.
constexpr int kLanes = 4;

// Both controls glide through one-pole smoothers: each frame the smoothed
// value becomes kSmoothingPole x itself + kSmoothingInput x the control
// (about 1000 frames to settle). The input factor is written as it is, not
// derived from the pole: 1 - 0.999f is not 0.001f in single precision.
constexpr float kSmoothingPole = 0.999f;
constexpr float kSmoothingInput = 0.001f;

// The recursions carried from frame to frame and from block to block.
struct State {
    float gain;
    float freq;
    float phase;
};

// What stays fixed for a block.
struct Targets {
    float gain;
    float freq;
    float phaseStep;
};

struct Channels {
    const float* in0;
    const float* in1;
    float* out0;
    float* out1;
};

// floorf(t), bit for bit, for every float but a signalling NaN (which
// comes back unquietened), without a library call or a branch.
float floorExact(float t);

// Whether every frame of the block advances the phase by less than half a
// cycle from a phase in [0, 1], so that the small-step loops apply.
bool phaseStepsStaySmall(const State& state, const Targets& targets);

// Any block: steps of any size or sign, and phases of 1.0 or NaN, which
// the clamped table read keeps inside the table.
void computeAnySteps(int count, const Channels& io, const Targets& targets, State& state);

// A block of `instances` (1 … kLanes) instances whose phase steps all stay
// small, all reading `in0` and `in1`; instance i writes out0[i], out1[i].
// Each instance's outputs and state are exactly what computeAnySteps gives
// it alone. Inputs and outputs may be the same arrays only with one
// instance: both inputs of a frame are read before its outputs are written.
void computeSmallSteps(int instances, int count, const float* in0, const float* in1, float* const* out0,
                       float* const* out1, const Targets* targets, State* states);

// Where addSmallSteps adds its instances: one pair of arrays, which start
// from silence or hold a mix already, and one peak per instance.
struct Mix {
    float* left;
    float* right;
    bool fromSilence;
    float* peaks;
};

// computeSmallSteps adding instead of writing: for each frame f, left[f]
// becomes ((start + instance 0's out0[f]) + instance 1's out0[f]) + …, in
// instance order, where start is left[f] itself or +0 from silence (so -0
// comes out as +0); likewise right[f] with out1. peaks[i] becomes the
// larger of itself and every |output| of instance i; a NaN output reaches
// the mix but never a peak. States come out as computeSmallSteps leaves
// them. The mix arrays may not be input arrays.
void addSmallSteps(int instances, int count, const float* in0, const float* in1, const Mix& mix, const Targets* targets,
                   State* states);

}  // namespace oscillator_kernel
