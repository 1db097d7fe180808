#pragma once
// One block of stereo channel buffers, the form every DSP here computes on:
// both inputs at a constant level, both outputs filled with kUnwritten so
// that a test sees which samples compute wrote.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "dsp/dsp.h"

struct StereoBlock {
    static constexpr float kUnwritten = -7.0f;

    std::vector<float> in0, in1, out0, out1;

    explicit StereoBlock(int frames, float level = 1.0f)
        : in0(frames, level), in1(frames, level), out0(frames, kUnwritten), out1(frames, kUnwritten)
    {}

    int frames() const { return static_cast<int>(in0.size()); }

    // compute over the whole block.
    void run(dsp& d)
    {
        float* inputs[] = {in0.data(), in1.data()};
        float* outputs[] = {out0.data(), out1.data()};
        d.compute(frames(), inputs, outputs);
    }
    // The time-stamped compute over the whole block.
    void run(dsp& d, double date)
    {
        float* inputs[] = {in0.data(), in1.data()};
        float* outputs[] = {out0.data(), out1.data()};
        d.compute(date, frames(), inputs, outputs);
    }

    // The largest magnitude on either output.
    float peak() const
    {
        float p = 0.0f;
        for (size_t i = 0; i < out0.size(); ++i) p = std::max({p, std::fabs(out0[i]), std::fabs(out1[i])});
        return p;
    }

    // Whether both outputs hold the same bits as the other block's.
    bool sameOutputs(const StereoBlock& other) const
    {
        const auto same = [](const std::vector<float>& a, const std::vector<float>& b) {
            return a.size() == b.size() &&
                   (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0);
        };
        return same(out0, other.out0) && same(out1, other.out1);
    }

    // Whether no output sample has been written.
    bool outputsUnwritten() const
    {
        const auto unwritten = [](float s) { return s == kUnwritten; };
        return std::all_of(out0.begin(), out0.end(), unwritten) && std::all_of(out1.begin(), out1.end(), unwritten);
    }
};
