#pragma once
// One instance whose frequency has settled, stepped four frames at a time
// in runs of exactly computable phases (OscillatorPhaseRuns.cpp). Not for
// use outside the kernel.
#include "dsp/Float4.h"
#include "dsp/OscillatorKernel.h"

#if ORVIK_FLOAT4
namespace oscillator_kernel {

// Whether the runs are faster than the frame loop for this instance.
bool phaseRunsPay(const State& state, const Targets& targets);

// The block, each frame put into `sink` (OutputSink<Float4> or a
// mix::Sink<Float4>) as the frame loop puts it: the same outputs and
// state to the bit.
template <typename Sink>
void runInPhaseRuns(int count, const float* in0, const float* in1, const Sink& sink, const Targets& targets,
                    State& state);

}  // namespace oscillator_kernel
#endif
