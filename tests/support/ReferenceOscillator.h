#pragma once
// The oscillator's signal path written as plainly as the algorithm reads:
// one frame at a time, floorf for both floors, powf for the gain, and the
// same safe table read for phases outside [0, 1). It is the baseline the
// benchmarks measure the library's compute against, and the oracle the
// tests compare it with bit for bit. It is not part of the library.
//
// Its constants (the table scale 65536, the smoothing pole 0.999 and input
// 0.001, the dB factor 0.05, the rate limit 192000) are written out here on
// purpose rather than taken from the library's named constants: a wrong
// value there must make the comparison fail, not change both sides alike.
#include <math.h>

struct ReferenceOscillator {
    // Controls, as the "volume" (dB) and "freq" (Hz) zones hold them.
    float volume = -24.0f;
    float freq = 1000.0f;
    // Signal state: the values of the previous frame.
    float gain = 0.0f;
    float smoothedFreq = 0.0f;
    float phase = 0.0f;
    float phaseStep = 0.0f;
    const float* table = nullptr;  // the shared 65537-entry sine table

    // Seconds per sample, from the rate limited to 1 … 192000.
    void setRate(int rate)
    {
        const float limited = rate > 1 ? static_cast<float>(rate) : 1.0f;
        phaseStep = 1.0f / fminf(192000.0f, limited);
    }

    void clear() { gain = smoothedFreq = phase = 0.0f; }

    // The interpolated table read. An ordinary phase gives x in [0, 65536);
    // any other (exactly 1.0, negative, NaN) reads with the index clamped to
    // 0 … 65535 and the fraction taken from that index.
    static float sineAt(const float* table, float phase)
    {
        const float x = 65536.0f * phase;
        int index;
        float frac;
        if (x >= 0.0f && x < 65536.0f) {
            index = static_cast<int>(x);
            frac = x - floorf(x);
        } else {
            index = x >= 65535.0f ? 65535 : 0;
            frac = x - static_cast<float>(index);
        }
        return (table[index + 1] - table[index]) * frac + table[index];
    }

    // Locals hold the state through the loop, as any plain C loop would
    // have them, so the baseline is not slowed by stores the output
    // pointers might alias.
    void compute(int count, const float* const* inputs, float* const* outputs)
    {
        float targetGain = 0.001f * powf(10.0f, 0.05f * volume);
        if (count <= 0) return;
        float targetFreq = 0.001f * freq;
        // A target that is NaN, infinite or beyond 1e30 silences the block;
        // a bad frequency target glides the frequency towards 0 as well.
        if (!(fabsf(targetFreq) <= 1e30f)) targetFreq = targetGain = 0.0f;
        if (!(fabsf(targetGain) <= 1e30f)) targetGain = 0.0f;
        float g = isfinite(gain) ? gain : 0.0f;
        float f = isfinite(smoothedFreq) ? smoothedFreq : 0.0f;
        float p = isfinite(phase) ? phase : 0.0f;
        for (int k = 0; k < count; ++k) {
            g = 0.999f * g + targetGain;
            f = 0.999f * f + targetFreq;
            const float t = f * phaseStep + p;
            p = t - floorf(t);
            const float s = sineAt(table, p);
            outputs[0][k] = (g * inputs[0][k]) * s;
            outputs[1][k] = (g * inputs[1][k]) * s;
        }
        gain = g;
        smoothedFreq = f;
        phase = p;
    }
};
