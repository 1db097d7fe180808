#pragma once
// The oscillator's frame loops: every per-sample operation of the "osc"
// signal path is here, for one instance and for several side by side in
// vector lanes. The block-level choices (targets, which loop) are the
// DSP's; these loops only run the recursions and the table reads.
//
// Per frame, in this order and in single precision:
//   gain  = pole x gain + target gain          (OnePole::process)
//   freq  = pole x freq + target freq
//   t     = freq x phase step + phase;  phase = t - floor(t)   (Phase)
//   s     = the interpolated table read at phase               (TableRead)
//   out0  = (gain x in0) x s;  out1 = (gain x in1) x s
//
// The loops, by file: OscillatorKernel.cpp chooses one per block and
// holds the frame loop, written once over the lane type (float, or Float4
// with one instance per lane), the instance count, the settled case, the
// step (small or any) and the sink (each instance's outputs, or added into
// a mix); OscillatorLanes.h has what that loop is made of;
// OscillatorPhaseRuns.cpp steps one instance four frames at a time.
#include "dsp/Mix.h"

namespace oscillator_kernel {

// The recursions carried from frame to frame and from block to block.
struct State {
    float gain;
    float freq;
    float phase;
};

// What stays fixed for a block: the smoothers' inputs
// (OnePole::inputFor(the control's target)) and the phase step.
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

// Whether every frame of the block advances the phase by less than half a
// cycle from a phase in [0, 1], so that the small-step loops apply.
bool phaseStepsStaySmall(const State& state, const Targets& targets);

// Any block: steps of any size or sign, and phases of 1.0 or NaN, which
// the clamped table read keeps inside the table.
void computeAnySteps(int count, const Channels& io, const Targets& targets, State& state);

// A block of `instances` (any number) instances whose phase steps all stay
// small, all reading `in0` and `in1`; instance i writes out0[i], out1[i].
// Each instance's outputs and state are exactly what computeAnySteps gives
// it alone. Inputs and outputs may be the same arrays only with one
// instance: both inputs of a frame are read before its outputs are written.
void computeSmallSteps(int instances, int count, const float* in0, const float* in1, float* const* out0,
                       float* const* out1, const Targets* targets, State* states);

// computeSmallSteps adding instead of writing, by the mix rule: for each
// frame f, into.left[f] becomes ((start + instance 0's out0[f]) +
// instance 1's out0[f]) + …, in instance order; likewise into.right[f]
// with out1; into.peaks[i] becomes the larger of itself and every |output|
// of instance i, unless into.peaks is null. With `gains`, instance i's
// outputs are taken as gains[i] makes them (mix::VoiceGain) before they
// are added and measured, and gains[i].fade comes out stepped by `count`
// frames, as mix::fadeAfter steps it. States come out as
// computeSmallSteps leaves them. The mix arrays may not be input arrays.
void addSmallSteps(int instances, int count, const float* in0, const float* in1, const mix::StereoMix& into,
                   mix::VoiceGain* gains, const Targets* targets, State* states);

}  // namespace oscillator_kernel
