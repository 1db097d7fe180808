#pragma once
// A context held as the tests hold one: deleted when the test is done,
// made and initialised in one call.
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "plugin/OrvikPlugin.h"

struct ContextDeleter {
    void operator()(OrvikContext* context) const { Orvik_delete(context); }
};
using Context = std::unique_ptr<OrvikContext, ContextDeleter>;

// A context of `voices` voices initialised at `rate` (left uninitialised
// for a rate of 0 or less).
inline Context makeContext(int blockSize, int voices, int rate = 48000)
{
    Context context(Orvik_contextNew(blockSize, voices));
    if (rate > 0) Orvik_contextInit(context.get(), rate);
    return context;
}

inline float peakOf(const std::vector<float>& samples)
{
    float peak = 0.0f;
    for (float s : samples) peak = std::max(peak, std::fabs(s));
    return peak;
}
