#pragma once
#include "dsp/Mix.h"

// What a DSP may offer beside the dsp interface: computing several of its
// instances in one call, each in one lane of the processor's vector
// registers, so that their frame-to-frame recursions run side by side
// instead of each waiting on its own. A host of many instances (the voice
// allocator) finds it with dynamic_cast and otherwise computes the
// instances one at a time.
class dsp_lanes {
public:
    // Instances one call computes at most: one per lane.
    static constexpr int kMaxInstances = lane::kLanes;

    virtual ~dsp_lanes() = default;

    // Whether `other` may be computed in one call with this instance.
    virtual bool computesWith(const dsp_lanes& other) const = 0;

    // Computes `count` frames of `instances` (1 … kMaxInstances) instances,
    // `group[0]` to `group[instances - 1]`, of which this is one and with
    // all of which it computesWith. All read the same `inputs`; instance i
    // writes `outputs[i]`. Each instance's outputs and state are bit for
    // bit what its own compute(count, inputs, outputs[i]) gives, and a
    // block computed in pieces gives what it gives in one call. No output
    // array may be an input array.
    virtual void computeInstances(int instances, dsp_lanes* const* group, int count, float** inputs,
                                  float** const* outputs) = 0;

    // The same computation added into one mix instead of written out, as
    // the allocator mixes its voices: frame f of mix[c] becomes
    // ((start + instance 0's output c) + instance 1's output c) + …, in
    // group order, where start is mix[c][f] itself, or +0 when
    // `fromSilence`; with `gains`, instance i's output is taken as
    // gains[i] makes it first (its scale, then its fade, stepped frame by
    // frame: mix::VoiceGain), and gains[i].fade comes out stepped by
    // `count` frames, as mix::fadeAfter steps it. peaks[i] becomes the
    // larger of itself and every |output| of instance i as added, never a
    // NaN; with `peaks` null no peak is measured. States come out as from
    // computeInstances. Returns false, having computed nothing and changed
    // no state, where it cannot: the caller then computes and adds the
    // instances itself. No mix array may be an input array.
    virtual bool addInstances(int instances, dsp_lanes* const* group, int count, float** inputs, float** mix,
                              bool fromSilence, float* peaks, mix::VoiceGain* gains = nullptr) = 0;
};
