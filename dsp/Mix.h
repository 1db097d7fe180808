#pragma once
// All mixing of the signal path, so that every way of adding voices gives
// the same bits: the rule, the allocator's adding of computed voices, and
// the sink through which the oscillator's loops add their instances into a
// mix as they compute them.
//
// The rule. Frame by frame the mix becomes ((start + voice 0) + voice 1)
// + …, in voice order, where start is the mix itself, or +0 from silence
// (so that -0 comes out as +0, as adding to cleared arrays gives). Each
// voice's peak is the largest |sample| it gave: a NaN sample reaches the
// mix but never a peak, as with std::max(peak, |x|). The additions are the
// same in the same order whatever the lane type, and the largest of
// non-negative numbers does not depend on the order they are compared in,
// so four frames at a time give the same bits as one.
#include "dsp/Lane.h"

namespace mix {

// Frames k … k + kWidth<T> - 1 of the mix as a sum starts from them.
template <typename T>
T startFrom(const float* mix, int k, bool fromSilence)
{
    return fromSilence ? T{} : lane::load<T>(mix + k);
}

template <typename T>
void measure(T& peak, T samples)
{
    peak = lane::maxMagnitude(peak, samples);
}

// A peak kept per lane, merged into the voice's peak.
template <typename T>
void merge(float& peak, T lanes)
{
    peak = std::max(peak, lane::largest(lanes));
}

// For f < count, output[f] becomes (((start + voice[0][f]) + voice[1][f])
// + …), the `voices` arrays added in order, where start is output[f]
// itself, or +0 when `fromSilence`. peaks[i] becomes the larger of itself
// and every |voice[i][f]|. Any number of voices; allocates nothing.
void addVoices(int voices, const float* const* voice, float* output, int count, bool fromSilence, float* peaks);

// A pair of mix arrays, which start from silence or hold a mix already,
// and one peak per voice added into them.
struct StereoMix {
    float* left;
    float* right;
    bool fromSilence;
    float* peaks;
};

// Where the oscillator's loops put their instances' frames to add them
// into a StereoMix: put(i, k, frames) for instance 0, 1, … in turn between
// start(k) and finish(k), for the kWidth<T> frames from k; done(instances)
// once after the last of those; putFrame for single frames after them.
// The running sums stay in registers from the first instance to the last;
// peaks are kept per lane and merged by done, which gives the same largest
// value as frame by frame. The loops take the sink by value, so that the
// compiler may keep what it holds in registers: no store into the mix can
// change a local whose address does not escape.
template <typename T>
struct Sink {
    StereoMix into;
    T sum0{}, sum1{};
    T peak[lane::kLanes] = {};

    explicit Sink(const StereoMix& mix) : into(mix) {}

    void start(int k)
    {
        sum0 = mix::startFrom<T>(into.left, k, into.fromSilence);
        sum1 = mix::startFrom<T>(into.right, k, into.fromSilence);
    }
    void put(int i, int /*k*/, const lane::Stereo<T>& frames)
    {
        sum0 = sum0 + frames.left;
        sum1 = sum1 + frames.right;
        measure(peak[i], frames.left);
        measure(peak[i], frames.right);
    }
    void finish(int k)
    {
        lane::store(into.left + k, sum0);
        lane::store(into.right + k, sum1);
    }
    void done(int instances)
    {
        for (int i = 0; i < instances; ++i) merge(into.peaks[i], peak[i]);
    }
    void putFrame(int i, int k, const lane::Stereo<float>& frame) const
    {
        const bool fromSilence = i == 0 && into.fromSilence;
        into.left[k] = mix::startFrom<float>(into.left, k, fromSilence) + frame.left;
        into.right[k] = mix::startFrom<float>(into.right, k, fromSilence) + frame.right;
        measure(into.peaks[i], frame.left);
        measure(into.peaks[i], frame.right);
    }
};

}  // namespace mix
