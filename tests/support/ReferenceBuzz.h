#pragma once
// The buzz DSP's equations written as plainly as they read: one frame at a
// time, each stage a few lines, the envelope a switch over its stages. It
// is the oracle tests compare dsp/BuzzVoice with bit for bit, and the
// baseline of its benchmark. It is not part of the library.
//
// Like ReferenceOscillator it writes its constants out (ranges, the glide
// time, the B-spline residual, Q's limits, the cutoff's limits and the
// middle C the cutoff follows) instead of taking the library's: a wrong
// value there must make the comparison fail. The coefficients' functions
// are the library's own (dsp/PortableMath.h, tested on their own).
#include "dsp/PortableMath.h"

struct ReferenceBuzz {
    struct Controls {
        float freq = 440.0f, gain = 1.0f, gate = 0.0f, wave = 0.3f, cutoff = 1200.0f, resonance = 0.4f, keytrack = 0.5f,
              attack = 0.005f, decay = 0.4f, sustain = 0.6f, release = 0.3f, volume = -12.0f;
    };

    explicit ReferenceBuzz(int sampleRate) { rate = clamp(static_cast<float>(sampleRate), 1.0f, 768000.0f); }

    // `count` frames of the controls as they are; the DSP reads them once a
    // block, so the model is given the same blocks.
    void block(const Controls& c, int count, float* out)
    {
        const float freq = clamp(c.freq, 0.0f, 20000.0f);
        const float step = clamp(freq / rate, 0.0f, 0.45f);
        const float framesPerCycle = 1.0f / (step > 1e-6f ? step : 1e-6f);
        const float level =
            clamp(c.gain, 0.0f, 1.0f) * portable_math::exp2(clamp(c.volume, -96.0f, 0.0f) * 0.166096404744368f);
        const float wave = clamp(c.wave, 0.0f, 1.0f);
        const float octaves = portable_math::log2(clamp(freq, 1.0f, 20000.0f) / 261.625565f);
        const float cutoff =
            clamp(c.cutoff, 20.0f, 20000.0f) * portable_math::exp2(clamp(c.keytrack, 0.0f, 1.0f) * octaves);
        const float g = portable_math::tan(3.14159265358979f * clamp(cutoff / rate, 10.0f / rate, 0.45f));
        const float k = 2.0f + clamp(c.resonance, 0.0f, 1.0f) * (0.05f - 2.0f);
        const float attack = 1.0f / (clamp(c.attack, 0.001f, 10.0f) * rate);
        const float decay = 1.0f / (clamp(c.decay, 0.001f, 10.0f) * rate);
        const float release = 1.0f / (clamp(c.release, 0.001f, 10.0f) * rate);
        const float sustain = clamp(c.sustain, 0.0f, 1.0f);
        const bool open = c.gate > 0.0f;
        const float fraction = 1.0f / (1.0f + 0.005f * rate);

        if (fresh) {
            smoothedLevel = level;
            smoothedWave = wave;
            smoothedG = g;
            smoothedK = k;
            fresh = false;
        }
        if (open && !wasOpen) {
            enter(kAttack);
        } else if (!open && wasOpen) {
            enter(kRelease);
        }
        wasOpen = open;
        // The segment's slope and end for the stage as the controls are now.
        float slope = 0.0f, end = 0.0f;
        const auto segment = [&] {
            switch (stage) {
                case kAttack: slope = attack, end = 1.0f; break;
                case kDecay: slope = envelope > sustain ? -decay : decay, end = sustain; break;
                case kRelease: slope = -release, end = 0.0f; break;
                case kIdle: slope = 0.0f, end = 0.0f; break;
            }
        };
        segment();
        if (slope != segmentSlope || end != segmentEnd) enter(stage);
        segmentSlope = slope;
        segmentEnd = end;

        for (int i = 0; i < count; ++i) {
            // Oscillator.
            float half = phase + 0.5f;
            if (half >= 1.0f) half -= 1.0f;
            const float fallAtZero = residual(phase * framesPerCycle) - residual((1.0f - phase) * framesPerCycle);
            const float fallAtHalf = residual(half * framesPerCycle) - residual((1.0f - half) * framesPerCycle);
            const float saw = (2.0f * phase - 1.0f) + 2.0f * fallAtZero;
            const float square = (phase < 0.5f ? 1.0f : -1.0f) - 2.0f * fallAtZero + 2.0f * fallAtHalf;
            phase = phase + step;
            if (phase >= 1.0f) phase -= 1.0f;
            // Glides.
            smoothedWave = smoothedWave + fraction * (wave - smoothedWave);
            smoothedG = smoothedG + fraction * (g - smoothedG);
            smoothedK = smoothedK + fraction * (k - smoothedK);
            // Filter.
            const float shaped = saw + smoothedWave * (square - saw);
            const float a1 = 1.0f / (1.0f + smoothedG * (smoothedG + smoothedK));
            const float a2 = smoothedG * a1;
            const float a3 = smoothedG * a2;
            const float v3 = (shaped + 1e-18f) - s2;
            const float v1 = a1 * s1 + a2 * v3;
            const float v2 = s2 + a2 * s1 + a3 * v3;
            s1 = 2.0f * v1 - s1;
            s2 = 2.0f * v2 - s2;
            // Envelope.
            float value = segmentStart + static_cast<float>(segmentFrames) * segmentSlope;
            const bool reached = segmentSlope >= 0.0f ? value >= segmentEnd : value <= segmentEnd;
            if (reached) {
                value = segmentEnd;
            } else {
                ++segmentFrames;
            }
            envelope = value;
            if (reached && stage == kAttack) {
                enter(kDecay);
                segment();
                segmentSlope = slope;
                segmentEnd = end;
            }
            smoothedLevel = smoothedLevel + fraction * (level - smoothedLevel);
            out[i] = v2 * (value * smoothedLevel);
        }
        settle(smoothedLevel, level);
        settle(smoothedWave, wave);
        settle(smoothedG, g);
        settle(smoothedK, k);
    }

    float envelope = 0.0f;

private:
    enum Stage { kIdle, kAttack, kDecay, kRelease };

    static float clamp(float v, float low, float high) { return v >= low ? (v <= high ? v : high) : low; }

    static float residual(float u)
    {
        if (u < 1.0f) return 0.5f - (4.0f * u - 2.0f * (u * u) * u + 0.75f * (u * u) * (u * u)) * (1.0f / 6.0f);
        if (u < 2.0f) return (2.0f - u) * (2.0f - u) * ((2.0f - u) * (2.0f - u)) * (1.0f / 24.0f);
        return 0.0f;
    }

    static void settle(float& value, float target)
    {
        if (target - value < 1e-20f && target - value > -1e-20f) value = target;
    }

    void enter(Stage next)
    {
        stage = next;
        segmentStart = envelope;
        segmentFrames = 0;
        segmentSlope = segmentEnd = -1.0f;  // not a segment's: the next check takes the stage's
    }

    float rate;
    bool fresh = true, wasOpen = false;
    Stage stage = kIdle;
    float segmentStart = 0.0f, segmentSlope = 0.0f, segmentEnd = 0.0f;
    int segmentFrames = 0;
    float phase = 0.0f, s1 = 0.0f, s2 = 0.0f;
    float smoothedLevel = 0.0f, smoothedWave = 0.0f, smoothedG = 0.0f, smoothedK = 0.0f;
};
