#pragma once
// What every benchmark feeds the signal path: a fixed noise input, the
// notes that keep the voices sounding, and oscillators playing them.
#include <cstddef>
#include <memory>
#include <random>
#include <vector>

#include "dsp/mydsp.h"
#include "poly/dsp_voice.h"
#include "support/RecordingUI.h"

namespace bench_signals {

constexpr int kRate = 48000;

// Uniform noise in [-1, 1), the same on every run.
inline std::vector<float> noise(size_t count, unsigned seed = 1)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
    std::vector<float> samples(count);
    for (float& s : samples) s = uniform(random);
    return samples;
}

// The pitch of voice `i`: a spread of ordinary notes around middle C.
inline int pitchOfVoice(int i)
{
    return 36 + (i * 7) % 60;
}

// The frequency the allocator gives voice `i`'s note.
inline float frequencyOfVoice(int i)
{
    return dsp_voice::midiToFreq(pitchOfVoice(i));
}

// An initialised oscillator playing `freq` Hz at the default volume.
inline std::unique_ptr<mydsp> makeOscillator(float freq)
{
    auto osc = std::make_unique<mydsp>();
    osc->init(kRate);
    RecordingUI ui;
    osc->buildUserInterface(&ui);
    *ui.zones[0] = freq;
    return osc;
}

// Two channels of `frames` samples each, as compute takes them.
struct StereoBuffers {
    std::vector<float> left, right;
    float* channels[2];

    StereoBuffers(const StereoBuffers& other)
        : left(other.left), right(other.right), channels{left.data(), right.data()}
    {}
    StereoBuffers& operator=(const StereoBuffers&) = delete;

    explicit StereoBuffers(int frames, unsigned seed = 0)
        : left(seed ? noise(static_cast<size_t>(frames), seed) : std::vector<float>(static_cast<size_t>(frames))),
          right(seed ? noise(static_cast<size_t>(frames), seed + 1) : std::vector<float>(static_cast<size_t>(frames))),
          channels{left.data(), right.data()}
    {}
};

}  // namespace bench_signals
